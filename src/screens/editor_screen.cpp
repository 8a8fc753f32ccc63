#include "screens/editor_screen.h"

#include <algorithm>
#include <cmath>

#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "canvas/UndoBehavior.h"
#include "catalogue/AircraftToEdit.h"
#include "platform/debug.h"
#include "platform/device.h"
#include "platform/image_codec.h"
#include "platform/livery_view.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/ui/ui.h"
#include "storage/SaveHandler.h"
#include "tools/BrushSize.h"
#include "tools/DappleTool.h"
#include "tools/Painter.h"
#include "tools/PanelManager.h"
#include "storage/DevLiveryKeys.h"
#include "tools/ToolManager.h"
#include "tools/ToolsUI.h"
#include "tools/TopButtonState.h"

#include "screens/theme.h"

namespace {

using namespace theme;
const eng::Colour kDisabled = rgb(60, 82, 102);
const eng::Colour kCanvas = rgb(206, 216, 226);

// Panel depths of the screen's layers, back to front.
constexpr int kCanvasDepth = 0, kPanelDepth = 10, kCursorDepth = 30, kPopupDepth = 40, kBlockDepth = 100;

constexpr float kTopBarHeight = 64, kBottomHeight = 76, kLeftWidth = 118, kRightWidth = 290;

eng::Widget* fillRect(eng::Node* parent, const std::string& name, eng::Vec2 size, eng::Vec3 pos, eng::Colour colour,
                      int depth) {
    eng::Node* n = parent->addChild(name);
    n->localPosition = pos;
    auto* w = n->addComponent<eng::Widget>();
    w->fill = true;
    w->size = size;
    w->colour = colour;
    w->depth = depth;
    return w;
}

eng::Sprite* sprite(eng::Node* parent, const std::string& name, const std::string& spriteName, eng::Vec2 size,
                    eng::Vec3 pos, int depth, eng::Colour colour = eng::Colour::white(), bool sliced = false) {
    eng::Node* n = parent->addChild(name);
    n->localPosition = pos;
    auto* s = n->addComponent<eng::Sprite>();
    s->spriteName = spriteName;
    s->size = size;
    s->depth = depth;
    s->colour = colour;
    if (sliced) s->type = eng::SpriteType::Sliced;
    return s;
}

eng::Label* label(eng::Node* parent, const std::string& name, const std::string& term, float fontSize, eng::Vec3 pos,
                  int depth, eng::TextAlign align = eng::TextAlign::Center) {
    eng::Node* n = parent->addChild(name);
    n->localPosition = pos;
    auto* l = n->addComponent<eng::Label>();
    l->fontSize = fontSize;
    l->depth = depth;
    l->alignment = align;
    if (align == eng::TextAlign::Left) l->pivot = {0, 0.5f};
    if (align == eng::TextAlign::Right) l->pivot = {1, 0.5f};
    if (!term.empty()) l->setTerm(term);
    return l;
}

// A blue rounded button with a white icon.
eng::Button* button(eng::Node* parent, const std::string& name, eng::Vec3 pos, eng::Vec2 size,
                    const std::string& icon, std::function<void()> onClick, int depth = 2,
                    eng::Sprite** iconOut = nullptr) {
    eng::Node* n = parent->addChild(name);
    n->localPosition = pos;
    auto* bg = n->addComponent<eng::Sprite>();
    bg->spriteName = "bt_blc";
    bg->type = eng::SpriteType::Sliced;
    bg->size = size;
    bg->colour = kBlue;
    bg->depth = depth;
    n->addComponent<eng::BoxCollider>();
    auto* b = n->addComponent<eng::Button>();
    b->hoverColor = kHover;
    b->pressedColor = kPressed;
    b->disabledColor = kDisabled;
    b->pressedSprite = "bt_blc_appuye";
    if (onClick) b->onClick.add(std::move(onClick));
    if (!icon.empty()) {
        const float side = std::min(size.x, size.y) * 0.6f;
        auto* s = sprite(n, "Icon", icon, {side, side}, {}, depth + 1);
        if (iconOut) *iconOut = s;
    }
    return b;
}

// A horizontal slider: track, blue fill growing from the left, round thumb.
eng::Slider* slider(eng::Node* parent, const std::string& name, eng::Vec3 pos, float length, int depth) {
    eng::Node* n = parent->addChild(name);
    n->localPosition = pos;
    auto* col = n->addComponent<eng::BoxCollider>();
    col->size = {length + 24, 40};
    auto* track = sprite(n, "Track", "slider_track", {length, 10}, {}, depth, rgb(70, 96, 120), true);
    (void)track;
    auto* fg = sprite(n, "Fill", "slider_track", {length, 10}, {-length / 2, 0, 0}, depth + 1, kBlue, true);
    fg->pivot = {0, 0.5f};
    auto* thumb = sprite(n, "Thumb", "slider_thumb", {28, 28}, {}, depth + 2);
    auto* s = n->addComponent<eng::Slider>();
    s->foregroundWidget = fg;
    s->foregroundLength = length;
    s->thumb = thumb->node();
    s->track = {-length / 2, -20, length, 40};
    return s;
}

// The on-canvas cursor: a white ring with a dark edge, readable over any paint.
eng::TexturePtr ringTexture(int size) {
    auto t = eng::Texture::create(size, size);
    const float c = size / 2.f, r = size / 2.f - 3.f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float d = std::hypot(x + 0.5f - c, y + 0.5f - c);
            const float white = std::clamp(1.5f - std::fabs(d - r), 0.f, 1.f);
            const float dark = std::clamp(2.5f - std::fabs(d - r), 0.f, 1.f);
            const float a = std::max(white, dark * 0.7f);
            const auto v = static_cast<std::uint8_t>(255 * (white > 0 ? white : 0.f) + 30 * (1 - white));
            t->setPixel32(x, y, {v, v, v, static_cast<std::uint8_t>(std::nearbyint(a * 255))});
        }
    t->apply();
    return t;
}

