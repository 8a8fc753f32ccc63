// The layer panel on the right: the rows, the layer count, the layer buttons and the opacity.
#include <memory>

#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "canvas/UndoBehavior.h"
#include "screens/editor_build.h"

using namespace editorui;

// Builds the panel's frame and gives the layer manager the nodes it works with: the row parent,
// the highlight, the count label and its tween. The layer manager must already be set on the
// screen, as it is used without a check.
void EditorBuild::layerPanel() {
    auto* lm = screen->layerManager;
    eng::Node* right = rootNode->addChild("RightPanel");
    right->addComponent<eng::Panel>()->depth = kPanelDepth;
    screen->rightPanel_ = right;
    // Its own ground: over the canvas (narrow windows) its labels would be white on light grey.
    sprite(right, "Background", "panel", {kRightWidth, 626}, {0, 5, 0}, 0, theme::kPanel, true);
    label(right, "Title", "Editor/Layers", 20, {-kRightWidth / 2 + 16, 292, 0}, 1, eng::TextAlign::Left);
    eng::Node* rows = right->addChild("LayerList");
    rows->localPosition = {0, 274, 0};
    lm->layerPanel = rows;
    // A child of the row list, so its position is in the same coordinates as the rows.
    eng::Node* highlight = rows->addChild("SelectionHighlight");
    auto* bar = highlight->addComponent<eng::Widget>();
    bar->fill = true;
    bar->size = {5, DragDropItem::rowHeight - 8};
    bar->colour = theme::kBlue;
    highlight->setActive(false);
    lm->selectionHighlight = highlight;

    auto* count = label(right, "LayerCount", "", 15, {0, -200, 0}, 1);
    lm->maxLayersLabel = count;
    auto* pulse = count->node()->addComponent<eng::TweenScale>();
    pulse->from = {1, 1, 1};
    pulse->to = {1.3f, 1.3f, 1};
    pulse->duration = 0.18f;
    lm->maxLayersTween = pulse;
    // This also runs when the way back ends. The direction is then no longer positive, so the
    // pulse stops instead of starting another reset.
    pulse->onFinished.add([lm, pulse] {
        if (pulse->direction() > 0) lm->resetTween();  // a pulse: grow, then back
    });

    layerButtons(right);
    opacity(right);
    lm->onLayersChanged.add([s = screen] { s->refreshLayerControls(); });
}

// Makes the buttons from one table. Entries with a toggle also store their button and icon node in
// the screen, where refreshLayerControls can reach them; add and delete have no such state.
void EditorBuild::layerButtons(eng::Node* right) {
    auto* lm = screen->layerManager;
    struct LayerButton {
        const char* name;
        const char* icon;
        std::function<void()> act;
        EditorScreen::Toggle* toggle;
        const char* tooltip;
    };
    const LayerButton buttons[] = {
        {"AddLayer", "plus", [lm] { lm->createItem("layer"); }, nullptr, "Editor/LayerButton/Add"},
        {"DeleteLayer", "trash", [lm] { lm->showWarning(); }, nullptr, "Shortcut/DeleteLayer"},
        {"LockPixels", "lockPixels", [lm] { lm->lockUnlockLayer("lockPixels"); }, &screen->lockPixels_,
         "Editor/LayerButton/LockPixels"},
        {"LockLayer", "lockLayer", [lm] { lm->lockUnlockLayer("lockLayer"); }, &screen->lockLayer_,
         "Editor/LayerButton/LockLayer"},
        {"ShowLayer", "eye", [lm] { lm->showHideLayer(); }, &screen->eye_, "Editor/LayerButton/Show"},
        {"ShowMask", "mask", [lm] { lm->showHideMask(); }, &screen->mask_, "Editor/LayerButton/Mask"},
    };
    // The bound must match the table's length. Steps of 46 from -115 give -115, -69, -23, 23, 69
    // and 115, a centred row with gaps of 2 between buttons 44 wide.
    for (int i = 0; i < 6; ++i) {
        eng::Sprite* icon = nullptr;
        auto* b = button(right, buttons[i].name, {-115.f + 46.f * i, -238, 0}, {44, 44}, buttons[i].icon,
                         buttons[i].act, 2, &icon);
        if (buttons[i].toggle) *buttons[i].toggle = {b, icon ? icon->node() : nullptr};
        screen->tooltips_[b->node()] = buttons[i].tooltip;
        // Compared as std::string because comparing two const char* would compare addresses, not
        // text.
        if (std::string(buttons[i].name) == "DeleteLayer") lm->deleteAnimator = b->node();
    }
}

void EditorBuild::opacity(eng::Node* right) {
    auto* lm = screen->layerManager;
    auto* undo = screen->undo;
    label(right, "OpacityLabel", "Editor/Opacity", 14, {-kRightWidth / 2 + 14, -282, 0}, 1, eng::TextAlign::Left);
    auto* opacity = slider(right, "Opacity", {36, -282, 0}, 170, 1);
    // Set before the listener is added and without notifying, so building the slider neither
    // changes a layer nor stores an undo step.
    opacity->setValueSilently(1);
    screen->opacitySlider = opacity;
    // One undo step per opacity gesture, taken before its first change.
    auto gesture = std::make_shared<bool>(false);
    EditorScreen* s = screen;
    // Dragging from 1 through 0.9 to 0.6 stores undo once: the first change saves the texture
    // before changeLayerOpacity runs and sets the flag, the second finds it set, and the release
    // clears it. A locked layer stores nothing.
    opacity->onChange.add([lm, undo, gesture, s](float v) {
        const bool locked = lm->selectedLayer && lm->selectedLayer->lockedLayer;
        if (!*gesture && !locked) {
            *gesture = true;
            if (auto tex = lm->selectedTexture()) undo->storeUndo(*tex, lm->selectedLayer);
        }
        if (!lm->changeLayerOpacity(v)) s->refreshLayerControls();  // refused: the slider goes back
    });
    // Both callbacks share the flag through the shared_ptr, which keeps it alive after this method
    // returns. Without this reset, later gestures would store no undo step.
    opacity->onDragFinished.add([gesture] { *gesture = false; });
}

// Narrow windows: a button at each edge of the canvas brings its side panel back over the canvas
// and sends it away again (the layout shows them only then).
void EditorBuild::sidePanelToggles() {
    // One depth above the side panels, so the buttons stay reachable while a panel lies over the
    // canvas. Both are created at the origin and hidden; their nodes are kept in the screen for
    // placing and showing later.
    eng::Node* toggles = rootNode->addChild("SidePanelToggles");
    toggles->addComponent<eng::Panel>()->depth = kPanelDepth + 1;
    EditorScreen* s = screen;
    eng::Button* left = button(toggles, "ToolsToggle", {}, {48, 48}, "brush", [s] { s->toggleSidePanel(true); }, 2);
    eng::Button* right = button(toggles, "LayersToggle", {}, {48, 48}, "folder", [s] { s->toggleSidePanel(false); }, 2);
    screen->leftToggle_ = left->node();
    screen->rightToggle_ = right->node();
    screen->tooltips_[left->node()] = "Shortcut/ToolsPanel";
    screen->tooltips_[right->node()] = "Shortcut/LayersPanel";
    for (eng::Node* n : {screen->leftToggle_, screen->rightToggle_}) n->setActive(false);
}
