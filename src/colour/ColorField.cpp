/*
 * Translates between colours and places on a picture of hues. A press or drag is turned into field
 * coordinates, moves the marker, reads the pixel there and passes the colour to ColorField, which
 * reports it through onValueChange. A colour set from code goes the other way, through markerFor.
 * The painted picture and markerFor use the same row and column constants and must change
 * together.
 */
#include "colour/ColorField.h"

#include <cmath>

#include "platform/colour_convert.h"
#include "platform/debug.h"
#include "platform/runtime.h"
#include "platform/ui/camera.h"

namespace {
constexpr float kHalfW = NewColorPicker::kWidth / 2, kHalfH = NewColorPicker::kHeight / 2;
constexpr int kPicW = 317, kPicH = 206;
constexpr float kMiddleRow = 102;  // rows 0..102: black to the pure hue; above: the hue to white
}  // namespace

void ColorField::select(const eng::Colour& c) {
    if (thumb) thumb->localPosition = markerFor(c);
    selectAtMarker(c);
}

void ColorField::selectAtMarker(const eng::Colour& c) {
    value = c;
    onValueChange.invoke(c);
}

eng::Vec2 ColorField::markerFor(const eng::Colour& c) {
    // Pure green has hue 1/3, so x is 316 / 3 = 105.3 and y is row 102; less half the field that
    // is about (-52.7, -0.5).
    const eng::Hsv h = eng::rgbToHsv(c);
    const float x = h.h * (kPicW - 1);
    // Below full brightness the row depends on brightness alone, as the picture has no pixel that
    // is both dark and pale. Half brightness lands on row 51 whatever the saturation.
    const float y = h.v < 1.f ? h.v * kMiddleRow : kMiddleRow + (1.f - h.s) * (kPicH - 1 - kMiddleRow);
    return {std::clamp(x - kHalfW, -kHalfW, kHalfW), std::clamp(y - kHalfH, -kHalfH, kHalfH)};
}

eng::TexturePtr NewColorPicker::makePicture() {
    std::vector<eng::Colour32> px(static_cast<size_t>(kPicW) * kPicH);
    for (int y = 0; y < kPicH; ++y) {
        float s = 1, v = 1;
        // Row 0 has v = 0, row 102 has v = 1 and s = 1, and row 205 reaches s = 0, which is white
        // for every hue.
        if (y <= kMiddleRow)
            v = y / kMiddleRow;
        else
            s = 1.f - (y - kMiddleRow) / (kPicH - 1 - kMiddleRow);
        for (int x = 0; x < kPicW; ++x)
            px[static_cast<size_t>(y) * kPicW + x] = eng::hsvToRgb(x / float(kPicW - 1), s, v).to32();
    }
    auto t = eng::Texture::create(kPicW, kPicH, std::move(px));
    t->apply();
    return t;
}

eng::Vec2 NewColorPicker::samplePoint(eng::Vec2 p) {
    const eng::Vec2 s = p + eng::Vec2{kHalfW, kHalfH};
    return {std::clamp(s.x, 0.f, kWidth), std::clamp(s.y, 0.f, kHeight)};
}

eng::Vec2 NewColorPicker::markerPoint(eng::Vec2 p) {
    // The marker stops short of the sample point: a touch at y = 110 samples row 205 but puts the
    // marker at 100.
    return {std::clamp(p.x, -kHalfW, kHalfW), std::clamp(p.y, -100.f, 100.f)};
}

void NewColorPicker::touchLocal(eng::Vec2 p) {
    const eng::Vec2 s = samplePoint(p);
    eng::Debug::Log("colour field sample " + std::to_string(s.x) + ", " + std::to_string(s.y));
    if (thumb) thumb->localPosition = markerPoint(p);
    if (!tex) return;
    // Truncation picks the pixel, and the limit keeps the index inside a texture smaller than the
    // field.
    const int x = std::min(static_cast<int>(s.x), tex->width() - 1);
    const int y = std::min(static_cast<int>(s.y), tex->height() - 1);
    value = tex->getPixel32(x, y).toColour();
    // select would move the marker to markerFor's place, away from the finger, so the marker is
    // left alone.
    if (field) field->selectAtMarker(value);
}

void NewColorPicker::touchAtLastPosition() {
    auto* cam = eng::UICamera::get(runtime());
    eng::Node* frame = reference ? reference : node();
    if (!cam) return;
    touchLocal(frame->inverseTransformPoint(cam->screenToWorld(cam->lastTouchPosition)));
}

void NewColorPicker::onEnable() {
    // The flag stops a repeated enable from subscribing twice; onDisable removes the handlers by
    // the same names.
    if (!listener || subscribed_) return;
    subscribed_ = true;
    listener->onPress.add(this, "field.press", [this](bool down) {
        if (down) touchAtLastPosition();
    });
    listener->onDrag.add(this, "field.drag", [this](eng::Vec2) { touchAtLastPosition(); });
    listener->onDragEnd.add(this, "field.end", [] { eng::Debug::Log("Drag Ended"); });
}

void NewColorPicker::onDisable() {
    if (!listener || !subscribed_) return;
    subscribed_ = false;
    listener->onPress.remove(this, "field.press");
    listener->onDrag.remove(this, "field.drag");
    listener->onDragEnd.remove(this, "field.end");
}
