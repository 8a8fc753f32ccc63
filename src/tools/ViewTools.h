#pragma once
// View navigation: Move pans the view (or shifts the selected layer's content), Rotate turns it,
// Zoom scales it by wheel, slider and pinch (or scales the selected layer's content and writes it
// back). The view is the canvas view node: its local position is the pan, its local scale the
// zoom and its local rotation the view rotation.
#include <vector>

#include "platform/math.h"
#include "platform/texture.h"
#include "tools/CanvasTool.h"

namespace eng {
class Slider;
class Button;
class TextureView;
}  // namespace eng

class Move : public CanvasTool {
public:
    eng::Node* planeSprite = nullptr;
    eng::Node* moveContentPanel = nullptr;
    eng::Node* resetPanel = nullptr;
    eng::Node* moveContentButton = nullptr;  // its child "Check" shows the content switch
    bool canMove = false;
    bool moveContent = false;
    std::vector<eng::Colour32> layerColorArray;  // the content snapshot the shift starts from
    static constexpr eng::Colour32 resetColor{255, 255, 255, 0};

    void EnableTool(bool isEnabled) override;
    void DisableTool() override;
    void DisableForOtherTools(const std::string& toolName) override;
    void moveContentCheck();

    // A pan by a drag event's movement (screen pixels): 1.5 pixels per view unit, within the bounds.
    void pan(eng::Vec2 delta);
    // A pan that follows the pointer exactly (Space + drag, middle drag, two-finger pan).
    void panByScreen(eng::Vec2 delta);
    // Clamps the view's position to the current zoom.
    void refreshPos();
    // Shifts the bound layer's content by whole pixels; false (nothing changed) when coloured
    // pixels would leave the layer.
    bool shiftContent(int ox, int oy);

private:
    void clampToDragBounds();
    void onDrag(eng::Vec2 delta);
    void onDragStart();
    void onDragEnd();
    bool shiftStarted_ = false;
};

class Rotate : public CanvasTool {
public:
    eng::Node* planeSprite = nullptr;
    eng::Node* resetPanel = nullptr;
    bool canRotate = false;
    float degreesPerPixel = 0.5f;  // of vertical drag

    void EnableTool(bool isEnabled) override;
    void DisableTool() override;
    void DisableForOtherTools(const std::string& toolName) override;
    void turn(float degrees);
};

class Zoom : public CanvasTool {
public:
    eng::Node* planeSprite = nullptr;
    Move* move = nullptr;  // its refreshPos follows every zoom change
    eng::Node* resetPanel = nullptr;
    eng::Slider* zoomSlider = nullptr;
    eng::Node* zoomButton = nullptr;  // the content switch, child "Check"
    eng::Slider* zoomSliderEditMode = nullptr;
    eng::TextureView* test = nullptr;  // the content preview
    float sensitivity = 0.2f, min = 1, max = 4;
    bool canZoom = false;
    bool zoomContent = false;
    bool editMode = false;

    void EnableTool(bool isEnabled) override;
    void DisableTool() override;
    void DisableForOtherTools(const std::string& toolName) override;
    void resetView() override;
    void moveContentCheck();

    void zoomFnc(float scrollDelta);
    // A wheel zoom that keeps the point under the cursor (screen pixels) where it is.
    void zoomAt(float scrollDelta, eng::Vec2 screenPoint);
    void zoomFncSlider(float value);
    void pinch(float multiplier);
    // Content scale: the preview's scale from the content slider, and the write-back.
    void setContentScale(float value);
    void setScale(float m);

private:
    void applyScale(float s);
    void hideContent();
};
