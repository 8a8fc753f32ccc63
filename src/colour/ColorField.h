#pragma once
// The colour field: a picture of every hue (left to right) from black (bottom) through the pure
// hue (middle) to white (top), a marker, and a colour value. `NewColorPicker` turns taps and drags
// on it into the colour of the picture under the marker.
#include "platform/event.h"
#include "platform/math.h"
#include "platform/node.h"
#include "platform/texture.h"

namespace eng {
class EventListener;
}

// The colour field control: holds a colour and shows where it lies on the field.
class ColorField : public eng::Component {
public:
    eng::Colour value{1, 0, 0, 1};
    eng::Node* thumb = nullptr;
    eng::Event<const eng::Colour&> onValueChange;

    // Takes a colour, puts the marker on it and reports the change.
    void select(const eng::Colour& c);
    // The same, the marker staying where it is (the touch already placed it).
    void selectAtMarker(const eng::Colour& c);

    // Where a colour lies on the field, centre at 0 (UI units, x -158..158, y -102.5..102.5).
    static eng::Vec2 markerFor(const eng::Colour& c);
};

class NewColorPicker : public eng::Component {
public:
    static constexpr float kWidth = 316, kHeight = 205;

    eng::EventListener* listener = nullptr;  // touches of the field
    eng::Node* reference = nullptr;          // the field's frame, centre at 0
    eng::Node* thumb = nullptr;
    eng::Colour value{1, 0, 0, 1};
    eng::TexturePtr tex;
    ColorField* field = nullptr;  // receives the sampled colour

    // The field's picture. One pixel wider and taller than the field so that the far edges
    // (x 316, y 205) sample a real pixel.
    static eng::TexturePtr makePicture();
    // Sample point for a touch at p (field frame, centre 0): p + (158, 102.5), clamped to the field.
    static eng::Vec2 samplePoint(eng::Vec2 p);
    // Marker position for a touch at p: x clamped to -158..158, y to -100..100.
    static eng::Vec2 markerPoint(eng::Vec2 p);

    // A touch at p in the field's frame: moves the marker, samples, hands the colour to the field.
    void touchLocal(eng::Vec2 p);

    void onEnable() override;
    void onDisable() override;

private:
    void touchAtLastPosition();
    bool subscribed_ = false;
};
