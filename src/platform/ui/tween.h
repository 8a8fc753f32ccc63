#pragma once
// Tweens of position, scale, alpha and colour. A tween is enabled while it plays and switches
// itself off when it reaches its end (a new tween is added switched off); the TweenRunner steps
// the playing ones after the frame tasks.
#include <unordered_set>
#include <vector>

#include "platform/event.h"
#include "platform/math.h"
#include "platform/node.h"

namespace eng {

class Runtime;

enum class Easing { Linear, EaseIn, EaseOut, EaseInOut };
enum class TweenStyle { Once, Loop, PingPong };

float applyEasing(Easing e, float t);

class Tweener : public Component {
public:
    float duration = 1;   // seconds; 0 jumps to the end
    float delay = 0;      // seconds before it moves, counted from each start
    Easing easing = Easing::Linear;
    TweenStyle style = TweenStyle::Once;
    float tweenFactor = 0;  // 0 = from, 1 = to
    Event<> onFinished;     // after it reaches its end (Once style)

    void PlayForward() { Play(true); }
    void PlayReverse() { Play(false); }
    // Plays from the current factor toward the end of that direction.
    void Play(bool forward = true);
    // Reverses the direction (forward when at the start) and plays.
    void Toggle();
    // Back to the start of the current direction, shown at once; does not play.
    void ResetToBeginning();
    // Shows a factor now.
    void Sample(float factor, bool isFinished);

    bool isPlaying() const { return isActiveAndEnabled(); }
    int direction() const { return forward_ ? 1 : -1; }

    // One frame of progress (the runner calls it).
    void step();

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

protected:
    // `factor` already eased.
    virtual void OnUpdate(float factor, bool isFinished) = 0;

private:
    bool forward_ = true;
    bool started_ = false;
    double startTime_ = 0, prevTime_ = 0;
};

class TweenPosition : public Tweener {
public:
    Vec3 from{}, to{};
    Vec3 value() const;  // the node's local position
    void setValue(Vec3 v);
    // Gets or adds the node's tween and plays it from the current position to `pos`.
    static TweenPosition* Begin(Node* node, float duration, Vec3 pos);

protected:
    void OnUpdate(float factor, bool isFinished) override;
};

class TweenScale : public Tweener {
public:
    Vec3 from{1, 1, 1}, to{1, 1, 1};
    Vec3 value() const;
    void setValue(Vec3 v);
    static TweenScale* Begin(Node* node, float duration, Vec3 scale);

protected:
    void OnUpdate(float factor, bool isFinished) override;
};

// Fades the node's Panel (whole subtree) or, without one, its Widget.
class TweenAlpha : public Tweener {
public:
    float from = 1, to = 1;
    float value() const;
    void setValue(float v);
    static TweenAlpha* Begin(Node* node, float duration, float alpha);

protected:
    void OnUpdate(float factor, bool isFinished) override;
};

// Tints the node's Widget.
class TweenColor : public Tweener {
public:
    Colour from = Colour::white(), to = Colour::white();
    Colour value() const;
    void setValue(Colour c);
    static TweenColor* Begin(Node* node, float duration, Colour colour);

protected:
    void OnUpdate(float factor, bool isFinished) override;
};

// Service: steps every playing tween in Phase::Tweens.
class TweenRunner {
public:
    explicit TweenRunner(Runtime& rt);
    ~TweenRunner();
    TweenRunner(const TweenRunner&) = delete;
    TweenRunner& operator=(const TweenRunner&) = delete;
    static TweenRunner& ensure(Runtime& rt);

    void add(Tweener* t);
    void remove(Tweener* t);
    void stepAll();

private:
    Runtime& rt_;
    int hook_ = 0;
    std::vector<Tweener*> tweens_;       // in the order they came
    std::unordered_set<Tweener*> known_;  // the same, to look them up
};

}  // namespace eng
