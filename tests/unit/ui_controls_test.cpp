/*
 * Drives a button and a slider headless: pointer events are posted in UI coordinates, rt.frame()
 * handles them, and the tests read back state, colours and callback counts. The manual clock moves
 * 0.05 s a frame, so the number of frames decides how far a colour fade has gone. Events posted
 * before one frame are handled in order within it, so a drag and its release can share a single
 * frame.
 */
#include <gtest/gtest.h>

#include "platform/runtime.h"
#include "platform/ui/ui.h"

using namespace eng;

namespace {

struct Controls : ::testing::Test {
    Runtime rt{std::make_unique<ManualClock>(0.05)};
    Node* root = nullptr;
    void SetUp() override {
        rt.setScreenSize({1024, 768});
        root = rt.createNode("UI Root");
        root->addComponent<UIRoot>();
    }
    // World coordinates start at the screen centre, so half of 1024 x 768 is added to get the
    // input position. No scale is applied, which holds only while one pixel is one UI unit;
    // another screen size in SetUp needs another conversion here.
    void post(InputType type, Vec2 world, bool held = false) {
        InputEvent e;
        e.type = type;
        e.position = world + Vec2{512, 384};
        e.buttonHeld = held;
        rt.postInput(e);
    }
};

const Colour kNormal{54 / 255.f, 165 / 255.f, 235 / 255.f, 1};
const Colour kHover{0.2f, 0.8f, 0.2f, 1};
const Colour kPressed{25 / 255.f, 74 / 255.f, 105 / 255.f, 1};
const Colour kDisabled{0.5f, 0.5f, 0.5f, 1};

}  // namespace

TEST_F(Controls, ButtonLooksFollowItsStateWithAFade) {
    Node* n = root->addChild("button");
    auto* sprite = n->addComponent<Sprite>();
    sprite->spriteName = "bt_blc";
    // Name and colour are set before the Button is added, because it takes its defaults from them;
    // the checks below run before any frame.
    sprite->colour = kNormal;
    n->addComponent<BoxCollider>();
    auto* b = n->addComponent<Button>();
    b->hoverColor = kHover;
    b->pressedColor = kPressed;
    b->disabledColor = kDisabled;
    b->pressedSprite = "bt_blc_appuye";
    EXPECT_EQ(b->defaultColor, kNormal);  // taken from the widget
    EXPECT_EQ(b->normalSprite, "bt_blc");
    int clicks = 0;
    b->onClick.add([&] { ++clicks; });

    post(InputType::PointerDown, {0, 0});
    rt.frame();
    EXPECT_EQ(b->state(), ButtonState::Pressed);
    EXPECT_EQ(sprite->spriteName, "bt_blc_appuye");
    // Halfway through the 0.15 s fade after a 0.05 s frame: neither colour yet.
    EXPECT_NE(sprite->colour, kPressed);
    EXPECT_NE(sprite->colour, kNormal);
    // Four frames make 0.2 s, past the 0.15 s fade, and the exact comparison needs the fade to
    // land on its target.
    rt.frame();
    rt.frame();
    rt.frame();
    EXPECT_EQ(sprite->colour, kPressed);

    post(InputType::PointerUp, {0, 0});
    rt.frame();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(sprite->spriteName, "bt_blc");

    b->isEnabled = false;
    for (int i = 0; i < 5; ++i) rt.frame();
    EXPECT_EQ(b->state(), ButtonState::Disabled);
    EXPECT_EQ(sprite->colour, kDisabled);
    post(InputType::PointerDown, {0, 0});
    post(InputType::PointerUp, {0, 0});
    rt.frame();
    EXPECT_EQ(clicks, 1);  // disabled buttons ignore clicks

    b->isEnabled = true;
    // The button is enabled again first, so that a missing click can only come from the touch
    // area.
    b->setTouchArea(false);
    EXPECT_FALSE(b->touchArea());
    post(InputType::PointerDown, {0, 0});
    post(InputType::PointerUp, {0, 0});
    rt.frame();
    EXPECT_EQ(clicks, 1);  // no touch area, no hit
    b->setTouchArea(true);
    // Just one frame has passed since enabling, too short for the fade, so the exact colour has to
    // come from refresh() at once.
    b->refresh();
    EXPECT_EQ(sprite->colour, kNormal);
}

TEST_F(Controls, ButtonHoverLooks) {
    Node* n = root->addChild("button");
    n->addComponent<Widget>()->colour = kNormal;
    n->addComponent<BoxCollider>();
    auto* b = n->addComponent<Button>();
    b->hoverColor = kHover;
    post(InputType::PointerMove, {0, 0});
    for (int i = 0; i < 4; ++i) rt.frame();
    EXPECT_EQ(b->state(), ButtonState::Hover);
    EXPECT_EQ(n->getComponent<Widget>()->colour, kHover);
    post(InputType::PointerMove, {300, 0});
    for (int i = 0; i < 4; ++i) rt.frame();
    EXPECT_EQ(n->getComponent<Widget>()->colour, kNormal);
}

TEST_F(Controls, SliderValueFromPressAndDrag) {
    // A 200-unit track centred at (100, 0): x from 0 to 200.
    Node* n = root->addChild("slider");
    n->localPosition = {100, 0, 0};
    n->addComponent<Widget>()->size = {200, 20};
    n->addComponent<BoxCollider>();
    Node* fg = n->addChild("fg");
    fg->localPosition = {-100, 0, 0};
    auto* fgw = fg->addComponent<Widget>();
    // With its pivot at the left edge, the foreground stays at the track's start and only its
    // width shows the value.
    fgw->pivot = {0, 0.5f};
    fgw->size = {200, 20};
    Node* thumb = n->addChild("thumb");
    thumb->localPosition = {0, 5, 0};
    auto* s = n->addComponent<Slider>();
    s->foregroundWidget = fgw;
    s->thumb = thumb;
    std::vector<float> changes;
    int finished = 0;
    s->onChange.add([&](float v) { changes.push_back(v); });
    s->onDragFinished.add([&] { ++finished; });

    post(InputType::PointerDown, {50, 0});  // a quarter along
    rt.frame();
    EXPECT_FLOAT_EQ(s->value(), 0.25f);
    EXPECT_FLOAT_EQ(fgw->size.x, 50);
    // (0.25 - 0.5) * 200 = -50 from the track's centre; y keeps its own offset.
    EXPECT_FLOAT_EQ(thumb->localPosition.x, -50);
    EXPECT_FLOAT_EQ(thumb->localPosition.y, 5);
    post(InputType::PointerMove, {150, 0}, true);
    post(InputType::PointerMove, {400, 0}, true);  // past the end: clamped
    post(InputType::PointerUp, {400, 0});
    rt.frame();
    EXPECT_FLOAT_EQ(s->value(), 1.f);
    // 0.25, 0.75 and 1: the release at the clamped end adds no further change.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_FLOAT_EQ(changes[1], 0.75f);
    EXPECT_EQ(finished, 1);

    s->setValueSilently(0.5f);
    EXPECT_EQ(changes.size(), 3u);
    EXPECT_FLOAT_EQ(fgw->size.x, 100);
    // Five steps allow 0, 0.25, 0.5, 0.75 and 1, so 0.3 snaps to 0.25.
    s->numberOfSteps = 5;
    s->setValue(0.3f);
    EXPECT_FLOAT_EQ(s->value(), 0.25f);
    EXPECT_EQ(changes.size(), 4u);
}
