// The line, fill, view, sticker tools of the editor: their components, the gesture host that
// drives them, their option panels over the canvas and their places in the tool manager.
#include "canvas/NewLayerManager.h"
#include "platform/debug.h"
#include "platform/image_codec.h"
#include "platform/ui/gestures.h"
#include "screens/editor_build.h"
#include "stickers/StickersPaint.h"
#include "tools/BrushSize.h"
#include "tools/DrawLine.h"
#include "tools/EditBehavior.h"
#include "tools/Filler.h"
#include "tools/Painter.h"
#include "tools/ToolManager.h"
#include "tools/ViewTools.h"

using namespace editorui;

namespace {

// Creates the fill, line, view, sticker and content edit tools, gives them their shared context
// and registers them with the tool manager. canvasTool() adds a component and copies in the canvas
// listener, the livery view, the managers and the undo component, so components() and canvas()
// must have run; the reset panel and the brush slider come from the bottom strip, which must exist
// too. Gestures pass through one GestureHost: wheel, pan, pinch and twist are handled here, while
// the sticker and edit tools receive the host itself.
template <class T>
T* canvasTool(eng::Node* on, EditorScreen* screen, eng::Node* plane) {
    auto* t = on->addComponent<T>();
    t->listener = screen->canvasInput;
    t->reference = plane;
    t->layerManager = screen->layerManager;
    t->panelManager = screen->panelManager;
    t->undo = screen->undo;
    t->warningCantPaint = screen->painter->warningCantPaint;
    return t;
}

// A labelled switch with a "Check" mark.
eng::Node* switchButton(eng::Node* parent, const std::string& name, const std::string& term, eng::Vec3 pos,
                        std::function<void()> onClick) {
    // The mark starts hidden. Only the button's node is returned, so the mark is reached as its
    // child named "Check".
    eng::Button* b = button(parent, name, pos, {150, 44}, "", std::move(onClick), 12);
    label(b->node(), "Text", term, 13, {10, 0, 0}, 13);
    eng::Sprite* check = sprite(b->node(), "Check", "tick", {22, 22}, {-58, 0, 0}, 13);
    check->node()->setActive(false);
    return b->node();
}

// Every panel made here gets the same position and starts inactive; two with visible contents at
// once would overlap.
eng::Node* optionsPanel(eng::Node* parent, const std::string& name) {
    eng::Node* n = parent->addChild(name);
    n->addComponent<eng::Panel>()->depth = kPanelDepth;
    n->localPosition = {-300, 262, 0};
    n->setActive(false);
    return n;
}

}  // namespace

