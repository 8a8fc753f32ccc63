#pragma once
// Touch gestures: tap (any count), pan, scale, rotate and swipe recognisers fed from pointer
// events, with "waits for X to fail" dependencies, a capture rule that decides which touches
// the gestures see, and the desktop mapping of mouse and keyboard onto the same gestures.
//
// Desktop mapping: left drag is a one-finger touch (pan, taps; a double click is a double tap);
// Ctrl + wheel pinches, Shift + wheel or a right drag twists; the plain wheel zooms the view at
// the cursor and Space + left drag or a middle drag pans the view, whatever gestures are
// registered (onViewZoom, onViewPan).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/input.h"
#include "platform/math.h"
#include "platform/node.h"

namespace eng {

class Node;
class GestureHost;

enum class GestureState { Possible, Began, Executing, Ended, Failed };

class Gesture {
public:
    virtual ~Gesture() = default;

    // Called on Began, on every Executing update and on Ended (discrete gestures: Ended only).
    std::function<void(const Gesture&)> updated;

    GestureState state() const { return state_; }
    bool executing() const { return state_ == GestureState::Began || state_ == GestureState::Executing; }
    virtual bool continuous() const { return false; }

    // This gesture only ends after `other` has failed; it fails when `other` ends.
    void requireFailureOf(std::shared_ptr<Gesture> other) { failureDeps_.push_back(std::move(other)); }
    // Continuous gestures run one at a time unless both allow each other.
    void allowSimultaneous(const std::shared_ptr<Gesture>& other);

    // Values of the last update, screen pixels bottom-up.
    Vec2 focus{};          // centre of the touches
    Vec2 delta{};          // focus movement since the last update (pan)
    float scaleMultiplier = 1;  // distance ratio since the last update (scale)
    float rotationRadians = 0;  // angle change since the last update, counter-clockwise (rotate)
    Vec2 velocity{};       // pixels per second (swipe)
    int touchCount = 0;
    std::string name;      // for logs and tests
    std::uint64_t endCount() const { return endCount_; }  // times this gesture has ended

    struct Touch {
        int id;
        Vec2 start, prev, pos;
        double downTime;
    };
    struct Frame {
        InputType kind;                    // PointerDown, PointerMove or PointerUp
        const std::vector<Touch>* touches; // touches down after the event (captured ones only)
        const Touch* changed;              // the touch of the event
        double now;
    };

protected:
    friend class GestureHost;
    virtual void onInput(const Frame& f) = 0;
    virtual void onTime(double /*now*/) {}
    virtual void reset();
    // Whether this gesture may still end for the input seen so far (used by its dependents).
    virtual bool undecided() const { return false; }

    void fire(GestureState s);
    bool depsUndecided() const;
    std::uint64_t depsEndCount() const;