// Used when the built-in tip is missing: white, soft round falloff in alpha.
eng::TexturePtr softTip() {
    const int n = 128;
    auto t = eng::Texture::create(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float d = std::hypot(x + 0.5f - n / 2.f, y + 0.5f - n / 2.f) / (n / 2.f);
            const float a = std::clamp((1.f - d) / 0.45f, 0.f, 1.f);
            t->setPixel32(x, y, {255, 255, 255, static_cast<std::uint8_t>(std::nearbyint(a * a * (3 - 2 * a) * 255))});
        }
    t->apply();
    return t;
}

void popIn(eng::Node* n, float duration) {
    auto* t = n->addComponent<eng::TweenScale>();
    t->from = {0.6f, 0.6f, 1};
    t->to = {1, 1, 1};
    t->duration = duration;
    t->easing = eng::Easing::EaseOut;
}

}  // namespace

// ---- the screen component ----

EditorScreen* EditorScreen::find(eng::Runtime& rt) {
    eng::Node* n = rt.findNode("Editor");
    return n ? n->getComponent<EditorScreen>() : nullptr;
}

eng::Vec2 EditorScreen::canvasPixelToScreen(eng::Vec2 canvasPixel) const {
    if (!planeSprite || !root) return {};
    const eng::Vec2 local{canvasPixel.x - eng::kLiveryWidth * 0.5f, canvasPixel.y - eng::kLiveryHeight * 0.5f};
    return root->worldToScreen(planeSprite->transformPoint(local));
}

void EditorScreen::update() {
    if (!root) return;
    const eng::Vec2 v = root->virtualSize();
    if (!(v == laidOutFor_)) layout();
    // The cursor ring only shows while the pointer is over the canvas (or painting on it).
    if (cursorRing_) {
        auto* cam = eng::UICamera::get(runtime());
        const bool overCanvas = cam && (cam->hoveredObject == canvasArea || cam->pressedObject(cam->currentTouchId) == canvasArea);
        if (auto* w = cursorRing_->getComponent<eng::Widget>()) w->alpha = overCanvas ? 1.f : 0.f;
    }
}

