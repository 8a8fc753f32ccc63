/*
 * Moves a value between two ends over time and writes it to a node, or to its Panel or Widget.
 * Enabling a tween enters it in the runner's list and disabling takes it out; the runner's hook in
 * Phase::Tweens calls step() on the listed tweens that are active. step() turns elapsed time into
 * a factor 0..1, Sample() clamps and eases it, and the subclass's OnUpdate() blends from and to
 * and stores the result. Play() and Toggle() also step once themselves, so a tween without a delay
 * shows its first value at once.
 */
#include "tween.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime.h"
#include "widget.h"

namespace eng {

// At t = 0.5 EaseIn gives about 0.29, EaseOut about 0.71 and EaseInOut 0.5; each curve runs from 0
// at t = 0 to 1 at t = 1.
float applyEasing(Easing e, float t) {
    constexpr float pi = 3.14159265358979323846f;
    switch (e) {
        case Easing::EaseIn: return 1 - std::cos(t * pi * 0.5f);
        case Easing::EaseOut: return std::sin(t * pi * 0.5f);
        case Easing::EaseInOut: return 0.5f - 0.5f * std::cos(t * pi);
        case Easing::Linear: break;
    }
    return t;
}

// ---- Tweener ----

void Tweener::awake() {
    TweenRunner::ensure(runtime());
    setEnabled(false);  // dormant until played
}

// The runner holds the playing ones only (a screen may hold thousands of dormant tweens).
void Tweener::onEnable() { TweenRunner::ensure(runtime()).add(this); }

// Clearing started_ makes the next play count its delay afresh. Looking the runner up with get,
// not ensure, avoids creating one just to leave it.
void Tweener::onDisable() {
    started_ = false;
    if (auto* r = runtime().platform().get<TweenRunner>()) r->remove(this);
}

void Tweener::onDestroy() {
    if (auto* r = runtime().platform().get<TweenRunner>()) r->remove(this);
}

void Tweener::Play(bool forward) {
    forward_ = forward;
    // A tween already playing keeps its clock, so a change of direction midway goes on from the
    // current factor without a second delay.
    if (!enabled()) {
        started_ = false;
        setEnabled(true);
    }
    step();
}

void Tweener::Toggle() {
    forward_ = tweenFactor > 0 ? !forward_ : true;
    if (!enabled()) {
        started_ = false;
        setEnabled(true);
    }
    step();
}

void Tweener::ResetToBeginning() {
    started_ = false;
    tweenFactor = forward_ ? 0.f : 1.f;
    Sample(tweenFactor, false);
}

void Tweener::Sample(float factor, bool isFinished) {
    tweenFactor = std::clamp(factor, 0.f, 1.f);
    OnUpdate(applyEasing(easing, tweenFactor), isFinished);
}

void Tweener::step() {
    if (!isActiveAndEnabled()) return;
    const double now = runtime().time().time;
    if (!started_) {
        started_ = true;
        startTime_ = now + delay;
        prevTime_ = now;
    }
    if (now < startTime_) {
        prevTime_ = now;
        return;
    }
    // Only time after the delay counts: with a start time of 11.00, a previous step at 10.99 and
    // now at 11.01, dt is 0.01, not 0.02.
    const float dt = static_cast<float>(now - std::max(prevTime_, startTime_));
    prevTime_ = now;

    const float dir = forward_ ? 1.f : -1.f;
    float f = tweenFactor;
    if (duration <= 0) f = forward_ ? 1.f : 0.f;
    else f += dir * dt / duration;

    // With a duration of 0 or less, Loop and PingPong skip their branches and finish as Once does.
    if (style == TweenStyle::Loop && duration > 0) {
        // floor wraps both ways: 1.2 becomes 0.2, and -0.2 in reverse becomes 0.8.
        f -= std::floor(f);
        Sample(f, false);
        return;
    }
    if (style == TweenStyle::PingPong && duration > 0) {
        // The overshoot is folded back: 1.2 becomes 0.8 going backward, -0.3 becomes 0.3 going
        // forward.
        if (f > 1) {
            f = 1 - (f - std::floor(f));
            forward_ = false;
        } else if (f < 0) {
            f = -f;
            f -= std::floor(f);
            forward_ = true;
        }
        Sample(f, false);
        return;
    }
    // A hair of tolerance so summed frame times land on the end in the frame they should.
    const bool finished = forward_ ? f >= 1 - 1e-5f : f <= 1e-5f;
    if (finished) {
        Sample(forward_ ? 1.f : 0.f, true);
        // Switched off before the handlers run, so a handler that plays this tween again is not
        // undone afterwards.
        setEnabled(false);
        onFinished.invoke();
    } else {
        Sample(f, false);
    }
}

// ---- TweenPosition ----

Vec3 TweenPosition::value() const { return node()->localPosition; }
void TweenPosition::setValue(Vec3 v) { node()->localPosition = v; }
void TweenPosition::OnUpdate(float f, bool) { setValue(from + (to - from) * f); }

namespace {
// Reuses the node's tween of this type if it has one, so its easing, style, delay and handlers
// carry over; a null node gives null. from is read before PlayForward() steps, because that step
// may already write to the node.
template <class T, class V>
T* beginTween(Node* node, float duration, V target) {
    if (!node) return nullptr;
    T* t = node->getComponent<T>();
    if (!t) t = node->addComponent<T>();
    t->from = t->value();
    t->to = target;
    t->duration = duration;
    t->tweenFactor = 0;
    t->setEnabled(false);  // restart the delay
    t->PlayForward();
    return t;
}
}  // namespace

TweenPosition* TweenPosition::Begin(Node* node, float duration, Vec3 pos) {
    return beginTween<TweenPosition>(node, duration, pos);
}

// ---- TweenScale ----

Vec3 TweenScale::value() const { return node()->localScale; }
void TweenScale::setValue(Vec3 v) { node()->localScale = v; }
void TweenScale::OnUpdate(float f, bool) { setValue(from + (to - from) * f); }
TweenScale* TweenScale::Begin(Node* node, float duration, Vec3 scale) {
    return beginTween<TweenScale>(node, duration, scale);
}

// ---- TweenAlpha ----

float TweenAlpha::value() const {
    if (auto* p = getComponent<Panel>()) return p->alpha;
    if (auto* w = getComponent<Widget>()) return w->alpha;
    return 1;
}
void TweenAlpha::setValue(float v) {
    if (auto* p = getComponent<Panel>()) p->alpha = v;
    else if (auto* w = getComponent<Widget>()) w->alpha = v;
}
void TweenAlpha::OnUpdate(float f, bool) { setValue(from + (to - from) * f); }
TweenAlpha* TweenAlpha::Begin(Node* node, float duration, float alpha) {
    return beginTween<TweenAlpha>(node, duration, alpha);
}

// ---- TweenColor ----

Colour TweenColor::value() const {
    auto* w = getComponent<Widget>();
    return w ? w->colour : Colour::white();
}
void TweenColor::setValue(Colour c) {
    if (auto* w = getComponent<Widget>()) w->colour = c;
}
void TweenColor::OnUpdate(float f, bool) { setValue(Colour::lerp(from, to, f)); }
TweenColor* TweenColor::Begin(Node* node, float duration, Colour colour) {
    return beginTween<TweenColor>(node, duration, colour);
}

// ---- TweenRunner ----

TweenRunner::TweenRunner(Runtime& rt) : rt_(rt) {
    hook_ = rt_.addPhaseHook(Phase::Tweens, [this] { stepAll(); });
}

TweenRunner::~TweenRunner() { rt_.removePhaseHook(hook_); }

TweenRunner& TweenRunner::ensure(Runtime& rt) {
    if (auto* r = rt.platform().get<TweenRunner>()) return *r;
    auto r = std::make_shared<TweenRunner>(rt);
    rt.platform().set<TweenRunner>(r);
    return *r;
}

void TweenRunner::add(Tweener* t) {
    if (known_.insert(t).second) tweens_.push_back(t);
}

void TweenRunner::remove(Tweener* t) {
    if (known_.erase(t)) tweens_.erase(std::remove(tweens_.begin(), tweens_.end(), t), tweens_.end());
}

void TweenRunner::stepAll() {
    // Finishing handlers may add or remove tweens: step a copy, skipping ones gone meanwhile.
    const auto snapshot = tweens_;
    for (Tweener* t : snapshot) {
        // Compares the pointer without following it: a handler earlier in this pass may have
        // destroyed the tween, and onDestroy took it out of known_.
        if (!known_.count(t)) continue;
        if (!t->isActiveAndEnabled()) continue;
        t->step();
        rt_.requestFrame();  // a playing tween (even one still in its delay) needs the next frame
    }
}

}  // namespace eng
