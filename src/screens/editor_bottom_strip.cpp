// The bottom strip: the colour button and the brush size on the left, the view tools on the right.
#include "canvas/NewLayerManager.h"
#include "screens/editor_build.h"
#include "tools/BrushSize.h"
#include "tools/Painter.h"
#include "tools/ToolManager.h"

using namespace editorui;

// Builds the editor's bottom strip and connects its controls to the brush, the painter and the
// tool manager. A panel with a left and a right node is made first, then brush(), colours() and
// viewTools() fill them, using the component pointers that components() must already have put in
// screen. What they store is read again later: drawingTools() copies the size slider out of
// BrushSize and the reset panel out of ToolManager, so the strip has to be built before it.
void EditorBuild::bottomStrip() {
    eng::Node* bottom = rootNode->addChild("BottomStrip");
    bottom->addComponent<eng::Panel>()->depth = kPanelDepth;
    screen->bottomStrip_ = bottom;
    eng::Node* bLeft = bottom->addChild("Left");
    eng::Node* bRight = bottom->addChild("Right");
    brush(bLeft);
    colours(bLeft);
    viewTools(bRight);
}

void EditorBuild::brush(eng::Node* strip) {
    auto* bs = screen->brushSize;
    auto* painter = screen->painter;
    auto* sizePreview = sprite(strip, "SizePreview", "circle", {35, 35}, {610, 0, 0}, 2, rgb(255, 0, 0));
    label(strip, "SizeLabel", "Editor/Size", 14, {378, 0, 0}, 1, eng::TextAlign::Left);
    auto* size = slider(strip, "BrushSizeSlider", {490, 0, 0}, 140, 1);
    bs->cursor = sizePreview;
    // One slider stands in for the brush, line and eraser sliders, so they share one position.
    bs->brushSlider = size;
    bs->lineSlider = size;
    painter->brushSlider = size;
    painter->eraserSlider = size;
    // Turns the stored size into a slider position before the listener is attached, so building
    // the strip does not change the brush size.
    size->setValueSilently(BrushSize::valueForSize(bs->brushSize));
    size->onChange.add([bs, size](float v) { bs->changeBrushSize(v, size); });
    screen->sizeSlider = size;
}

// The tool list: view tools, their highlight and the view reset.
void EditorBuild::viewTools(eng::Node* strip) {
    auto* tm = screen->toolManager;
    eng::Node* list = strip->addChild("ToolList");
    list->localPosition = {kToolListX, 0, 0};
    auto* listPanel = list->addComponent<eng::Panel>();
    listPanel->clipRect = eng::Rect{-140, -kBottomHeight / 2, 340, kBottomHeight};
    eng::Node* selectorFrame = list->addChild("SelectorFrame");
    selectorFrame->localPosition = {-35, -225, 0};
    eng::Node* selector =
        sprite(selectorFrame, "ToolSelector", "frame", {64, 64}, {35, 306, 0}, 4, theme::kGreen, true)->node();
    tm->toolSelector = selector;
    tm->toolText = label(list, "ToolText", "", 13, {124, 0, 0}, 2, eng::TextAlign::Left);
    // Between the reset button and the list's clip: a long name wraps and shrinks there instead of
    // running under the clip.
    tm->toolText->overflow = eng::LabelOverflow::Shrink;
    // The clip ends at -140 + 340 = 200 and the label starts at 124, which with 4 to spare leaves
    // 72 of width; the height is 76 - 8 = 68.
    tm->toolText->size = {listPanel->clipRect->x + listPanel->clipRect->w - 124 - 4, kBottomHeight - 8};
    const char* viewToolNames[] = {"Move", "Rotate", "Zoom"};
    const char* viewIcons[] = {"move", "rotate", "zoom"};
    for (int i = 0; i < 3; ++i) {
        const std::string name = viewToolNames[i];
        const eng::Vec3 at{-100.f + 62.f * i, 0, 0};
        eng::Button* b = nullptr;
        b = button(list, name, at, {52, 52}, viewIcons[i], nullptr);
        // Added after button() returns because the handler needs the button itself; name and
        // position are captured by value since they end with each pass.
        b->onClick.add([tm, name, b, at] { tm->newSelectTool(name, b, at); });
        tm->toolButtonList.push_back(b);
        tm->toolInfoList.push_back({name, nullptr, nullptr, false});
        if (const ToolEntry* t = ToolManager::toolEntry(name)) screen->tooltips_[b->node()] = t->term;
    }
    eng::Node* resetPanel = list->addChild("ResetPanel");
    resetPanel->localPosition = {86, 0, 0};
    button(resetPanel, "ResetButton", {}, {52, 52}, "reset", [tm] { tm->reset(); });
    resetPanel->setActive(false);
    tm->resetPanel = resetPanel;
}