    GestureHost* host_ = nullptr;
    GestureState state_ = GestureState::Possible;
    std::vector<std::shared_ptr<Gesture>> failureDeps_;
    std::set<const Gesture*> simultaneous_;
    std::uint64_t endCount_ = 0;
};

// N taps within `tapInterval` of each other, each shorter than `maxTapSeconds` and moving less
// than `maxMovement` pixels.
class TapGesture : public Gesture {
public:
    explicit TapGesture(int taps = 1) : numberOfTapsRequired(taps) {}
    int numberOfTapsRequired = 1;
    float maxMovement = 10;
    float maxDistanceBetweenTaps = 40;
    double maxTapSeconds = 0.5;
    double tapInterval = 0.35;

protected:
    friend class GestureHost;
    void onInput(const Frame& f) override;
    void onTime(double now) override;
    void reset() override;
    bool undecided() const override { return taps_ > 0 || down_ || pending_; }

private:
    void tryFinish();
    int taps_ = 0;
    bool down_ = false, pending_ = false, untilQuiet_ = false;
    Vec2 downPos_{}, firstPos_{};
    double downTime_ = 0, upTime_ = 0;
    std::uint64_t depEndsAtPending_ = 0;
};

class ContinuousGesture : public Gesture {
public:
    bool continuous() const override { return true; }
    int minimumNumberOfTouches = 1;
    int maximumNumberOfTouches = 10;

protected:
    void onInput(const Frame& f) override;
    void reset() override;
    // Accumulates the movement of one update; returns whether the start threshold is crossed.
    virtual bool measure(const std::vector<Touch>& t) = 0;
    virtual void emitBegin() {}
    bool tracking_ = false;
};

// Movement of the touches' centre. `threshold` in pixels.
class PanGesture : public ContinuousGesture {
public:
    float threshold = 2;

protected:
    bool measure(const std::vector<Touch>& t) override;
    void reset() override;
    Vec2 pending_{};
};

// Distance between the first two touches.
class ScaleGesture : public ContinuousGesture {
public:
    ScaleGesture() { minimumNumberOfTouches = 2; }
    float threshold = 4;  // pixels of distance change before it begins

protected:
    bool measure(const std::vector<Touch>& t) override;
    void reset() override;
    float accumulated_ = 0, pendingRatio_ = 1;
};

// Angle of the line through the first two touches.
class RotateGesture : public ContinuousGesture {
public:
    RotateGesture() { minimumNumberOfTouches = 2; }
    float thresholdRadians = 0.05f;

protected:
    bool measure(const std::vector<Touch>& t) override;
    void reset() override;
    float accumulated_ = 0;
    bool started_ = false;
};

enum class SwipeDirection { Any, Left, Right, Up, Down };

// A quick stroke, recognised when the touches lift.
class SwipeGesture : public Gesture {
public:
    SwipeDirection direction = SwipeDirection::Any;
    // For a set direction, the movement along it must be this many times the other axis.
    float directionThreshold = 1;
    float minimumDistance = 40;   // pixels
    float minimumSpeed = 300;     // pixels per second
    SwipeDirection recognisedDirection = SwipeDirection::Any;

protected:
    void onInput(const Frame& f) override;
    void reset() override;
    bool undecided() const override { return down_; }

private:
    bool down_ = false;
    Vec2 start_{};
    double startTime_ = 0;
};

// The capture rule by object name: "PassThrough..." gives the touch to the gestures, "NoPass..."
// withholds it; any other object leaves the decision to the host's default.
std::optional<bool> CaptureGestureHandler(const Node* hit);

class GestureHost {
public:
    // Registration; a gesture registered twice is kept once. Unregistering resets its state.
    void add(const std::shared_ptr<Gesture>& g);
    void remove(const std::shared_ptr<Gesture>& g);
    void clear();
    bool contains(const Gesture* g) const;
    size_t count() const { return gestures_.size(); }

    // Object under a screen point (usually the UI camera's raycast) and the objects over which
    // touches reach the gestures by default (the canvas). With no hit test every touch counts.
    std::function<const Node*(Vec2)> hitTest;
    std::function<bool(const Node*)> isGestureSurface;
    std::function<std::optional<bool>(const Node*)> captureRule;
    bool showTouches = false;

    Event<Vec2> onViewPan;            // screen pixels
    Event<float, Vec2> onViewZoom;    // wheel steps, screen point
    float wheelScaleStep = 1.1f;      // Ctrl + wheel pinch per step
    float wheelRotateDegrees = 5;     // Shift + wheel twist per step
    float dragRotateDegreesPerPixel = 0.5f;  // right drag twist

    void feed(const InputEvent& e, double now);
    void update(double now);  // time-outs of taps
    // Whether a tap waits on time (a double tap's interval): the clock must keep running.
    bool waiting() const;

    bool keyHeld(const std::string& k) const { return keys_.count(k) > 0; }
    // Whether a continuous gesture may begin now (no other one runs that it does not run with).
    bool mayBegin(const Gesture& g) const;

private:
    friend class Gesture;
    enum class Mode { Touch, ViewPan, Twist };
    struct Pointer {
        Mode mode;
        bool captured;
        Vec2 last;
    };
    bool captures(Vec2 screen) const;
    void dispatch(InputType kind, const Gesture::Touch& changed, double now);
    void synthetic(Gesture& g, Vec2 at, float scale, float rotation);
    bool modifier(const char* a, const char* b) const { return keyHeld(a) || keyHeld(b); }

    std::vector<std::shared_ptr<Gesture>> gestures_;
    std::map<int, Pointer> pointers_;
    std::vector<Gesture::Touch> touches_;  // captured touches down, by id
    std::set<std::string> keys_;
    double now_ = 0;
};

}  // namespace eng

namespace eng {

class Runtime;

// A gesture host fed by the runtime's input and clock, with the UI camera's hit test.
class GestureDriver : public Component {
public:
    GestureHost host;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    int listener_ = 0;
};

}  // namespace eng
