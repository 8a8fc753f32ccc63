// The eyedropper: a button in the colour panel's title row shows a loupe over the canvas; dragging
// the loupe (or dragging straight from the button, its centre then under the pointer) takes the
// colour under its centre from a snapshot made when the panel opened.
#include "canvas/NewLayerManager.h"
#include "colour/ColorpickerBehavior.h"
#include "platform/livery_view.h"
#include "screens/editor_build.h"
#include "stickers/StickerSelector.h"
#include "stickers/StickersPaint.h"
#include "tools/PickerBehavior.h"
#include "tools/ToolManager.h"

using namespace editorui;

void EditorBuild::eyedropper() {
    auto* cp = rootNode->getComponentInChildren<ColorpickerBehavior>(true);
    auto* opener = rootNode->getComponentInChildren<ColorpickerButton>(true);
    if (!cp || !opener || !plane) return;
    eng::Node* panel = cp->node();
    auto* stickers = rootNode->getComponentInChildren<StickersPaint>(true);

    // The loupe: the snapshot's pixels magnified around its centre (which is framed in it), a
    // ring, the old and new colours, and "no paint" while the centre is over nothing to take.
    constexpr float lens = pickerPanelBehavior::kSpan * pickerPanelBehavior::kZoom, rim = lens + 14;
    eng::Node* loupe = rootNode->addChild("Loupe");
    loupe->addComponent<eng::Panel>()->depth = kPopupDepth + 5;
    eng::Node* magnified = loupe->addChild("Magnified");
    auto* view = magnified->addComponent<eng::TextureView>();
    view->size = {lens, lens};
    view->depth = 1;
    eng::Node* ring = loupe->addChild("Ring");
    auto* ringView = ring->addComponent<eng::TextureView>();
    ringView->texture = ringTexture(static_cast<int>(rim));
    ringView->size = {rim, rim};
    ringView->depth = 2;
    eng::Sprite* oldSwatch = sprite(loupe, "OldColour", "circle", {34, 34}, {-54, rim / 2 + 20, 0}, 3, cp->currentColor);
    eng::Sprite* newSwatch = sprite(loupe, "NewColour", "circle", {34, 34}, {54, rim / 2 + 20, 0}, 3, cp->currentColor);
    eng::Label* noPaint = label(loupe, "NoPaint", "ColorPicker/NoPaint", 14, {0, -rim / 2 - 18, 0}, 4);
    sprite(noPaint->node(), "Plate", "panel", {150, 26}, {}, 3, theme::kPanel, true);
    noPaint->node()->setActive(false);
    loupe->addComponent<eng::BoxCollider>()->size = {rim, rim};
    auto* ppB = loupe->addComponent<pickerPanelBehavior>();
    ppB->reference = plane;
    ppB->root = screen->root;
    ppB->oldColor = oldSwatch;
    ppB->newColor = newSwatch;
    ppB->loupeView = view;
    ppB->noPaintLabel = noPaint->node();
    screen->loupe_ = ppB;
    ppB->toolManager = screen->toolManager;
    ppB->lm = screen->layerManager;
    ppB->tmpSticker = stickers && stickers->tmpSticker ? stickers->tmpSticker->node() : nullptr;
    ppB->colorPickerPanel = panel;
    ppB->setPickerColour = [cp](const eng::Colour& c) { cp->setClickedColor(c); };
    ppB->selectPickerColour = [cp](const eng::Colour& c) { cp->setClickedColor(c); };
    // Drags follow the pointer itself (deltas would add the distance a drag takes to start).
    auto pointer = [ppB] {
        auto* cam = eng::UICamera::get(ppB->runtime());
        return cam ? cam->lastTouchPosition : eng::Vec2{};
    };
    auto* loupeInput = loupe->addComponent<eng::EventListener>();
    loupeInput->onPress.add([ppB, pointer](bool down) {
        if (down) ppB->hold(pointer());
    });
    loupeInput->onDragStart.add([ppB, pointer] { ppB->beginDrag(pointer(), false); });
    loupeInput->onDrag.add([ppB, pointer](eng::Vec2) { ppB->dragTo(pointer()); });
    loupeInput->onDragEnd.add([ppB] { ppB->endDrag(); });
    loupeInput->onClick.add([ppB] {  // a click without a drag takes the colour under the centre
        ppB->drag({0, 0});
        ppB->endDrag();
    });
    loupe->setActive(false);
    // Escape puts the loupe away, the colour as it was before it (over the colour panel it hid).
    screen->addPanel(loupe, [ppB] { ppB->cancel(); });

    // The button, left of the panel's close button.
    constexpr float top = 300;  // the colour panel's half height
    eng::Button* b = button(panel, "Eyedropper", {356.f / 2 - 70, top - 26, 0}, {40, 40}, "eyedropper", nullptr, 3);
    auto* picker = b->node()->addComponent<PickerBehavior>();
    picker->AircraftHierarchyToCopy = plane->getComponent<eng::LiveryView>();
    picker->picker = loupe;
    picker->ppB = ppB;
    picker->colorPickerPanel = panel;
    picker->lm = screen->layerManager;
    eng::Node* planeNode = plane;
    eng::Node* root = rootNode;
    auto showLoupe = [picker, loupe, planeNode, root] {
        // At the middle of the canvas view.
        const eng::Vec2 c = root->inverseTransformPoint(planeNode->transformPoint({0, 0}));
        loupe->localPosition = {c.x, c.y, 0};
        picker->open();
    };
    b->onClick.add(showLoupe);
    // Dragging from the button takes the loupe along.
    auto* buttonInput = b->node()->addComponent<eng::EventListener>();
    buttonInput->onDragStart.add([picker, ppB, pointer] {
        picker->open();
        ppB->beginDrag(pointer(), true);
    });
    buttonInput->onDrag.add([ppB, pointer](eng::Vec2) { ppB->dragTo(pointer()); });
    buttonInput->onDragEnd.add([ppB, picker] {
        ppB->endDrag();
        picker->endButtonDrag();
    });

    // Alt + click with a paint tool.
    auto* alt = editorNode->addComponent<AltPicker>();
    alt->view = picker->AircraftHierarchyToCopy;
    alt->reference = plane;
    alt->root = screen->root;
    alt->toolManager = screen->toolManager;
    alt->panelManager = screen->panelManager;
    alt->canvasInput = screen->canvasInput;
    alt->pick = [cp](const eng::Colour& c) { cp->setClickedColor(c); };

    // The snapshot lives while the colour panel shows.
    opener->onShown = [picker, loupe, previous = opener->onShown](bool shown) {
        if (previous) previous(shown);
        // The sticker library, still open, keeps the preview still.
        if (!shown && StickerSelector::instance && StickerSelector::instance->isOpen()) StickersPaint::canMove = false;
        if (shown) {
            picker->createForPicker();
        } else {
            loupe->setActive(false);
            picker->clearRender();
        }
    };
}
