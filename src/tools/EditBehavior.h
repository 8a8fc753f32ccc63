#pragma once
// Content edit: without an edit the gestures pan, pinch and turn the view; Edit lifts the selected
// layer's content into a half-transparent copy over the canvas, the same gestures move, scale and
// turn the copy, and Accept writes it back into the layer as one undo step.
#include <memory>

#include "platform/math.h"
#include "platform/texture.h"
#include "tools/CanvasTool.h"
#include "tools/ToolGestures.h"

namespace eng {
class TextureView;
class Label;
class GestureHost;
class Gesture;
}  // namespace eng

class EditBehavior : public CanvasTool {
public:
    eng::TextureView* copiedLayerToEdit = nullptr;  // a sibling of the canvas view
    eng::Node* editBackground = nullptr;
    eng::Node* editPanel = nullptr;   // the Edit/Accept button's panel, shown while the tool is on
    eng::Label* buttonText = nullptr; // the button's caption
    eng::GestureHost* gestures = nullptr;
    eng::Node* canvasObject = nullptr;
    eng::TexturePtr texToEdit;
    bool isEditing = false;
    bool canEdit = false;
    bool created = false;
    float maxZoom = 4;
    float zoomFactor = 1;
    eng::Vec3 startPlanePos{}, startPlaneScale{1, 1, 1};

    void start() override;
    void onDestroy() override;
    void EnableTool(bool isEnabled) override;
    void DisableForOtherTools(const std::string& toolName) override;
    void resetView() override;
    void editContentCheck();

    // Gesture effects, also callable directly: screen pixels, scale ratio, degrees.
    void panBy(eng::Vec2 screenDelta);
    void scaleBy(float m);
    void rotateBy(float degrees);
    // Writes the copy back into the layer; false when the copy was not moved (nothing written).
    bool setEdit();

private:
    void createForGesture();
    void registerGestures(bool on) { gestures_.registerOn(gestures, on); }
    void endEdit();
    ToolGestures gestures_;
};