void EditorScreen::layout() {
    const eng::Vec2 v = root->virtualSize();
    laidOutFor_ = v;
    const float W = v.x, H = v.y;
    if (topBar_) {
        topBar_->localPosition = {0, H / 2 - kTopBarHeight / 2, 0};
        if (eng::Node* l = topBar_->find("Left")) l->localPosition = {-W / 2, 0, 0};
        if (eng::Node* r = topBar_->find("Right")) r->localPosition = {W / 2, 0, 0};
    }
    const float middleTop = H / 2 - kTopBarHeight, middleBottom = -H / 2 + kBottomHeight;
    const float middleY = (middleTop + middleBottom) / 2, middleH = middleTop - middleBottom;
    if (leftPanel_) leftPanel_->localPosition = {-W / 2 + kLeftWidth / 2 + 4, middleY, 0};
    if (rightPanel_) rightPanel_->localPosition = {W / 2 - kRightWidth / 2 - 4, middleY, 0};
    if (bottomStrip_) {
        bottomStrip_->localPosition = {0, -H / 2 + kBottomHeight / 2, 0};
        if (eng::Node* l = bottomStrip_->find("Left")) l->localPosition = {-W / 2, 0, 0};
        if (eng::Node* r = bottomStrip_->find("Right")) r->localPosition = {W / 2, 0, 0};
    }
    // The canvas area lies between the side panels; the aircraft is fitted into it.
    const float areaLeft = -W / 2 + kLeftWidth + 8, areaRight = W / 2 - kRightWidth - 8;
    const float areaW = std::max(100.f, areaRight - areaLeft), areaX = (areaLeft + areaRight) / 2;
    if (canvasArea) {
        canvasArea->localPosition = {areaX, middleY, 0};
        if (auto* w = canvasArea->getComponent<eng::Widget>()) w->size = {areaW, middleH};
    }
    if (planeParent_) {
        const float fit = std::min({1.f, (areaW - 24) / eng::kLiveryWidth, (middleH - 24) / eng::kLiveryHeight});
        const float s = std::max(0.1f, fit);
        planeParent_->localPosition = {areaX, middleY, 0};
        planeParent_->localScale = {s, s, 1};
        if (auto* p = planeParent_->getComponent<eng::Panel>())
            p->clipRect = eng::Rect{-areaW / 2 / s, -middleH / 2 / s, areaW / s, middleH / s};
    }
    if (deletePopup_) {
        if (auto* bg = deletePopup_->find("Shade")->getComponent<eng::Widget>()) bg->size = {W, H};
    }
}

void EditorScreen::refreshLayerControls() {
    DragDropItem* r = layerManager ? layerManager->selectedLayer : nullptr;
    auto look = [](Toggle& t, bool on, const std::string& iconOn, const std::string& iconOff) {
        if (!t.button) return;
        t.button->defaultColor = on ? kToggledOn : kBlue;
        t.button->refresh();
        if (t.icon)
            if (auto* s = t.icon->getComponent<eng::Sprite>()) s->spriteName = on ? iconOn : iconOff;
    };
    look(lockPixels_, r && r->lockedPixels, "lockPixels", "lockPixels");
    look(lockLayer_, r && r->lockedLayer, "lockLayer", "lockLayer");
    look(eye_, r && !r->showLayer, "eyeOff", "eye");
    look(mask_, r && !r->showMask, "maskOff", "mask");
    if (opacitySlider && layerManager) opacitySlider->setValueSilently(layerManager->selectedOpacity());
}

void EditorScreen::onDestroy() {
    // The camera outlives the screen: its key handler must not.
    if (auto* cam = eng::UICamera::get(runtime())) cam->onKey.remove(this, "editor.keys");
    if (auto* drawer = runtime().platform().get<eng::SceneDrawer>()) drawer->background = savedBackground_;
}

void EditorScreen::wireKeys() {
    auto* cam = eng::UICamera::get(runtime());
    if (!cam) return;
    cam->onKey.add(this, "editor.keys", [this, cam](const std::string& key) {
        if (!isActiveAndEnabled()) return;
        const bool ctrl = cam->isKeyHeld("Left Ctrl") || cam->isKeyHeld("Right Ctrl");
        if (key == "Escape" && layerManager && deletePopup_ && deletePopup_->activeSelf()) {
            layerManager->closeWarning();
        } else if (ctrl && (key == "Z" || key == "z")) {
            layerManager->undoCurrentLayer();
            layerManager->StartFeedback("UndoArrow");
        } else if (!ctrl && (key == "B" || key == "b")) {
            toolManager->selectNewTool("Brush");
        } else if (!ctrl && (key == "E" || key == "e")) {
            toolManager->selectNewTool("Eraser");
        }
    });
}

