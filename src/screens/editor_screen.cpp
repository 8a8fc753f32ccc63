#include "screens/editor_screen.h"

#include <algorithm>

#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "canvas/UndoBehavior.h"
#include "catalogue/AircraftToEdit.h"
#include "platform/cursor.h"
#include "platform/debug.h"
#include "platform/livery_view.h"
#include "platform/runtime.h"
#include "platform/ui/ui.h"
#include "screens/CloudSavePanels.h"
#include "screens/LiveryStoreLink.h"
#include "screens/editor_build.h"
#include "screens/editor_save_dialog.h"
#include "screens/main_screen.h"
#include "server/NewDeepLinkingManager.h"
#include "server/Reload.h"
#include "storage/SaveHandler.h"
#include "tools/BrushSize.h"
#include "tools/Painter.h"
#include "tools/PickerBehavior.h"
#include "tools/ToolManager.h"

using namespace editorui;
using namespace theme;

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
    else if (layoutText() != laidOutText_) layout();
    // The cursor ring only shows while the pointer is over the canvas (or painting on it).
    if (cursorRing_) {
        auto* cam = eng::UICamera::get(runtime());
        const bool overCanvas = cam && (cam->hoveredObject == canvasArea || cam->pressedObject(cam->currentTouchId) == canvasArea);
        if (auto* w = cursorRing_->getComponent<eng::Widget>()) w->alpha = overCanvas ? 1.f : 0.f;
    }
    refreshTooltip();
    refreshCursor();
}

// The pointer over the canvas shows what the tool does: the brush outline at the dab's real size
// (the ring; the system cursor hides), a hand for the view tools, an arrow elsewhere.
void EditorScreen::refreshCursor() {
    auto* cam = eng::UICamera::get(runtime());
    const bool overCanvas = cam && (cam->hoveredObject == canvasArea || cam->pressedObject(cam->currentTouchId) == canvasArea);
    if (brushSize && painter && painter->brushType && planeSprite) {
        // The dab is brush / 100 x tip layer pixels at zoom 1; on screen it takes the view's fit.
        const eng::Vec2 fit = planeSprite->lossyScale();
        const float zoom = planeSprite->localScale.x;
        const float s = zoom != 0 ? fit.x / zoom : 1.f;
        brushSize->cursorScale = static_cast<float>(painter->brushType->width()) / 100.f * s;
    }
    auto* cursor = runtime().platform().get<eng::CursorControl>();
    if (!cursor) return;
    eng::CursorShape shape = eng::CursorShape::Arrow;
    if (overCanvas && !popUpOpen() && toolManager) {
        const ToolEntry* tool = ToolManager::toolEntry(toolManager->current());
        if (tool && tool->cursor == ToolCursor::Hand) shape = eng::CursorShape::Hand;
        else if (tool && tool->cursor == ToolCursor::Brush && painter && (painter->canPaint || painter->canErase))
            shape = eng::CursorShape::Hidden;
        else if (tool) shape = eng::CursorShape::Crosshair;
    }
    // The loupe's framed centre marks the pointer's hot spot: no arrow over it.
    if (loupe_ && loupe_->dragging()) shape = eng::CursorShape::Hidden;
    cursor->setShape(shape);
}