// Order matters within this method too: the gesture host exists before the tools that store its
// address, and Move is made before Zoom, which keeps a pointer to it.
void EditorBuild::drawingTools() {
    auto* tm = screen->toolManager;
    eng::Node* canvasRoot = screen->canvasArea->parent();
    eng::Node* viewParent = plane->parent();

    // One gesture host: touches and the mouse that begin over the canvas reach it.
    auto* driver = editorNode->addComponent<eng::GestureDriver>();
    eng::GestureHost& host = driver->host;
    eng::Node* area = screen->canvasArea;
    // Only the canvas area node itself matches, so a touch that begins on a button or slider over
    // it does not count as a canvas gesture.
    host.isGestureSurface = [area](const eng::Node* n) { return n == area; };

    // Fill.
    auto* filler = canvasTool<Filler>(editorNode, screen, plane);
    tm->filler = filler;

    // Line, with its preview bar and caps over the canvas.
    auto* line = canvasTool<DrawLine>(editorNode, screen, plane);
    line->bs = screen->brushSize;
    line->brushSlider = screen->brushSize->brushSlider;
    // The preview starts parked at x -1200, well outside the area, which is built 900 wide and so
    // reaches only to -450. The caps are circles as wide as the bar, 42, and one depth higher, so
    // they can round its ends.
    line->newLinePreview = fillRect(viewParent, "LinePreview", {42, 42}, {-1200, 0, 0}, eng::Colour::white(), 20);
    line->top = sprite(viewParent, "LinePreviewTop", "circle", {42, 42}, {-1200, 0, 0}, 21);
    line->bot = sprite(viewParent, "LinePreviewBottom", "circle", {42, 42}, {-1200, 0, 0}, 21);
    tm->drawLine = line;

    // View tools.
    auto* move = canvasTool<Move>(editorNode, screen, plane);
    move->planeSprite = plane;
    move->resetPanel = tm->resetPanel;
    move->moveContentPanel = optionsPanel(canvasRoot, "MoveOptions");
    move->moveContentButton = switchButton(move->moveContentPanel, "MoveContent", "Editor/View/MoveContent", {},
                                           [move] { move->moveContentCheck(); });
    auto* rotate = canvasTool<Rotate>(editorNode, screen, plane);
    rotate->planeSprite = plane;
    rotate->resetPanel = tm->resetPanel;
    auto* zoom = canvasTool<Zoom>(editorNode, screen, plane);
    zoom->planeSprite = plane;
    zoom->move = move;
    zoom->resetPanel = tm->resetPanel;
    eng::Node* zoomPanel = optionsPanel(canvasRoot, "ZoomOptions");
    // This panel stays active while its switch and sliders are hidden one by one, so each can be
    // shown on its own. The two sliders lie at the same place, so only one of them can be usable
    // at a time.
    zoomPanel->setActive(true);
    zoom->zoomButton = switchButton(zoomPanel, "ScaleContent", "Editor/View/ScaleContent", {},
                                    [zoom] { zoom->moveContentCheck(); });
    zoom->zoomButton->setActive(false);
    zoom->zoomSlider = slider(zoomPanel, "ZoomSlider", {190, 0, 0}, 160, 12);
    zoom->zoomSlider->setValueSilently(0.25f);
    zoom->zoomSlider->onChange.add([zoom](float v) { zoom->zoomFncSlider(v); });
    zoom->zoomSlider->node()->setActive(false);
    zoom->zoomSliderEditMode = slider(zoomPanel, "ContentScaleSlider", {190, 0, 0}, 160, 12);
    zoom->zoomSliderEditMode->onChange.add([zoom](float v) { zoom->setContentScale(v); });
    zoom->zoomSliderEditMode->node()->setActive(false);
    eng::Node* preview = viewParent->addChild("ContentPreview");
    zoom->test = preview->addComponent<eng::TextureView>();
    // The previews stack by depth: this one at 19, the line's bar at 20 and caps at 21, the edit
    // copy at 22 and the sticker at 25, on top.
    zoom->test->depth = 19;
    preview->setActive(false);
    tm->move = move;
    tm->rotate = rotate;
    tm->zoom = zoom;

    // The wheel zooms at the cursor and Space + drag or a middle drag pans, whatever the tool;
    // with the Zoom tool a pinch zooms, with Rotate a twist turns.
    host.onViewZoom.add([zoom](float steps, eng::Vec2 at) { zoom->zoomAt(steps, at); });
    host.onViewPan.add([move](eng::Vec2 d) { move->panByScreen(d); });
    auto viewPinch = std::make_shared<eng::ScaleGesture>();
    viewPinch->updated = [zoom](const eng::Gesture& g) {
        if (zoom->canZoom && g.state() == eng::GestureState::Executing) zoom->pinch(g.scaleMultiplier);
    };
    auto viewTwist = std::make_shared<eng::RotateGesture>();
    viewTwist->updated = [rotate](const eng::Gesture& g) {
        // Radians become degrees: a quarter turn gives 1.5708 * 57.29578 = 90. Updates in other
        // gesture states, such as the start or the end, turn nothing.
        if (rotate->canRotate && g.state() == eng::GestureState::Executing) rotate->turn(g.rotationRadians * 57.29578f);
    };
    // Lets both gestures run on the same fingers instead of one shutting out the other; the tools'
    // flags decide which of them has an effect.
    viewPinch->allowSimultaneous(viewTwist);
    host.add(viewPinch);
    host.add(viewTwist);

    // Stickers: the first built-in sticker until the library chooses another.
    auto* stickers = canvasTool<StickersPaint>(editorNode, screen, plane);
    // Points into the driver component, so the driver has to live as long as the sticker and edit
    // tools that hold this address.
    stickers->gestures = &host;
    stickers->canvasObject = area;
    if (auto img = eng::loadImageFile(assetRoot / "stickers" / "star.png")) {
        stickers->stickerToApply = *img;
    } else {
        eng::Debug::LogWarning("built-in sticker missing: " + img.error());
        // A plain white 64 x 64 square is used instead, so the tool has a picture to place even
        // when the file cannot be loaded.
        auto t = eng::Texture::create(64, 64);
        t->fill({255, 255, 255, 255});
        stickers->stickerToApply = t;
    }
    eng::Node* tmp = viewParent->addChild("StickerPreview");
    stickers->tmpSticker = tmp->addComponent<eng::TextureView>();
    stickers->tmpSticker->depth = 25;
    eng::Node* panel = optionsPanel(canvasRoot, "StickerOptions");
    stickers->stickerPanel = panel;
    eng::Button* stamp = button(panel, "StickerStamp", {0, 0, 0}, {130, 44}, "", [stickers] {
        stickers->placeStickerWithButton();
    }, 12);
    label(stamp->node(), "Text", "Editor/Sticker/Stamp", 13, {}, 13);
    eng::Button* mirror = button(panel, "StickerMirror", {140, 0, 0}, {130, 44}, "", [stickers] {
        stickers->flipOrNot();
    }, 12);
    label(mirror->node(), "Text", "Editor/Sticker/Mirror", 13, {}, 13);
    label(panel, "StickerHelpMove", "Editor/Sticker/HelpMove", 12, {-65, -38, 0}, 12, eng::TextAlign::Left);
    label(panel, "StickerHelpTurn", "Editor/Sticker/HelpTurn", 12, {-65, -56, 0}, 12, eng::TextAlign::Left);
    tm->stickerPaint = stickers;

    // Content edit: the lifted copy over the canvas and its Edit/Accept button.
    auto* edit = canvasTool<EditBehavior>(editorNode, screen, plane);
    edit->gestures = &host;
    edit->canvasObject = area;
    eng::Node* copy = viewParent->addChild("EditCopy");
    edit->copiedLayerToEdit = copy->addComponent<eng::TextureView>();
    edit->copiedLayerToEdit->depth = 22;
    copy->setActive(false);
    edit->editPanel = optionsPanel(canvasRoot, "EditOptions");
    eng::Button* editButton = button(edit->editPanel, "EditAccept", {}, {150, 44}, "", [edit] {
        edit->editContentCheck();
    }, 12);
    edit->buttonText = label(editButton->node(), "Text", "UI/ToolsMenu/Edit", 13, {}, 13);
    tm->editBehavior = edit;
    // Complements the colour panel's handler: that one runs when a colour is chosen, this one
    // tints the floating sticker again when the layers change. While the sticker tool is disabled
    // it does nothing.
    screen->layerManager->onLayersChanged.add(stickers, "colour", [stickers, lm = screen->layerManager] {
        if (stickers->isEnabled) stickers->setTmpTextureColor(lm->selectedColor);
    });
}
