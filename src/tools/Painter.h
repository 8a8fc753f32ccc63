#pragma once
// The brush and eraser: stamps a dab made from the brush tip into the selected layer at the
// touch position and at regular steps between successive positions.
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/task.h"
#include "platform/texture.h"
#include "tools/PaintCore.h"
#include "tools/Tools.h"

namespace eng {
class Slider;
}
class NewLayerManager;
class PanelManager;
class UndoBehavior;
class BrushSize;

class Painter : public Tools {
public:
    eng::Node* reference = nullptr;               // the canvas view
    eng::Node* inverseTransformParent = nullptr;  // the canvas view's parent
    NewLayerManager* layerManager = nullptr;
    PanelManager* panelManager = nullptr;
    UndoBehavior* undo = nullptr;
    BrushSize* bs = nullptr;

    eng::Colour colorToPaint{1, 0, 0, 1};
    bool canPaint = false;
    bool canErase = false;
    bool pixelLocked = false;
    bool layerLocked = false;
    eng::Node* warningCantPaint = nullptr;
    eng::Node* brushCursor = nullptr;
    eng::Slider* brushSlider = nullptr;
    eng::Slider* eraserSlider = nullptr;
    eng::TexturePtr brushType;  // the tip: shape in alpha, white colour
    eng::TexturePtr toApply;
    int toApplyWidth = 0, toApplyHeight = 0;
    int layerWidth = 0, layerHeight = 0;
    std::vector<eng::Colour32> colors1;  // working copy of the layer
    std::vector<eng::Colour32> colors2;  // the dab
    eng::Vec3 lastPos{};

    void start() override;

    // Tool protocol; the painter's halves are "Brush" and "Eraser".
    void EnableTool(bool isEnabled) override { EnableTool("Brush", isEnabled); }
    virtual void EnableTool(const std::string& toolName, bool isEnabled);
    void DisableTool() override;
    void DisableForOtherTools(const std::string& toolName) override;

    void Listener_OnDragStart(eng::Node* go);
    void Listener_OnDrag(eng::Node* go, eng::Vec2 delta);
    void Listener_OnPress(eng::Node* go);

    void PaintTo(eng::Vec3 start, eng::Vec3 end, const eng::TexturePtr& tex, const eng::Colour& color);
    void Paint3(eng::Vec3 pos, const eng::TexturePtr& tex, const eng::Colour& color);
    void UpdateTexture(const eng::TexturePtr& tex);
    void setColor(const eng::Colour& color) { colorToPaint = color; }

    // The last touch in the canvas view's parent space, divided by the view's scale: the form
    // DappleTool::convertedPos maps exactly under pan, zoom and rotation.
    eng::Vec3 touchPosition() const;
    // Whether the current stroke has a dab (a dab size that rounds to 0 paints nothing).
    bool strokeReady() const { return strokeReady_; }
    int lastStampCount() const { return lastStampCount_; }

private:
    bool prepareStroke();
    void showLockWarning();
    eng::Task hideWarningLater();
    bool erasing() const { return canErase && !canPaint; }

    bool strokeReady_ = false;
    int lastStampCount_ = 0;
    eng::TaskHandle warningTask_{};
};
