/*
 * Turns a pointer position into a value from 0 to 1 along a track, and places the foreground and
 * thumb from that value. Press and drag both go through setFromPointer to valueAt and setValue.
 */
#include "slider.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime.h"

namespace eng {

Rect Slider::trackRect() const {
    if (track.w > 0 && track.h > 0) return track;
    if (auto* col = getComponent<BoxCollider>()) {
        const Rect r = col->localRect();
        if (r.w > 0 && r.h > 0) return r;
    }
    if (auto* w = getComponent<Widget>()) return w->localRect();
    return {};
}

float Slider::snap(float v) const {
    if (!(v > 0)) v = 0;  // NaN too
    if (v > 1) v = 1;
    if (numberOfSteps > 1) {
        const float n = static_cast<float>(numberOfSteps - 1);
        // Five steps give n = 4: 0.6 becomes 2.4, rounds to 2 and yields 0.5.
        v = std::nearbyint(v * n) / n;
    }
    return v;
}

float Slider::valueAt(Vec2 world) const {
    const Vec2 local = node()->inverseTransformPoint(world);
    const Rect r = trackRect();
    float v = 0;
    if (direction == Direction::Horizontal) v = r.w > 0 ? (local.x - r.x) / r.w : 0;
    else v = r.h > 0 ? (local.y - r.y) / r.h : 0;
    return snap(v);
}

void Slider::setValue(float v) {
    v = snap(v);
    // Compared after snapping, so a drag within one step fires nothing. onChange comes last, when
    // value and looks already agree.
    const bool changed = v != value_;
    value_ = v;
    updateVisuals();
    if (changed) onChange.invoke(value_);
}

void Slider::setValueSilently(float v) {
    value_ = snap(v);
    updateVisuals();
}

void Slider::updateVisuals() {
    const bool horizontal = direction == Direction::Horizontal;
    if (foregroundWidget) {
        // The full length has to be taken before the next line shrinks the widget, or later calls
        // would scale an already scaled size.
        if (foregroundLength <= 0) foregroundLength = horizontal ? foregroundWidget->size.x : foregroundWidget->size.y;
        (horizontal ? foregroundWidget->size.x : foregroundWidget->size.y) = foregroundLength * value_;
    }
    if (thumb && node()) {
        const Rect r = trackRect();
        // Going through world space lets the thumb have any parent; its position across the track
        // and its z are kept.
        Vec2 local = node()->inverseTransformPoint(thumb->position().xy());
        if (horizontal) local.x = r.x + r.w * value_;
        else local.y = r.y + r.h * value_;
        const Vec2 world = node()->transformPoint(local);
        thumb->setPosition({world.x, world.y, thumb->position().z});
    }
}

void Slider::start() { updateVisuals(); }

void Slider::setFromPointer() {
    if (auto* cam = UICamera::get(runtime())) setValue(valueAt(cam->lastWorldPosition.xy()));
}

void Slider::handlePress(bool pressed) {
    if (pressed) setFromPointer();
    else onDragFinished.invoke();
}

// The pointer's absolute position is used, not the delta, so the thumb does not drift after
// running past an end.
void Slider::handleDrag(Vec2) { setFromPointer(); }

}  // namespace eng