// ---- building ----

void buildEditorScreen(eng::Runtime& rt) {
    eng::Node* rootNode = rt.createNode("UI Root");
    auto* root = rootNode->addComponent<eng::UIRoot>();
    eng::Node* editorNode = rootNode->addChild("Editor");
    auto* screen = editorNode->addComponent<EditorScreen>();
    screen->root = root;

    // Components of the editor.
    auto* aircraft = editorNode->addComponent<AircraftToEdit>();
    auto* lm = editorNode->addComponent<NewLayerManager>();
    auto* undo = editorNode->addComponent<UndoBehavior>();
    auto* tm = editorNode->addComponent<ToolManager>();
    auto* painter = editorNode->addComponent<Painter>();
    auto* bs = editorNode->addComponent<BrushSize>();
    auto* panels = editorNode->addComponent<PanelManager>();
    auto* topButtons = editorNode->addComponent<TopButtonState>();
    screen->aircraft = aircraft;
    screen->layerManager = lm;
    screen->undo = undo;
    screen->toolManager = tm;
    screen->painter = painter;
    screen->brushSize = bs;
    screen->panelManager = panels;
    screen->topButtons = topButtons;
    lm->undo = undo;
    // The store of the main screen; loading a livery refills the layer stack through it.
    auto* store = editorNode->addComponent<SaveHandler>();
    store->layerManager = lm;
    lm->saveHandler = store;
    if (auto* paths = rt.platform().get<eng::Paths>()) DappleTool::setPersistentDataPath(paths->dataDir);
    tm->painter = painter;
    tm->bs = bs;
    bs->toolManager = tm;
    bs->root = root;

    const auto assetRoot = eng::AtlasLibrary::ensure(rt).assetRoot();
    if (auto st = aircraft->loadFirstBuiltIn(assetRoot); !st)
        eng::Debug::LogError("the built-in aircraft cannot be opened: " + st.error());

    // ---- canvas ----
    eng::Node* canvasLayerRoot = rootNode->addChild("Canvas");
    canvasLayerRoot->addComponent<eng::Panel>()->depth = kCanvasDepth;
    // The panels are the frame around the light canvas area: they need no fills of their own (the
    // backdrop is their colour), and the area is one plain quad, which keeps software frames cheap.
    auto& drawer = eng::SceneDrawer::ensure(rt);
    screen->savedBackground_ = drawer.background;
    drawer.background = kPanel;
    auto* area = fillRect(canvasLayerRoot, "CanvasArea", {900, 600}, {}, kCanvas, -10);
    area->node()->addComponent<eng::BoxCollider>();
    screen->canvasArea = area->node();
    screen->canvasInput = area->node()->addComponent<eng::EventListener>();

    eng::Node* plane = canvasLayerRoot->addChild("planeSprite");
    auto* view = plane->addComponent<eng::LiveryView>();
    view->material = std::make_shared<eng::Material>();
    view->material->shader = "normal";
    view->material->textures["_BlendTex"] = aircraft->GetAircraftImage();
    view->material->textures["_AlphaMap"] = aircraft->GetAircraftMask();
    screen->planeSprite = plane;
    tm->planeTransform = plane;
    tm->createParent();
    screen->planeParent_ = tm->parentTransform;
    tm->parentTransform->setParent(canvasLayerRoot, false);  // drawn with the canvas, under the panels
    tm->parentTransform->addComponent<eng::Panel>();         // clips a zoomed view to the canvas area

    // ---- cursor ----
    eng::Node* cursorRoot = rootNode->addChild("BrushCursor");
    cursorRoot->addComponent<eng::Panel>()->depth = kCursorDepth;
    eng::Node* ring = cursorRoot->addChild("cursorWeb");
    auto* ringView = ring->addComponent<eng::TextureView>();
    ringView->texture = ringTexture(128);
    ringView->size = {35, 35};
    bs->cursorWeb = ringView;
    screen->cursorRing_ = ring;
    tm->brushCursor = cursorRoot;
    painter->brushCursor = cursorRoot;
    cursorRoot->setActive(false);

    // ---- top bar ----
    eng::Node* top = rootNode->addChild("TopBar");
    top->addComponent<eng::Panel>()->depth = kPanelDepth;
    screen->topBar_ = top;
    eng::Node* topLeft = top->addChild("Left");
    eng::Node* topRight = top->addChild("Right");
    auto* quit = button(topLeft, "QuitButton", {40, 0, 0}, {52, 52}, "quit", nullptr);
    quit->isEnabled = false;  // leaving the editor comes with the catalogue
    auto* quitSlide = quit->node()->addComponent<eng::TweenPosition>();
    quitSlide->from = quitSlide->to = {40, 0, 0};
    tm->quitTween = quitSlide;
    screen->liveryName = label(topLeft, "LiveryName", "", 20, {80, 0, 0}, 2, eng::TextAlign::Left);
    screen->liveryName->setText(aircraft->aircraftName.empty() ? std::string("Dapple") : aircraft->aircraftName);

    auto* undoButton = button(top, "UndoButton", {-300, 0, 0}, {52, 52}, "undo", [lm] {
        lm->undoCurrentLayer();
        lm->StartFeedback("UndoArrow");
    });
    undo->undoButton = undoButton;
    screen->undoButton = undoButton;

    eng::Node* feedback = top->addChild("Feedback");
    feedback->localPosition = {0, 0, 0};
    auto* fbPanel = feedback->addComponent<eng::Panel>();
    fbPanel->depth = 1;
    fbPanel->alpha = 0;
    auto* fade = feedback->addComponent<eng::TweenAlpha>();
    fade->from = 0;
    fade->to = 1;
    fade->duration = 0.25f;
    auto* fbBg = sprite(feedback, "Background", "panel", {420, 44}, {}, 0, kGreen, true);
    auto* fbText = label(feedback, "Text", "", 18, {}, 1);
    lm->bigActionsFeedback = feedback;
    lm->bigActionsFeedbackLabel = fbText;
    lm->bigActionsFeedbackBackground = fbBg;

    // Import, save and upload come with the storage and sharing flows; the menu slides them.
    std::vector<eng::Tweener*> slides;
    const char* topIcons[] = {"import", "save", "upload"};
    for (int i = 0; i < 3; ++i) {
        const eng::Vec3 at{-220.f + 62.f * i, 0, 0};
        auto* b = button(topRight, std::string(topIcons[i]) + "Button", at, {52, 52}, topIcons[i], nullptr);
        b->isEnabled = false;
        auto* slide = b->node()->addComponent<eng::TweenPosition>();
        slide->from = at;
        slide->to = at + eng::Vec3{0, 90, 0};
        slides.push_back(slide);
    }
    tm->importTween = slides[0];
    tm->saveTween = slides[1];
    topButtons->buttonTweens = slides;
    topButtons->settingButton = button(topRight, "MenuButton", {-40, 0, 0}, {52, 52}, "menu",
                                       [topButtons] { topButtons->switchState(); });

    // ---- tool bar ----
    eng::Node* left = rootNode->addChild("LeftPanel");
    left->addComponent<eng::Panel>()->depth = kPanelDepth;
    screen->leftPanel_ = left;
    const char* toolIcons[] = {"brush", "eraser", "sticker", "bucket", "line", "edit"};
    const char* toolTerms[] = {"Editor/Tool/Brush", "Editor/Tool/Eraser", "Editor/Tool/Sticker",
                               "Editor/Tool/Fill",  "Editor/Tool/Line",   "Editor/Tool/Edit"};
    for (int i = 0; i < 6; ++i) {
        const std::string name = ToolManager::toolBarNames[static_cast<size_t>(i)];
        eng::Node* holder = left->addChild(name + "Slot");
        holder->localPosition = {0, 250.f - 100.f * i, 0};
        holder->addComponent<eng::TweenPosition>()->from = holder->localPosition;
        holder->getComponent<eng::TweenPosition>()->to = holder->localPosition;
        // The tool's name slides out beside the pressed button.
        auto* nameLabel = label(holder, "Name", toolTerms[i], 16, {0, 0, 0}, 0, eng::TextAlign::Left);
        auto* nameSlide = nameLabel->node()->addComponent<eng::TweenPosition>();
        nameSlide->from = {-20, 0, 0};
        nameSlide->to = {62, 0, 0};
        nameSlide->duration = 0.25f;
        nameLabel->node()->localPosition = nameSlide->from;
        eng::Sprite* icon = nullptr;
        auto* b = button(holder, name, {}, {95, 95}, toolIcons[i], [tm, name] { tm->selectNewTool(name); }, 2, &icon);
        auto* slide = b->node()->addComponent<eng::TweenPosition>();
        slide->from = {0, 0, 0};
        slide->to = {6, 0, 0};
        slide->duration = 0.2f;
        auto* ui = b->node()->addComponent<ToolsUI>();
        ui->button = b;
        ui->toolSprite = icon;
        ui->toolNameLabel = nameSlide;
        ui->buttonTween = slide;
        tm->newButtons[static_cast<size_t>(i)] = ui;
        if (name == "Brush") lm->brushColor = icon;
        if (name == "Fill") lm->fillColor = icon;
    }

    // ---- layer panel ----
    eng::Node* right = rootNode->addChild("RightPanel");
    right->addComponent<eng::Panel>()->depth = kPanelDepth;
    screen->rightPanel_ = right;
    label(right, "Title", "Editor/Layers", 20, {-kRightWidth / 2 + 16, 292, 0}, 1, eng::TextAlign::Left);
    eng::Node* rows = right->addChild("LayerList");
    rows->localPosition = {0, 274, 0};
    lm->layerPanel = rows;
    eng::Node* highlight = rows->addChild("SelectionHighlight");
    auto* bar = highlight->addComponent<eng::Widget>();
    bar->fill = true;
    bar->size = {5, DragDropItem::rowHeight - 8};
    bar->colour = kBlue;
    highlight->setActive(false);
    lm->selectionHighlight = highlight;

    auto* count = label(right, "LayerCount", "", 15, {0, -200, 0}, 1);
    lm->maxLayersLabel = count;
    auto* pulse = count->node()->addComponent<eng::TweenScale>();
    pulse->from = {1, 1, 1};
    pulse->to = {1.3f, 1.3f, 1};
    pulse->duration = 0.18f;
    lm->maxLayersTween = pulse;
    pulse->onFinished.add([lm, pulse] {
        if (pulse->direction() > 0) lm->resetTween();  // a pulse: grow, then back
    });

    struct LayerButton {
        const char* name;
        const char* icon;
        std::function<void()> act;
        EditorScreen::Toggle* toggle;
    };
    const LayerButton layerButtons[] = {
        {"AddLayer", "plus", [lm] { lm->createItem("layer"); }, nullptr},
        {"DeleteLayer", "trash", [lm] { lm->showWarning(); }, nullptr},
        {"LockPixels", "lockPixels", [lm] { lm->lockUnlockLayer("lockPixels"); }, &screen->lockPixels_},
        {"LockLayer", "lockLayer", [lm] { lm->lockUnlockLayer("lockLayer"); }, &screen->lockLayer_},
        {"ShowLayer", "eye", [lm] { lm->showHideLayer(); }, &screen->eye_},
        {"ShowMask", "mask", [lm] { lm->showHideMask(); }, &screen->mask_},
    };
    for (int i = 0; i < 6; ++i) {
        eng::Sprite* icon = nullptr;
        auto* b = button(right, layerButtons[i].name, {-115.f + 46.f * i, -238, 0}, {44, 44}, layerButtons[i].icon,
                         layerButtons[i].act, 2, &icon);
        if (layerButtons[i].toggle) *layerButtons[i].toggle = {b, icon ? icon->node() : nullptr};
        if (std::string(layerButtons[i].name) == "DeleteLayer") lm->deleteAnimator = b->node();
    }
    label(right, "OpacityLabel", "Editor/Opacity", 14, {-kRightWidth / 2 + 14, -282, 0}, 1, eng::TextAlign::Left);
    auto* opacity = slider(right, "Opacity", {36, -282, 0}, 170, 1);
    opacity->setValueSilently(1);
    screen->opacitySlider = opacity;
    // One undo step per opacity gesture, taken before its first change.
    auto gesture = std::make_shared<bool>(false);
    opacity->onChange.add([lm, undo, gesture](float v) {
        if (!*gesture) {
            *gesture = true;
            if (auto tex = lm->selectedTexture()) undo->storeUndo(*tex, lm->selectedLayer);
        }
        lm->changeLayerOpacity(v);
    });
    opacity->onDragFinished.add([gesture] { *gesture = false; });
    lm->onLayersChanged.add([screen] { screen->refreshLayerControls(); });

    // ---- bottom strip ----
    eng::Node* bottom = rootNode->addChild("BottomStrip");
    bottom->addComponent<eng::Panel>()->depth = kPanelDepth;
    screen->bottomStrip_ = bottom;
    eng::Node* bLeft = bottom->addChild("Left");
    eng::Node* bRight = bottom->addChild("Right");
    const eng::Colour swatches[] = {rgb(230, 38, 38),  rgb(250, 140, 20), rgb(250, 215, 40), rgb(40, 170, 70),
                                    rgb(40, 120, 230), rgb(20, 40, 100),  rgb(255, 255, 255), rgb(20, 20, 24)};
    auto* sizePreview = sprite(bLeft, "SizePreview", "circle", {35, 35}, {0, 0, 0}, 2, rgb(255, 0, 0));
    for (int i = 0; i < 8; ++i) {
        const eng::Colour c = swatches[i];
        eng::Node* n = bLeft->addChild("Swatch" + std::to_string(i));
        n->localPosition = {30.f + 44.f * i, 0, 0};
        auto* s = n->addComponent<eng::Sprite>();
        s->spriteName = "circle";
        s->size = {40, 40};
        s->colour = c;
        s->depth = 2;
        n->addComponent<eng::BoxCollider>();
        auto* l = n->addComponent<eng::EventListener>();
        l->onClick.add([lm, painter, sizePreview, c] {
            lm->setColor(c);
            lm->setBrushAndFillIconColor(c);
            sizePreview->colour = c;
            if (painter->canPaint) painter->setColor(c);
        });
    }
    label(bLeft, "SizeLabel", "Editor/Size", 14, {378, 0, 0}, 1, eng::TextAlign::Left);
    auto* size = slider(bLeft, "BrushSizeSlider", {490, 0, 0}, 140, 1);
    sizePreview->node()->localPosition = {610, 0, 0};
    bs->cursor = sizePreview;
    bs->brushSlider = size;
    bs->lineSlider = size;
    painter->brushSlider = size;
    painter->eraserSlider = size;
    size->setValueSilently(BrushSize::valueForSize(bs->brushSize));
    size->onChange.add([bs, size](float v) { bs->changeBrushSize(v, size); });
    screen->sizeSlider = size;

    // The tool list: view tools, their highlight and the view reset.
    eng::Node* list = bRight->addChild("ToolList");
    list->localPosition = {-215, 0, 0};
    auto* listPanel = list->addComponent<eng::Panel>();
    listPanel->clipRect = eng::Rect{-140, -kBottomHeight / 2, 340, kBottomHeight};
    eng::Node* selectorFrame = list->addChild("SelectorFrame");
    selectorFrame->localPosition = {-35, -225, 0};
    eng::Node* selector = sprite(selectorFrame, "ToolSelector", "frame", {64, 64}, {35, 306, 0}, 4, kGreen, true)->node();
    tm->toolSelector = selector;
    tm->toolText = label(list, "ToolText", "", 13, {124, 0, 0}, 2, eng::TextAlign::Left);
    tm->toolText->setText("TOOLNAME");
    const char* viewTools[] = {"Move", "Rotate", "Zoom"};
    const char* viewIcons[] = {"move", "rotate", "zoom"};
    for (int i = 0; i < 3; ++i) {
        const std::string name = viewTools[i];
        const eng::Vec3 at{-100.f + 62.f * i, 0, 0};
        eng::Button* b = nullptr;
        b = button(list, name, at, {52, 52}, viewIcons[i], nullptr);
        b->onClick.add([tm, name, b, at] { tm->newSelectTool(name, b, at); });
        tm->toolButtonList.push_back(b);
        tm->toolInfoList.push_back({name, nullptr, nullptr, false});
    }
    eng::Node* resetPanel = list->addChild("ResetPanel");
    resetPanel->localPosition = {86, 0, 0};
    button(resetPanel, "ResetButton", {}, {52, 52}, "reset", [tm] { tm->reset(); });
    resetPanel->setActive(false);
    tm->resetPanel = resetPanel;

    // ---- pop-ups ----
    eng::Node* locked = rootNode->addChild("WarningCantPaint");
    locked->addComponent<eng::Panel>()->depth = kPopupDepth;
    locked->localPosition = {0, 240, 0};
    sprite(locked, "Background", "panel", {420, 56}, {}, 0, rgb(200, 70, 60), true);
    sprite(locked, "Icon", "lockLayer", {28, 28}, {-180, 0, 0}, 1);
    label(locked, "Text", "Popup/LayerLocked/Text", 16, {14, 0, 0}, 1);
    popIn(locked, 0.2f);
    locked->setActive(false);
    painter->warningCantPaint = locked;

    eng::Node* del = rootNode->addChild("WarningDelete");
    del->addComponent<eng::Panel>()->depth = kPopupDepth;
    screen->deletePopup_ = del;
    auto* shade = fillRect(del, "Shade", {1365, 768}, {}, rgb(0, 0, 0, 140), 0);
    shade->node()->addComponent<eng::BoxCollider>()->inputBlocker = true;
    eng::Node* card = del->addChild("Card");
    sprite(card, "Background", "panel", {440, 300}, {}, 1, rgb(36, 60, 82), true);
    label(card, "Text", "Popup/DeleteLayer/Text", 22, {0, 110, 0}, 2);
    eng::Node* preview = card->addChild("LayerPreview");
    preview->localPosition = {0, 40, 0};
    fillRect(preview, "Back", {236, 70}, {}, kCanvas, 2);
    auto* layerWarning = preview->addChild("Image")->addComponent<eng::TextureView>();
    layerWarning->size = {236, 68};
    layerWarning->depth = 3;
    lm->layerWarning = layerWarning;
    eng::Node* tickRow = card->addChild("DontAsk");
    tickRow->localPosition = {-150, -40, 0};
    auto* tickBox = sprite(tickRow, "Box", "frame", {34, 34}, {}, 2, eng::Colour::white(), true);
    tickBox->node()->addComponent<eng::BoxCollider>();
    tickBox->node()->addComponent<eng::EventListener>()->onClick.add([lm] { lm->checkWarning(); });
    eng::Node* tick = sprite(tickRow, "Tick", "tick", {26, 26}, {}, 3)->node();
    lm->checkObject = tick;
    label(tickRow, "Text", "Popup/DeleteLayer/DontAsk", 16, {28, 0, 0}, 2, eng::TextAlign::Left);
    auto* yes = button(card, "YesButton", {-90, -105, 0}, {150, 56}, "", [lm] {
        lm->closeWarning();
        lm->StartDelete();
    });
    label(yes->node(), "Text", "Common/Yes", 18, {}, 4);
    auto* no = button(card, "NoButton", {90, -105, 0}, {150, 56}, "", [lm] { lm->closeWarning(); });
    label(no->node(), "Text", "Common/No", 18, {}, 4);
    popIn(del, 0.2f);
    del->setActive(false);
    lm->warningDelete = del;

    eng::Node* block = rootNode->addChild("BlockUI");
    block->addComponent<eng::Panel>()->depth = kBlockDepth;
    auto* blockArea = block->addComponent<eng::BoxCollider>();
    blockArea->size = {100000, 100000};
    blockArea->inputBlocker = true;
    block->setActive(false);
    tm->blockUI = block;

    // ---- wiring of the tools ----
    painter->listener = screen->canvasInput;
    painter->reference = plane;
    painter->inverseTransformParent = tm->parentTransform;
    painter->layerManager = lm;
    painter->panelManager = panels;
    painter->undo = undo;
    painter->bs = bs;
    if (auto tip = eng::loadImageFile(assetRoot / "brush" / "tip.png")) {
        painter->brushType = *tip;
    } else {
        eng::Debug::LogWarning("brush tip missing, using a drawn one: " + tip.error());
        painter->brushType = softTip();
    }
    lm->planeSprite = plane;

    screen->layout();
    screen->wireKeys();
    // Ctrl+S / Ctrl+O: quick save and load on the device until the save dialogs exist.
    addDevLiveryKeys(editorNode);
    lm->type = "plane";
    lm->initLayer();
    tm->setStartTool("Brush");
}
