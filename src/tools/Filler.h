#pragma once
// The fill tool: a tap recolours the whole selected layer, deciding by the tapped pixel (behind
// the paint on a transparent pixel, the paint itself on an opaque one, nothing on half paint).
#include "tools/CanvasTool.h"

class Filler : public CanvasTool {
public:
    bool canFill = false;

    void EnableTool(bool isEnabled) override;
    void DisableTool() override;
    void DisableForOtherTools(const std::string& currentTool) override;

    void Listener_OnPress();
    // Fills the selected layer from pixel (x, y); false when nothing was done.
    bool fill(int x, int y);
};
