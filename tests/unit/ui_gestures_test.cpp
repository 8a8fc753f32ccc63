/*
 * Feeds scripted input with explicit times into a GestureHost and compares the gestures that come
 * out. Rig registers a set of gestures with their dependencies and logs what they report; run()
 * turns Steps into input events or plain time updates. No real clock is involved, so times must
 * not go backwards within one rig, and a tap that waits for another gesture to fail needs a later
 * step before it is reported.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/node.h"
#include "platform/ui/gestures.h"

using namespace eng;

namespace {

// One input step of a scripted sequence.
struct Step {
    double t;
    const char* what;  // down, move, up, tick, key, keyup, wheel
    // The cases use 0, 1 and 2 for the left, right and middle mouse buttons, and 10 and 11 for
    // fingers.
    int id = 0;
    // For a wheel step x holds the number of scroll steps instead, and run() puts the pointer at a
    // fixed place.
    float x = 0, y = 0;
    const char* key = "";
};

// The gesture set of the sticker and edit tools: triple, double (waits for triple), single
// (waits for double), pan, scale + rotate (together), swipe.
struct Rig {
    GestureHost host;
    std::shared_ptr<TapGesture> tap1 = std::make_shared<TapGesture>(1), tap2 = std::make_shared<TapGesture>(2),
                                tap3 = std::make_shared<TapGesture>(3);
    std::shared_ptr<PanGesture> pan = std::make_shared<PanGesture>();
    std::shared_ptr<ScaleGesture> scale = std::make_shared<ScaleGesture>();
    std::shared_ptr<RotateGesture> rotate = std::make_shared<RotateGesture>();
    std::shared_ptr<SwipeGesture> swipe = std::make_shared<SwipeGesture>();
    std::vector<std::string> log;
    Vec2 panSum{};
    float scaleProduct = 1, rotationSum = 0;

    // The callbacks capture this, so a Rig has to stay where it was built; the tests make it as a
    // local and don't copy it.
    Rig() {
        // The waits form a chain: a single tap is reported only once the double tap has failed,
        // which itself waits for the triple.
        tap2->requireFailureOf(tap3);
        tap1->requireFailureOf(tap2);
        scale->allowSimultaneous(rotate);
        // With this limit the drag of 60 across in the cases stays a plain pan, while the quick
        // stroke of 200 is a swipe as well.
        swipe->minimumDistance = 100;
        auto logTo = [this](const char* n) {
            // A one-shot gesture is logged at its end, one with a Began state at its start. The
            // end of a continuous gesture is left out, so it isn't logged twice.
            return [this, n](const Gesture& g) {
                if (g.state() == GestureState::Ended && !g.continuous()) log.push_back(n);
                if (g.state() == GestureState::Began) log.push_back(n);
            };
        };
        tap1->updated = logTo("tap1");
        tap2->updated = logTo("tap2");
        tap3->updated = logTo("tap3");
        swipe->updated = logTo("swipe");
        // While executing, a gesture reports its change step by step, so movements and angles are
        // summed and scale factors multiplied to get the total.
        pan->updated = [this](const Gesture& g) {
            if (g.state() == GestureState::Began) log.push_back("pan");
            if (g.state() == GestureState::Executing) panSum += g.delta;
        };
        scale->updated = [this](const Gesture& g) {
            if (g.state() == GestureState::Began) log.push_back("scale");
            if (g.state() == GestureState::Executing) scaleProduct *= g.scaleMultiplier;
        };
        rotate->updated = [this](const Gesture& g) {
            if (g.state() == GestureState::Began) log.push_back("rotate");
            if (g.state() == GestureState::Executing) rotationSum += g.rotationRadians;
        };
        host.onViewPan.add([this](Vec2 d) {
            log.push_back("viewpan");
            panSum += d;
        });
        // The factor is cut to a whole number, which keeps the log text easy to compare.
        host.onViewZoom.add([this](float s, Vec2) { log.push_back("viewzoom" + std::to_string(int(s))); });
        for (auto g : std::initializer_list<std::shared_ptr<Gesture>>{tap1, tap2, tap3, pan, scale, rotate, swipe})
            host.add(g);
    }

    void run(const std::vector<Step>& steps) {
        for (const auto& s : steps) {
            // As a std::string the word is compared by its text below, not by its pointer.
            const std::string w = s.what;
            InputEvent e;
            e.pointerId = s.id;
            e.position = {s.x, s.y};
            if (w == "down") e.type = InputType::PointerDown;
            else if (w == "move") e.type = InputType::PointerMove, e.buttonHeld = true;
            else if (w == "up") e.type = InputType::PointerUp;
            else if (w == "key") e.type = InputType::KeyDown, e.key = s.key;
            else if (w == "keyup") e.type = InputType::KeyUp, e.key = s.key;
            else if (w == "wheel") e.type = InputType::Scroll, e.scroll = {0, s.x}, e.position = {100, 100};
            else {
                // A tick carries no input and only moves time on, so that gestures waiting for a
                // time limit can decide. A word that matches nothing above ends up here too.
                host.update(s.t);
                continue;
            }
            host.feed(e, s.t);
        }
    }
};

// Each click lasts 0.05 s, starts 0.2 s after the one before and is released one unit to the side,
// which still counts as a tap. The closing tick lets pending waits run out: clicks(2) ends with it
// at 0.4 + 1.0 = 1.4.
std::vector<Step> clicks(int n, double t0 = 0) {
    std::vector<Step> s;
    for (int i = 0; i < n; ++i) {
        s.push_back({t0 + i * 0.2, "down", 0, 100, 100});
        s.push_back({t0 + i * 0.2 + 0.05, "up", 0, 101, 100});
    }
    s.push_back({t0 + n * 0.2 + 1.0, "tick"});
    return s;
}

// Times are not shifted, so the second sequence has to start after the first ends: clicks(1) ends
// at 1.2 and clicks(1, 5) starts at 5.
std::vector<Step> concat(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    const char* name;
    std::vector<Step> steps;
    // The whole log in order, so an unexpected gesture fails a case just as a missing one does.
    std::vector<std::string> expected;
};

}  // namespace

TEST(Gestures, InputSequencesGiveTheirGestures) {
    const std::vector<Case> cases = {
        {"one click is a single tap, once the double tap has failed", clicks(1), {"tap1"}},
        {"double click is a double tap and no single tap", clicks(2), {"tap2"}},
        {"three clicks are a triple tap alone", clicks(3), {"tap3"}},
        {"two separate clicks are two single taps", concat(clicks(1), clicks(1, 5)), {"tap1", "tap1"}},
        {"clicks too far apart in time are single taps",
         {{0, "down", 0, 100, 100}, {0.05, "up", 0, 100, 100}, {0.6, "tick"},
          {0.7, "down", 0, 100, 100}, {0.75, "up", 0, 100, 100}, {2, "tick"}},
         {"tap1", "tap1"}},
        {"a double click right after a drag is a double tap",
         {{0, "down", 0, 100, 100}, {0.05, "move", 0, 130, 100}, {0.1, "up", 0, 130, 100},
          {0.15, "down", 0, 130, 100}, {0.2, "up", 0, 130, 100}, {0.25, "down", 0, 130, 100},
          {0.3, "up", 0, 130, 100}, {2, "tick"}},
         {"pan", "tap2"}},
        {"a long press is no tap", {{0, "down", 0, 100, 100}, {0.8, "tick"}, {0.9, "up", 0, 100, 100}, {2, "tick"}}, {}},
        {"a left drag is a one-finger pan, no tap",
         {{0, "down", 0, 100, 100}, {0.02, "move", 0, 130, 100}, {0.04, "move", 0, 160, 110},
          {0.3, "up", 0, 160, 110}, {2, "tick"}},
         {"pan"}},
        {"a quick long stroke is a pan and a swipe",
         {{0, "down", 10, 100, 100}, {0.05, "move", 10, 200, 100}, {0.1, "up", 10, 300, 100}, {1, "tick"}},
         {"pan", "swipe"}},
        {"two fingers spreading: the pan that began first keeps the pinch out",
         {{0, "down", 10, 100, 100}, {0, "down", 11, 200, 100}, {0.05, "move", 11, 260, 100},
          {0.1, "up", 11, 260, 100}, {0.1, "up", 10, 100, 100}, {1, "tick"}},
         {"pan"}},
        {"a two-finger tap is no single tap", {{0, "down", 10, 100, 100}, {0.01, "down", 11, 200, 100},
          {0.05, "up", 11, 200, 100}, {0.06, "up", 10, 100, 100}, {1, "tick"}}, {}},
        {"Space + left drag pans the view, not the gesture",
         {{0, "key", 0, 0, 0, "Space"}, {0.1, "down", 0, 100, 100}, {0.2, "move", 0, 150, 100},
          {0.3, "up", 0, 150, 100}, {0.4, "keyup", 0, 0, 0, "Space"}, {2, "tick"}},
         {"viewpan"}},
        {"middle drag pans the view", {{0, "down", 2, 100, 100}, {0.1, "move", 2, 100, 150}, {0.2, "up", 2, 100, 150}},
         {"viewpan"}},
        {"the wheel zooms the view", {{0, "wheel", 0, 2}}, {"viewzoom2"}},
        {"Ctrl + wheel pinches", {{0, "key", 0, 0, 0, "Left Ctrl"}, {0.1, "wheel", 0, 1}}, {"scale"}},
        {"Shift + wheel twists", {{0, "key", 0, 0, 0, "Left Shift"}, {0.1, "wheel", 0, -1}}, {"rotate"}},
        {"right drag twists", {{0, "down", 1, 100, 100}, {0.1, "move", 1, 120, 100}, {0.2, "up", 1, 120, 100}},
         {"rotate"}},
    };
    for (const auto& c : cases) {
        // Each case gets a new rig, because gestures and log keep their state and the times start
        // again at 0.
        Rig r;
        r.run(c.steps);
        EXPECT_EQ(r.log, c.expected) << c.name;
    }
}

TEST(Gestures, PanCarriesTheMovementThatCrossedTheThreshold) {
    Rig r;
    r.run({{0, "down", 0, 100, 100}, {0.02, "move", 0, 101, 100}, {0.04, "move", 0, 103, 100},
           {0.06, "move", 0, 140, 120}, {0.1, "up", 0, 140, 120}});
    // x goes 100, 101, 103, 140. Whatever the pan holds back before it begins has to be delivered
    // afterwards, so the sum is the full 140 - 100 = 40.
    EXPECT_FLOAT_EQ(r.panSum.x, 40);
    EXPECT_FLOAT_EQ(r.panSum.y, 20);
}

TEST(Gestures, PinchTwistAndPanTogetherWhenAllowed) {
    Rig r;
    // The rig only lets scale and rotate run together. Without these two calls the pan, which
    // begins first, would keep both out.
    r.pan->allowSimultaneous(r.scale);
    r.pan->allowSimultaneous(r.rotate);
    // Fingers 100 apart become 200 apart and turn a quarter turn about the first finger.
    r.run({{0, "down", 10, 100, 100}, {0, "down", 11, 200, 100}, {0.05, "move", 11, 150, 150},
           {0.1, "move", 11, 100, 300}, {0.2, "up", 11, 100, 300}, {0.2, "up", 10, 100, 100}});
    EXPECT_EQ(r.log, (std::vector<std::string>{"pan", "scale", "rotate"}));
    // The distance goes from 100 over about 70.7 to 200, so the single factors have to multiply to
    // 2.
    EXPECT_NEAR(r.scaleProduct, 2.f, 1e-4);
    // The second finger ends straight above the first, at (0, 200) from it, having started at
    // (100, 0): a turn of 90 degrees, counted as positive.
    EXPECT_NEAR(r.rotationSum, 3.14159265f / 2, 1e-4);
    // With both fingers lifted, the pan is ready for the next touch.
    EXPECT_EQ(r.pan->state(), GestureState::Possible);
}

TEST(Gestures, WheelStepsGiveScaleAndTurn) {
    Rig r;
    r.run({{0, "key", 0, 0, 0, "Right Ctrl"}, {0.1, "wheel", 0, 2}, {0.2, "keyup", 0, 0, 0, "Right Ctrl"},
           {0.3, "key", 0, 0, 0, "Left Shift"}, {0.4, "wheel", 0, 1}});
    // Two wheel steps of 1.1 each give 1.1 * 1.1 = 1.21. Ctrl is released before Shift goes down,
    // so the next step turns instead, by 5 degrees.
    EXPECT_NEAR(r.scaleProduct, 1.21f, 1e-4);
    EXPECT_NEAR(r.rotationSum, 5 * 3.14159265f / 180, 1e-5);
}

TEST(Gestures, CaptureRuleByObjectName) {
    const std::vector<std::pair<std::string, bool>> table = {
        {"", true},                   // over nothing: the gestures get it
        {"Canvas", true},             // the gesture surface
        {"LayerPanel", false},        // any other panel withholds by default
        {"PassThroughLabel", true},   // named to pass
        {"NoPassCanvasFrame", false}, // named to withhold, even over the canvas
    };
    for (const auto& [name, given] : table) {
        Rig r;
        Node node(nullptr, name);
        r.host.hitTest = [&](Vec2) -> const Node* { return name.empty() ? nullptr : &node; };
        // Both names count as the surface, so the last row shows that a name which withholds wins
        // over the surface.
        r.host.isGestureSurface = [](const Node* n) { return n->name == "Canvas" || n->name == "NoPassCanvasFrame"; };
        r.host.captureRule = CaptureGestureHandler;
        r.run(clicks(1));
        EXPECT_EQ(r.log.size(), given ? 1u : 0u) << name;
        r.log.clear();
        // The wheel comes at 10 s, well after the click's closing tick at 1.2. Over a passing
        // object it zooms the view and logs one entry; a withheld step must not even do that.
        r.run({{10, "wheel", 0, 1}});
        EXPECT_EQ(r.log.size(), given ? 1u : 0u) << name << " (wheel)";
    }
}

TEST(Gestures, UnregisteredGesturesGetNothingAndFreeTheirDependents) {
    Rig r;
    // The single tap waits directly for the double tap alone, so removing that frees it, although
    // the triple tap is still registered.
    r.host.remove(r.tap2);
    r.host.remove(r.pan);
    EXPECT_FALSE(r.host.contains(r.tap2.get()));
    r.run(clicks(2));
    // Without the double tap, each click is a single tap at once.
    EXPECT_EQ(r.log, (std::vector<std::string>{"tap1", "tap1"}));
    r.log.clear();
    // With the pan removed, this slow stroke of 100 in 1.5 s logs nothing, as it is neither a tap
    // nor a swipe.
    r.run({{10, "down", 0, 100, 100}, {10.5, "move", 0, 200, 100}, {11.5, "up", 0, 200, 100}});
    EXPECT_EQ(r.log, std::vector<std::string>{});
    r.host.add(r.pan);
    r.host.add(r.pan);  // kept once
    // Seven gestures less the two removed, plus the pan counted once, make six.
    EXPECT_EQ(r.host.count(), 6u);
}