void EditorScreen::layout() {
    const eng::Vec2 v = root->virtualSize();
    laidOutFor_ = v;
    laidOutText_ = layoutText();
    const float W = v.x, H = v.y;
    // A window too narrow for the whole bottom strip puts the view tools on a second row.
    float stripRight = 0;  // from the strip's left edge
    if (bottomStrip_)
        if (eng::Node* p = bottomStrip_->find("Left/SizePreview")) stripRight = p->localPosition.x + 30;
    constexpr float kToolListExtent = 355;  // from the window's right edge to the list's left end
    const bool twoRows = stripRight + 12 > W - kToolListExtent;
    const float bottomH = twoRows ? 2 * kBottomHeight : kBottomHeight;
    const bool narrow = W < kNarrowWidth;
    if (bottomStrip_)
        if (eng::Node* list = bottomStrip_->find("Right/ToolList")) {
            // The second row lies beside the layer panel's foot, not under it, while the panel is there.
            float x = kToolListX;
            if (twoRows && !narrow)
                if (auto* p = list->getComponent<eng::Panel>(); p && p->clipRect)
                    x = -(kRightWidth + 4 + 8) - (p->clipRect->x + p->clipRect->w);
            list->localPosition = {x, twoRows ? kBottomHeight : 0, 0};
        }
    if (topBar_) {
        topBar_->localPosition = {0, H / 2 - kTopBarHeight / 2, 0};
        if (eng::Node* l = topBar_->find("Left")) l->localPosition = {-W / 2, 0, 0};
        if (eng::Node* r = topBar_->find("Right")) r->localPosition = {W / 2, 0, 0};
    }
    const float middleTop = H / 2 - kTopBarHeight, middleBottom = -H / 2 + bottomH;
    const float middleY = (middleTop + middleBottom) / 2, middleH = middleTop - middleBottom;
    // Narrow (and portrait) windows give the canvas the whole width: the side panels slide away
    // and come back over the canvas with their toggles.
    if (narrow != narrow_ || !laidOutOnce_) leftShown_ = rightShown_ = !narrow;
    narrow_ = narrow;
    laidOutOnce_ = true;
    // The tool bar's first button (303 units above its centre when pressed) and the layer panel's
    // title (306 units above its centre) stay under the top bar when the bottom strip takes two rows.
    if (leftPanel_) leftPanel_->localPosition.y = std::min(middleY, middleTop - 303);
    if (rightPanel_) rightPanel_->localPosition.y = std::min(middleY, middleTop - 306);
    placeSidePanels(false);
    if (bottomStrip_) {
        bottomStrip_->localPosition = {0, -H / 2 + kBottomHeight / 2, 0};
        if (eng::Node* l = bottomStrip_->find("Left")) l->localPosition = {-W / 2, 0, 0};
        if (eng::Node* r = bottomStrip_->find("Right")) r->localPosition = {W / 2, 0, 0};
    }
    // The canvas area lies between the side panels; the aircraft is fitted into it.
    const float areaLeft = narrow ? -W / 2 + 4 : -W / 2 + kLeftWidth + 8;
    const float areaRight = narrow ? W / 2 - 4 : W / 2 - kRightWidth - 8;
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

// The side panels and their toggles where the mode and the shown flags put them; hidden panels
// lie beyond the window's edges, switched off once there.
void EditorScreen::placeSidePanels(bool animate) {
    if (!root) return;
    const eng::Vec2 v = root->virtualSize();
    const float W = v.x, middleTop = v.y / 2 - kTopBarHeight;
    struct Side {
        eng::Node* panel;
        eng::Node* toggle;
        bool shown;
        float sign, width;
        eng::TaskHandle* slide;
        bool left;
    };
    for (const Side& s : {Side{leftPanel_, leftToggle_, leftShown_, -1, kLeftWidth, &leftSlide_, true},
                          Side{rightPanel_, rightToggle_, rightShown_, 1, kRightWidth, &rightSlide_, false}}) {
        if (!s.panel) continue;
        const float shownX = s.sign * (W / 2 - s.width / 2 - 4), hiddenX = s.sign * (W / 2 + s.width / 2 + 8);
        const eng::Vec3 to{s.shown ? shownX : hiddenX, s.panel->localPosition.y, 0};
        stopTask(*s.slide);
        if (auto* tp = s.panel->getComponent<eng::TweenPosition>()) tp->setEnabled(false);
        if (s.shown) s.panel->setActive(true);
        if (animate) {
            eng::TweenPosition::Begin(s.panel, kSlideSeconds, to);
            if (!s.shown) *s.slide = startTask(hideAfterSlide(s.panel, s.left));
        } else {
            s.panel->localPosition = to;
            if (!s.shown) s.panel->setActive(false);
        }
        if (!s.toggle) continue;
        s.toggle->setActive(narrow_);
        // Beside the panel when it is out, at the window's edge when it is away.
        const float edge = s.shown ? s.sign * (W / 2 - s.width - 8 - 30) : s.sign * (W / 2 - 30);
        const eng::Vec3 at{edge, middleTop - 34, 0};
        if (animate) eng::TweenPosition::Begin(s.toggle, kSlideSeconds, at);
        else s.toggle->localPosition = at;
    }
}

eng::Task EditorScreen::hideAfterSlide(eng::Node* panel, bool left) {
    co_await eng::seconds(kSlideSeconds);
    if (!(left ? leftShown_ : rightShown_)) panel->setActive(false);
}

void EditorScreen::toggleSidePanel(bool left) {
    if (!narrow_) return;
    bool& shown = left ? leftShown_ : rightShown_;
    shown = !shown;
    placeSidePanels(true);
}

std::vector<float> EditorScreen::layoutText() {
    std::vector<float> widths;
    auto width = [&](eng::Label* l) {
        const float w = l ? l->printedSize().x : 0.f;
        widths.push_back(w);
        return w;
    };
    const float W = root->virtualSize().x;
    constexpr float kGap = 12, kButton = 52;
    // Top bar: undo and redo at their place left of the centre, or after the livery's name when
    // the name reaches further.
    if (topBar_) {
        float x = std::max(-300.f, -W / 2 + 80 + width(liveryName) + kGap + kButton / 2);
        for (const char* name : {"UndoButton", "RedoButton"})
            if (eng::Node* b = topBar_->find(name)) {
                b->localPosition.x = x;
                x += kButton + 8;
            }
        // The banner takes what redo and the storage buttons leave it (little in a portrait
        // window), as near the centre as that room lets it.
        if (eng::Node* fb = topBar_->find("Feedback")) {
            constexpr float kFull = 420;
            const float from = x - 8 - kButton / 2 + kGap, to = W / 2 - 220 - kButton / 2 - kGap;
            const float w = std::max(0.f, std::min(kFull, to - from));
            fb->localPosition.x = std::max(from + w / 2, std::min(0.f, to - w / 2));
            if (auto* bg = fb->find("Background")) bg->getComponent<eng::Widget>()->size = {w, 44};
            if (auto* text = fb->find("Text"))
                if (auto* l = text->getComponent<eng::Label>()) {
                    l->overflow = eng::LabelOverflow::Shrink;
                    l->size = {std::max(0.f, w - 16), 40};
                }
        }
    }
    // Bottom strip: the size slider after its label, the size preview after the slider.
    if (bottomStrip_)
        if (eng::Node* left = bottomStrip_->find("Left")) {
            eng::Node* label = left->find("SizeLabel");
            eng::Node* slider = left->find("BrushSizeSlider");
            eng::Node* preview = left->find("SizePreview");
            if (label && slider) {
                const float labelRight = label->localPosition.x + width(label->getComponent<eng::Label>());
                float half = 0;
                if (auto* col = slider->getComponent<eng::BoxCollider>()) half = col->size.x / 2;
                slider->localPosition.x = labelRight + kGap + half;
                if (preview) preview->localPosition.x = slider->localPosition.x + half + kGap + 18;
            }
        }
    // Tool bar: a retracted name waits wholly under its clip, left of the button's edge.
    if (leftPanel_)
        for (auto& slot : leftPanel_->children()) {
            eng::Node* n = slot->find("NameClip/Name");
            auto* l = n ? n->getComponent<eng::Label>() : nullptr;
            auto* slide = n ? n->getComponent<eng::TweenPosition>() : nullptr;
            if (!l || !slide) continue;
            const float w = width(l);
            if (eng::Node* plate = n->find("Plate"))
                if (auto* s = plate->getComponent<eng::Widget>()) {
                    s->size = {w + 16, 30};
                    plate->localPosition = {w / 2, 0, 0};
                }
            const eng::Vec3 in{48 - w - 12, 0, 0};
            const bool wasIn = n->localPosition == slide->from;
            slide->from = in;
            if (wasIn) n->localPosition = in;
        }
    return widths;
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
    if (undo) undo->refreshButtons();
}

void EditorScreen::onDestroy() {
    // The camera outlives the screen: its key handler must not.
    if (auto* cam = eng::UICamera::get(runtime())) cam->onKey.remove(this, "editor.keys");
    runtime().screenResized.remove(this, "editor.layout");
    if (quitVeto_) runtime().removeQuitVeto(quitVeto_);
    if (aircraft && AircraftToEdit::instance == aircraft) aircraft->onAircraftChanged.remove(this, "editor.aircraft");
    if (auto* drawer = runtime().platform().get<eng::SceneDrawer>()) drawer->background = savedBackground_;
    NewDeepLinkingManager::linkRefused.remove(this, "editor.linkRefused");
}

void EditorScreen::wireKeys() {
    NewDeepLinkingManager::linkRefused.add(this, "editor.linkRefused", [this](const std::string& term) {
        if (layerManager) layerManager->StartErrorFeedback(term);
    });
    auto* cam = eng::UICamera::get(runtime());
    if (!cam) return;
    cam->onKey.add(this, "editor.keys", [this](const std::string& key) { onKey(key); });
    // Closing the window with unsaved work asks first; a save on its way decides first, as for
    // going back to the main screen.
    quitVeto_ = runtime().addQuitVeto([this] {
        if (!isActiveAndEnabled() || !layerManager) return false;
        if (saveDialog && saveDialog->saving()) {
            if (!quitAfterSave_) {
                quitAfterSave_ = true;
                layerManager->StartFeedback(SaveHandler::finishingSaveTerm);
                startTask(afterSaveWritten([this] {
                    quitAfterSave_ = false;
                    runtime().requestUserQuit();
                }));
            }
            return true;
        }
        if (!layerManager->unsavedChanges) return false;
        askBeforeDiscarding([this] { runtime().requestQuit(); });
        return true;
    });
}

void EditorScreen::backToMain() {
    if (leaving_ || waitingForSave_ || quitAfterSave_) return;
    // A save on its way decides first: once it is on the disk only later changes still ask.
    if (saveDialog && saveDialog->saving()) {
        waitingForSave_ = true;
        startTask(afterSaveWritten([this] {
            waitingForSave_ = false;
            backToMain();
        }));
        return;
    }
    askBeforeDiscarding([this] {
        leaving_ = true;
        eng::Debug::Log("Leaving the editor for the main screen");
        MainScreen::leavingEditor();
        if (!reload_) reload_ = node()->addComponent<Reload>();
        reload_->reloadScene2();
    });
}

// A failed save leaves the work unsaved: the question comes then.
eng::Task EditorScreen::afterSaveWritten(std::function<void()> next) {
    while (saveDialog && saveDialog->saving()) co_await eng::nextFrame();
    co_await eng::nextFrame();  // the saved state is counted as saved by then
    next();
}

// ---- building ----

void buildEditorScreen(eng::Runtime& rt) {
    eng::Node* rootNode = rt.createNode("UI Root");
    rootNode->addComponent<eng::UIRoot>();
    buildEditorInto(rt, rootNode);
}

eng::Node* buildEditorInto(eng::Runtime& rt, eng::Node* rootNode) {
    auto* root = rootNode->getComponent<eng::UIRoot>();
    eng::Node* editorNode = rootNode->addChild("Editor");
    auto* screen = editorNode->addComponent<EditorScreen>();
    screen->root = root;

    EditorBuild build{rt, rootNode, editorNode, screen, {}, nullptr};
    build.components();
    build.canvas();
    build.cursor();
    build.topBar();
    build.toolBar();
    build.layerPanel();
    build.sidePanelToggles();
    build.bottomStrip();
    build.popups();
    build.wireTools();
    build.drawingTools();
    build.exportImage();
    build.shopPanels();
    build.stickerLibrary();
    build.eyedropper();

    screen->layout();
    // A new window size is laid out at once, before the input that follows it is handled.
    rt.screenResized.add(screen, "editor.layout", [screen](eng::Vec2) { screen->layout(); });
    screen->wireKeys();
    // The save dialog (Ctrl+S), the import panel (Ctrl+O) and the link of the layer stack to the
    // screen's store.
    build.storagePanels();
    if (CloudSavePanels* cloud = addCloudSavePanels(rootNode, screenSaveHandler(editorNode)))
        for (const auto& [popUp, close] : cloud->dismissals) screen->addPopUp(popUp, close);
    auto* lm = screen->layerManager;
    lm->type = "plane";
    lm->initLayer();
    lm->unsavedChanges = false;  // a fresh livery has nothing to lose yet
    screen->toolManager->setStartTool("Brush");
    return editorNode;
}
