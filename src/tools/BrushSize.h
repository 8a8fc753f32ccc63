#pragma once
// The one brush size shared by the brush, the eraser and the line: the sliders, the size
// preview and the cursor that follows the pointer over the canvas.
#include "platform/node.h"
#include "platform/task.h"

namespace eng {
class Slider;
class Widget;
class UIRoot;
}  // namespace eng
class ToolManager;

class BrushSize : public eng::Component {
public:
    static constexpr int min = 4, max = 70;
    int brushSize = 35;

    eng::Widget* cursor = nullptr;     // size preview beside the slider
    eng::Widget* line = nullptr;       // line-width preview
    eng::Widget* cursorWeb = nullptr;  // the on-canvas cursor (a child of the UI root)
    eng::Slider* brushSlider = nullptr;
    eng::Slider* lineSlider = nullptr;
    eng::Node* newLinePreview = nullptr;
    eng::Node* top = nullptr;
    eng::Node* bot = nullptr;
    ToolManager* toolManager = nullptr;
    eng::UIRoot* root = nullptr;
    float height = 768;  // the root's fixed layout height
    float width = 0;     // camera aspect x height
    // UI units of the on-canvas cursor per unit of brush size: the screen sets it so the ring
    // shows the dab's real outline (tip size and the view's scale); 1 shows the size itself.
    float cursorScale = 1;

    void start() override;
    void update() override;

    void changeBrushSize(float value, eng::Slider* slider);
    void updateSliderValue(eng::Slider* slider);
    eng::Task updateValue(eng::Slider* slider);
    void ActivateCursor();
    void DesactivateCursor();
    void updateBrushSize();
    void resetCursorMove();
    bool cursorShown() const;

    // clamp(round(value x 70, halves to even), 4, 70).
    static int sizeForValue(float value);
    static float valueForSize(int size) { return static_cast<float>(size) / max; }

private:
    void setPreviewWidths();
};
