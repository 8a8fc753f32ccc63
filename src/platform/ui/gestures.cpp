/*
 * Recognises gestures in a stream of input events and reports them through callbacks.
 * GestureHost::feed sorts pointers into touches, view pans and twists; captured touches go through
 * dispatch to the registered gestures' onInput, and update then runs time-outs and settles waiting
 * taps. Wheel steps with Ctrl or Shift and twist drags skip recognition and pass through synthetic
 * as a complete begin, execute and end. Gestures affect one another through their host: a tap
 * compares the end counts of those it waits on, and a continuous gesture asks mayBegin before it
 * starts. GestureDriver supplies time as well as input, since a waiting tap may be decided by the
 * clock.
 */
#include "platform/ui/gestures.h"

#include <algorithm>
#include <cmath>

#include "platform/node.h"
#include "platform/runtime.h"
#include "platform/ui/camera.h"

namespace eng {

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Brings an angle into (-pi, pi]. A line turning from 170 to -170 degrees gives a raw difference
// of -340, which becomes the real turn of +20.
float wrapAngle(float a) {
    while (a > kPi) a -= 2 * kPi;
    while (a <= -kPi) a += 2 * kPi;
    return a;
}

Vec2 centroid(const std::vector<Gesture::Touch>& t) {
    Vec2 c{};
    for (const auto& x : t) c += x.pos;
    return t.empty() ? c : c / static_cast<float>(t.size());
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------

void Gesture::allowSimultaneous(const std::shared_ptr<Gesture>& other) {
    if (!other) return;
    // Both sets are filled because mayBegin looks only in the set of the gesture that wants to
    // start. The raw pointers serve as keys for comparison.
    simultaneous_.insert(other.get());
    other->simultaneous_.insert(this);
}

// endCount_ is not cleared: dependents compare it with an earlier reading, so it may only grow.
void Gesture::reset() {
    state_ = GestureState::Possible;
    delta = {};
    scaleMultiplier = 1;
    rotationRadians = 0;
}

void Gesture::fire(GestureState s) {
    state_ = s;
    if (s == GestureState::Ended) ++endCount_;
    if (updated) updated(*this);
}

std::uint64_t Gesture::depsEndCount() const {
    std::uint64_t n = 0;
    for (const auto& d : failureDeps_) n += d->endCount();
    return n;
}

// A dependency that is unregistered or belongs to another host is ignored, as this host does not
// feed it.
bool Gesture::depsUndecided() const {
    return std::any_of(failureDeps_.begin(), failureDeps_.end(),
                       [&](const auto& d) { return d->host_ && d->host_ == host_ && d->undecided(); });
}

// ---------------------------------------------------------------------------------------------

void TapGesture::reset() {
    Gesture::reset();
    taps_ = 0;
    down_ = pending_ = false;
}

// Counts completed taps in taps_. Where a single tap requires the failure of a double tap, the
// first lift makes the single pending; a second press in that time fails it, and the second lift
// ends the double. Without a second press the double times out in onTime and the single then ends.
void TapGesture::onInput(const Frame& f) {
    const Touch& t = *f.changed;
    if (state_ == GestureState::Failed) {
        // A sequence with too many taps stays failed until a quiet interval; any other failure
        // ends when the touch lifts.
        if (f.kind == InputType::PointerDown && f.touches->size() == 1 &&
            (!untilQuiet_ || f.now - upTime_ > tapInterval))
            reset();
        else {
            if (f.kind == InputType::PointerUp) {
                upTime_ = f.now;
                down_ = false;
            }
            return;
        }
    }
    auto fail = [&](bool untilQuiet = false) {
        reset();
        state_ = GestureState::Failed;
        untilQuiet_ = untilQuiet;
        upTime_ = f.now;
    };
    switch (f.kind) {
    case InputType::PointerDown:
        if (pending_) return fail(true);  // more taps than wanted
        if (f.touches->size() > 1) return fail();
        // A late or distant press does not fail the gesture; it becomes the first tap of a new
        // sequence. Distance is measured from the first tap of the sequence, so slow drift over
        // several taps still adds up.
        if (taps_ > 0 && (f.now - upTime_ > tapInterval || Vec2::distance(t.pos, firstPos_) > maxDistanceBetweenTaps))
            reset();
        if (taps_ == 0) firstPos_ = t.pos;
        down_ = true;
        downPos_ = t.pos;
        downTime_ = f.now;
        break;
    case InputType::PointerMove:
        if (down_ && Vec2::distance(t.pos, downPos_) > maxMovement) fail();
        break;
    case InputType::PointerUp:
        if (!down_) return;
        down_ = false;
        if (f.now - downTime_ > maxTapSeconds) return fail();
        ++taps_;
        upTime_ = f.now;
        focus = downPos_;
        touchCount = 1;
        if (taps_ >= numberOfTapsRequired) {
            pending_ = true;
            // The count is read at this moment so that only a dependency ending from here on
            // cancels the tap; ends from earlier touches do not matter.
            depEndsAtPending_ = depsEndCount();
            tryFinish();
        }
        break;
    default:
        break;
    }
}

void TapGesture::tryFinish() {
    if (!pending_) return;
    if (depsEndCount() != depEndsAtPending_) {
        // What this gesture waited on happened instead.
        reset();
        state_ = GestureState::Failed;
        untilQuiet_ = false;
        return;
    }
    if (depsUndecided()) return;
    const Vec2 at = focus;
    reset();
    focus = at;
    fire(GestureState::Ended);
    state_ = GestureState::Possible;
}

void TapGesture::onTime(double now) {
    if (state_ == GestureState::Failed) {
        if (!down_ && now - upTime_ > tapInterval) reset();
        return;
    }
    if (down_ && now - downTime_ > maxTapSeconds) {
        reset();
        state_ = GestureState::Failed;
        untilQuiet_ = false;
        upTime_ = now;
        down_ = true;  // the long press is still down; the sequence ends when it lifts
        return;
    }
    // A pending tap is excluded: it has all its taps and waits on other gestures, not on further
    // presses. A sequence still short of taps fails here, which is what releases taps waiting on
    // it.
    if (!pending_ && taps_ > 0 && !down_ && now - upTime_ > tapInterval) {
        reset();
        state_ = GestureState::Failed;
        upTime_ = now - tapInterval - 1;  // time-out: the next press starts afresh
    }
}

// ---------------------------------------------------------------------------------------------

void ContinuousGesture::reset() {
    Gesture::reset();
    tracking_ = false;
}

// A change of touch count inside the allowed range keeps the gesture running; leaving the range
// ends it and discards what was accumulated. If the threshold is crossed but mayBegin refuses, the
// measured movement is kept and a later move can still start the gesture.
void ContinuousGesture::onInput(const Frame& f) {
    const auto& t = *f.touches;
    const int n = static_cast<int>(t.size());
    const bool inRange = n >= minimumNumberOfTouches && n <= maximumNumberOfTouches;
    touchCount = n;
    if (!inRange) {
        if (executing()) {
            // Ended still carries the delta, scale or rotation of the last update, so a handler
            // that applies them here too would apply them twice; touchCount already holds the new
            // number.
            fire(GestureState::Ended);
        }
        reset();
        return;
    }
    if (f.kind != InputType::PointerMove) return;
    focus = centroid(t);
    const bool crossed = measure(t);
    if (executing()) {
        fire(GestureState::Executing);
    } else if (crossed && host_ && host_->mayBegin(*this)) {
        fire(GestureState::Began);
        fire(GestureState::Executing);  // carries the movement that crossed the threshold
    }
}

void PanGesture::reset() {
    ContinuousGesture::reset();
    pending_ = {};
}

bool PanGesture::measure(const std::vector<Touch>& t) {
    Vec2 d{};
    for (const auto& x : t) d += x.pos - x.prev;
    // With two fingers down and one of them moving 6 pixels, the centre moves 3. The division
    // needs at least one touch, which the default minimum of 1 provides.
    d = d / static_cast<float>(t.size());
    if (executing()) {
        delta = d;
        return true;
    }
    pending_ += d;
    // Until the pan begins, delta holds the whole sum: steps of 1.5 and 1 pixels along one line
    // cross the threshold of 2, and the first update reports 2.5.
    delta = pending_;
    return pending_.length() > threshold;
}

void ScaleGesture::reset() {
    ContinuousGesture::reset();
    accumulated_ = 0;
    pendingRatio_ = 1;
}

bool ScaleGesture::measure(const std::vector<Touch>& t) {
    const float before = Vec2::distance(t[0].prev, t[1].prev), now = Vec2::distance(t[0].pos, t[1].pos);
    const float ratio = before > 1e-3f && now > 1e-3f ? now / before : 1.f;
    if (executing()) {
        scaleMultiplier = ratio;
        return true;
    }
    accumulated_ += now - before;
    // The product of the step ratios is the overall ratio: 100 to 103 to 105 pixels gives 1.05,
    // and the 5 pixels of change cross the threshold of 4.
    pendingRatio_ *= ratio;
    scaleMultiplier = pendingRatio_;
    return std::fabs(accumulated_) > threshold;
}

void RotateGesture::reset() {
    ContinuousGesture::reset();
    accumulated_ = 0;
}

bool RotateGesture::measure(const std::vector<Touch>& t) {
    const Vec2 a = t[1].prev - t[0].prev, b = t[1].pos - t[0].pos;
    float d = 0;
    if (a.length() > 1e-3f && b.length() > 1e-3f) d = wrapAngle(std::atan2(b.y, b.x) - std::atan2(a.y, a.x));
    if (executing()) {
        rotationRadians = d;
        return true;
    }
    accumulated_ += d;
    rotationRadians = accumulated_;
    return std::fabs(accumulated_) > thresholdRadians;
}

// ---------------------------------------------------------------------------------------------

void SwipeGesture::reset() {
    Gesture::reset();
    down_ = false;
}

void SwipeGesture::onInput(const Frame& f) {
    const Touch& t = *f.changed;
    if (f.kind == InputType::PointerDown && f.touches->size() == 1) {
        down_ = true;
        start_ = t.pos;
        startTime_ = f.now;
        return;
    }
    if (f.kind != InputType::PointerUp || !down_ || !f.touches->empty()) return;
    down_ = false;
    const Vec2 d = t.pos - start_;
    // The floor of one millisecond avoids a division by zero when press and lift have the same
    // time.
    const double dt = std::max(f.now - startTime_, 1e-3);
    const float dist = d.length();
    if (dist < minimumDistance || dist / dt < minimumSpeed) return;
    const float ax = std::fabs(d.x), ay = std::fabs(d.y);
    const SwipeDirection dominant = ax >= ay ? (d.x < 0 ? SwipeDirection::Left : SwipeDirection::Right)
                                             : (d.y < 0 ? SwipeDirection::Down : SwipeDirection::Up);
    if (direction != SwipeDirection::Any) {
        const bool horizontal = direction == SwipeDirection::Left || direction == SwipeDirection::Right;
        const float along = horizontal ? ax : ay, across = horizontal ? ay : ax;
        // With directionThreshold 2, a stroke of 60 along and 40 across is rejected, because 60 is
        // less than 80.
        if (dominant != direction || along < directionThreshold * across) return;
    }
    recognisedDirection = dominant;
    velocity = d / static_cast<float>(dt);
    focus = t.pos;
    touchCount = 1;
    fire(GestureState::Ended);
    state_ = GestureState::Possible;
}

// ---------------------------------------------------------------------------------------------

std::optional<bool> CaptureGestureHandler(const Node* hit) {
    if (!hit) return std::nullopt;
    if (startsWith(hit->name, "PassThrough")) return true;
    if (startsWith(hit->name, "NoPass")) return false;
    return std::nullopt;
}

void GestureHost::add(const std::shared_ptr<Gesture>& g) {
    if (!g || contains(g.get())) return;
    g->reset();
    g->host_ = this;
    gestures_.push_back(g);
}

void GestureHost::remove(const std::shared_ptr<Gesture>& g) {
    if (!g) return;
    auto it = std::find(gestures_.begin(), gestures_.end(), g);
    if (it == gestures_.end()) return;
    g->reset();
    g->host_ = nullptr;
    gestures_.erase(it);
    update(now_);  // gestures waiting on this one no longer wait
}

void GestureHost::clear() {
    for (auto& g : gestures_) {
        g->reset();
        g->host_ = nullptr;
    }
    gestures_.clear();
}

bool GestureHost::contains(const Gesture* g) const {
    return std::any_of(gestures_.begin(), gestures_.end(), [&](const auto& x) { return x.get() == g; });
}

bool GestureHost::waiting() const {
    return std::any_of(gestures_.begin(), gestures_.end(), [](const auto& g) {
        return dynamic_cast<const TapGesture*>(g.get()) && g->undecided();
    });
}

bool GestureHost::captures(Vec2 screen) const {
    const Node* hit = hitTest ? hitTest(screen) : nullptr;
    if (captureRule)
        if (auto r = captureRule(hit)) return *r;
    // When the rule gives no answer, a touch on empty space is captured, while one on an object
    // counts only if isGestureSurface is set and accepts it.
    return !hit || (isGestureSurface && isGestureSurface(hit));
}

bool GestureHost::mayBegin(const Gesture& g) const {
    for (const auto& o : gestures_) {
        if (o.get() == &g || !o->continuous() || !o->executing()) continue;
        if (!g.simultaneous_.count(o.get())) return false;
    }
    return true;
}

void GestureHost::dispatch(InputType kind, const Gesture::Touch& changed, double now) {
    const Gesture::Frame f{kind, &touches_, &changed, now};
    // The copied shared pointers also keep a removed gesture alive until the loop ends, and the
    // host_ test keeps it from being called.
    auto list = gestures_;  // handlers may unregister gestures
    for (auto& g : list)
        if (g->host_ == this) g->onInput(f);
    update(now);
}

void GestureHost::update(double now) {
    now_ = now;
    auto list = gestures_;
    for (auto& g : list)
        if (g->host_ == this) g->onTime(now);
    // A tap that waited may end once what it waited on has failed; that may free another.
    for (size_t round = 0; round < list.size() + 1; ++round) {
        bool changed = false;
        for (auto& g : list) {
            auto* tap = dynamic_cast<TapGesture*>(g.get());
            if (!tap || tap->host_ != this) continue;
            const auto before = tap->endCount_;
            const bool wasPending = tap->pending_;
            tap->tryFinish();
            changed |= tap->endCount_ != before || wasPending != tap->pending_;
        }
        if (!changed) break;
    }
}

void GestureHost::synthetic(Gesture& g, Vec2 at, float scale, float rotation) {
    // A gesture in use by real touches is left alone, and so is one that mayBegin refuses, so the
    // wheel cannot break into a running pan that does not allow it.
    if (g.executing() || !mayBegin(g)) return;
    g.focus = at;
    g.delta = {};
    g.scaleMultiplier = scale;
    g.rotationRadians = rotation;
    g.touchCount = 2;
    g.fire(GestureState::Began);
    g.fire(GestureState::Executing);
    g.fire(GestureState::Ended);
    g.reset();
}

void GestureHost::feed(const InputEvent& e, double now) {
    now_ = now;
    switch (e.type) {
    case InputType::KeyDown:
        keys_.insert(e.key);
        return;
    case InputType::KeyUp:
        keys_.erase(e.key);
        return;
    case InputType::Scroll: {
        const float steps = e.scroll.y != 0 ? e.scroll.y : e.scroll.x;
        if (steps == 0 || !captures(e.position)) return;
        const bool ctrl = modifier("Left Ctrl", "Right Ctrl"), shift = modifier("Left Shift", "Right Shift");
        if (!ctrl && !shift) {
            onViewZoom.invoke(steps, e.position);
            return;
        }
        auto list = gestures_;
        for (auto& g : list) {
            if (g->host_ != this) continue;
            // Ctrl wins when both modifiers are held. With a step of 1.1, two steps scale by 1.21
            // and one step back by about 0.909.
            if (ctrl && dynamic_cast<ScaleGesture*>(g.get()))
                synthetic(*g, e.position, std::pow(wheelScaleStep, steps), 0);
            else if (!ctrl && dynamic_cast<RotateGesture*>(g.get()))
                synthetic(*g, e.position, 1, steps * wheelRotateDegrees * kPi / 180.f);
        }
        return;
    }
    case InputType::PointerDown: {
        Mode mode = Mode::Touch;
        if (e.pointerId == 1) mode = Mode::Twist;
        else if (e.pointerId == 2 || (e.pointerId == 0 && keyHeld("Space"))) mode = Mode::ViewPan;
        const bool cap = captures(e.position);
        // Mode and capture are fixed at the press: releasing Space halfway leaves a view pan a
        // view pan. Uncaptured pointers are recorded too, so their moves and lifts are recognised
        // and dropped.
        pointers_[e.pointerId] = {mode, cap, e.position};
        if (mode != Mode::Touch || !cap) return;
        for (auto& t : touches_) t.prev = t.pos;
        touches_.push_back({e.pointerId, e.position, e.position, e.position, now});
        std::sort(touches_.begin(), touches_.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        auto it = std::find_if(touches_.begin(), touches_.end(), [&](const auto& t) { return t.id == e.pointerId; });
        const Gesture::Touch changed = *it;
        dispatch(InputType::PointerDown, changed, now);
        return;
    }
    case InputType::PointerMove: {
        auto p = pointers_.find(e.pointerId);
        if (p == pointers_.end()) return;  // hover
        const Vec2 d = e.position - p->second.last;
        p->second.last = e.position;
        if (!p->second.captured) return;
        if (p->second.mode == Mode::ViewPan) {
            if (d.x != 0 || d.y != 0) onViewPan.invoke(d);
            return;
        }
        if (p->second.mode == Mode::Twist) {
            // Only horizontal movement twists: 10 pixels to the right at 0.5 degrees each turn by
            // -5 degrees, which is clockwise.
            if (d.x == 0) return;
            auto list = gestures_;
            for (auto& g : list)
                if (g->host_ == this && dynamic_cast<RotateGesture*>(g.get()))
                    synthetic(*g, e.position, 1, -d.x * dragRotateDegreesPerPixel * kPi / 180.f);
            return;
        }
        Gesture::Touch changed{};
        for (auto& t : touches_) {
            // prev is renewed for all touches, so a resting finger adds no movement and a moving
            // one is not counted twice.
            t.prev = t.pos;
            if (t.id == e.pointerId) {
                t.pos = e.position;
                changed = t;
            }
        }
        dispatch(InputType::PointerMove, changed, now);
        return;
    }
    case InputType::PointerUp: {
        auto p = pointers_.find(e.pointerId);
        if (p == pointers_.end()) return;
        const Pointer ptr = p->second;
        pointers_.erase(p);
        if (ptr.mode != Mode::Touch || !ptr.captured) return;
        auto it = std::find_if(touches_.begin(), touches_.end(), [&](const auto& t) { return t.id == e.pointerId; });
        if (it == touches_.end()) return;
        Gesture::Touch changed = *it;
        changed.prev = changed.pos;
        changed.pos = e.position;
        // The lifted touch leaves the list before dispatch, so the gestures see the remaining
        // number; a one-finger pan finds 0 and ends. The copy in changed carries the final
        // position for taps and swipes.
        touches_.erase(it);
        for (auto& t : touches_) t.prev = t.pos;
        dispatch(InputType::PointerUp, changed, now);
        return;
    }
    default:
        return;
    }
}

// ---------------------------------------------------------------------------------------------

void GestureDriver::start() {
    Runtime& rt = runtime();
    UICamera& cam = UICamera::ensure(rt);
    // A hit test set earlier is kept. The lambda refers to the camera, which must outlive its use
    // here.
    if (!host.hitTest) host.hitTest = [&cam](Vec2 p) -> const Node* { return cam.raycast(p); };
    listener_ = rt.addInputListener([this](const InputEvent& e) {
        host.feed(e, runtime().clock().now());
        if (host.waiting()) runtime().requestFrame();
    });
}

void GestureDriver::update() {
    host.update(runtime().clock().now());
    // Frames wait for input when idle; a pending tap needs the clock to move on.
    if (host.waiting()) runtime().requestFrame();
}

void GestureDriver::onDestroy() {
    // The listener captures this, so it must go before the driver does; clear() then detaches
    // gestures that others may still own through shared pointers.
    if (listener_) runtime().removeInputListener(listener_);
    listener_ = 0;
    host.clear();
}

}  // namespace eng
