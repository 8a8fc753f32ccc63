#pragma once
// The line tool: a drag from one canvas point to another paints a soft-edged straight line in the
// current colour; a preview bar with end caps follows the pointer. Shift keeps it horizontal or
// vertical.
#include <optional>

#include "tools/CanvasTool.h"

namespace eng {
class Widget;
class Slider;
}  // namespace eng
class BrushSize;

class DrawLine : public CanvasTool {
public:
    BrushSize* bs = nullptr;
    eng::Slider* brushSlider = nullptr;
    eng::Widget* newLinePreview = nullptr;  // the bar
    eng::Widget* top = nullptr;             // end caps
    eng::Widget* bot = nullptr;

    bool canDrawLine = false;
    bool isCreatingLine = false;
    bool shifted = false;
    float lineHardness = 0;
    eng::Vec2 firstClick{}, secondClick{};

    void start() override;
    void onDestroy() override;
    void EnableTool(bool isEnabled) override;
    void DisableTool() override;
    void DisableForOtherTools(const std::string& toolName) override;

    void Listener_OnPointer(bool pressed);
    void Listener_OnDragStart();
    void Listener_OnDrag();
    void Listener_OnDragEnd();
    void setPreviewColor(const eng::Colour& c);

    // Where the line being drawn ends for a pointer at `to` (the Shift constraint applied).
    eng::Vec2 endFor(eng::Vec2 to) const;

private:
    void cancel();
    void placePreview(eng::Vec2 fromPixel, eng::Vec2 toPixel);
    void hidePreview();
    std::optional<eng::Vec2> press_;
};
