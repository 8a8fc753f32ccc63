/*
 * Drives position, scale and alpha tweens through a manual clock and checks the values they write
 * to their node. Each frame advances time by 0.1 s, so the expected positions follow from the
 * frame count divided by the duration. The final test calls the easing function directly, with no
 * runtime.
 */
#include <gtest/gtest.h>

#include "platform/runtime.h"
#include "platform/ui/ui.h"

using namespace eng;

namespace {
struct Tweens : ::testing::Test {
    Runtime rt{std::make_unique<ManualClock>(0.1)};
    // Initialised from rt, so it must stay declared after it.
    Node* n = rt.createNode("panel");
    void frames(int k) {
        for (int i = 0; i < k; ++i) rt.frame();
    }
};
}  // namespace

TEST_F(Tweens, PlayForwardFinishesOnceAndSwitchesOff) {
    auto* t = n->addComponent<TweenPosition>();
    EXPECT_FALSE(t->isPlaying());  // added dormant
    t->from = {0, 0, 0};
    t->to = {100, 0, 0};
    t->duration = 0.5f;
    int finished = 0;
    t->onFinished.add([&] { ++finished; });
    t->PlayForward();
    EXPECT_TRUE(t->isPlaying());
    frames(2);  // 0.2 s
    // 0.2 s of 0.5 s is a factor of 0.4, hence 40 of 100.
    EXPECT_NEAR(n->localPosition.x, 40, 1e-3);
    frames(3);
    EXPECT_FLOAT_EQ(n->localPosition.x, 100);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(t->isPlaying());
    // Extra frames after the end must not fire onFinished again.
    frames(3);
    EXPECT_EQ(finished, 1);
}

TEST_F(Tweens, ToggleReversesAndResetReturnsToStart) {
    auto* t = n->addComponent<TweenScale>();
    t->from = {1, 1, 1};
    t->to = {2, 2, 2};
    t->duration = 0.4f;
    t->Toggle();  // at the start: forward
    EXPECT_EQ(t->direction(), 1);
    frames(2);
    EXPECT_NEAR(t->tweenFactor, 0.5f, 1e-4);
    t->Toggle();  // mid-way: back toward the start
    EXPECT_EQ(t->direction(), -1);
    frames(1);
    // One frame takes 0.1 / 0.4 = 0.25 off the factor, leaving 0.25 and a scale of 1.25.
    EXPECT_NEAR(n->localScale.x, 1.25f, 1e-4);
    frames(2);
    EXPECT_FLOAT_EQ(n->localScale.x, 1);
    EXPECT_FALSE(t->isPlaying());

    t->PlayForward();
    // 0.5 s overruns the 0.4 s duration, so the scale must stop at 2.
    frames(5);
    EXPECT_FLOAT_EQ(n->localScale.x, 2);
    t->PlayReverse();
    t->ResetToBeginning();  // reverse direction: its beginning is the `to` end
    EXPECT_FLOAT_EQ(t->tweenFactor, 1);
    EXPECT_FLOAT_EQ(n->localScale.x, 2);
}

TEST_F(Tweens, DelayAndZeroDuration) {
    // The alpha tween writes to the Widget on its own node, which is where the results are read.
    n->addComponent<Widget>();
    auto* a = n->addComponent<TweenAlpha>();
    a->from = 1;
    a->to = 0;
    a->duration = 0;
    int finished = 0;
    a->onFinished.add([&] { ++finished; });
    a->PlayForward();  // jumps to the end at once
    // No frame has run yet: with zero duration, the play call itself applies the end value and
    // fires the callback.
    EXPECT_FLOAT_EQ(n->getComponent<Widget>()->alpha, 0);
    EXPECT_EQ(finished, 1);
    a->PlayReverse();
    EXPECT_FLOAT_EQ(n->getComponent<Widget>()->alpha, 1);

    auto* p = TweenPosition::Begin(n, 0.2f, {10, 0, 0});
    p->delay = 0.3f;
    p->ResetToBeginning();  // the delay counts again from the next start
    p->PlayForward();
    frames(3);  // the delay
    EXPECT_NEAR(n->localPosition.x, 0, 1e-3);
    frames(1);
    // The first 0.1 s after the delay is half of the 0.2 s duration, so x is 5.
    EXPECT_NEAR(n->localPosition.x, 5, 1e-3);
    frames(1);
    EXPECT_FLOAT_EQ(n->localPosition.x, 10);
}

TEST(TweenEasing, EaseInOutIsSymmetric) {
    EXPECT_FLOAT_EQ(applyEasing(Easing::EaseInOut, 0), 0);
    EXPECT_FLOAT_EQ(applyEasing(Easing::EaseInOut, 1), 1);
    EXPECT_NEAR(applyEasing(Easing::EaseInOut, 0.5f), 0.5f, 1e-6);
    EXPECT_LT(applyEasing(Easing::EaseInOut, 0.25f), 0.25f);
    // Points equally far from the middle must add up to 1.
    EXPECT_NEAR(applyEasing(Easing::EaseInOut, 0.25f) + applyEasing(Easing::EaseInOut, 0.75f), 1, 1e-6);
}
