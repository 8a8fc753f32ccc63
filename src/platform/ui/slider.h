#pragma once
// Sliders: a value 0..1 set by pressing or dragging along the track, shown by a foreground
// widget that grows with the value and a thumb that moves along the track.
#include "camera.h"
#include "platform/event.h"
#include "widget.h"

namespace eng {

class Slider : public Component, public PointerHandler {
public:
    enum class Direction { Horizontal, Vertical };

    Widget* foregroundWidget = nullptr;  // grows along the track; give it a left (bottom) pivot
    float foregroundLength = 0;          // its full length; 0: its size when first shown
    Node* thumb = nullptr;               // moved along the track
    Direction direction = Direction::Horizontal;
    int numberOfSteps = 0;               // > 1 snaps the value to that many positions
    // The track in the node's local space; empty (w or h 0): the collider's, else the widget's rect.
    Rect track{};

    Event<float> onChange;
    Event<> onDragFinished;  // the pointer let go after setting the value

    float value() const { return value_; }
    // Clamps, snaps to the steps, updates the looks and fires onChange when the value changes.
    void setValue(float v);
    // The same without onChange.
    void setValueSilently(float v);
    // Value for a world point projected on the track.
    float valueAt(Vec2 world) const;
    Rect trackRect() const;
    // Puts the foreground and thumb where the value says.
    void updateVisuals();

    void start() override;
    void handlePress(bool pressed) override;
    void handleDrag(Vec2 delta) override;
    float dragThresholdPixels() const override { return 0; }

private:
    float snap(float v) const;
    void setFromPointer();
    float value_ = 0;
};

}  // namespace eng
