// When the app may sleep: the runtime's idle time, the drawer skipping pictures already shown,
// and the first window fitted to the display.
#include <gtest/gtest.h>

#include <cmath>

#include "app/sdl_window.h"
#include "platform/runtime.h"
#include "platform/ui/ui.h"

using namespace eng;

namespace {

struct CountingRenderer : Renderer {
    int frames = 0;
    void drawFrame(const DrawList&, const ViewTransform&, Colour) override { ++frames; }
    void present() override {}
    TexturePtr readFrame() override { return nullptr; }
    TexturePtr renderToTexture(const DrawList&, const ViewTransform&, Colour) override { return nullptr; }
    Vec2 outputSize() const override { return {}; }
};

struct Pacing : ::testing::Test {
    ManualClock* clock = nullptr;
    std::unique_ptr<Runtime> rt;
    std::shared_ptr<CountingRenderer> renderer = std::make_shared<CountingRenderer>();
    Widget* box = nullptr;
    void SetUp() override {
        auto c = std::make_unique<ManualClock>(1.0 / 60);
        clock = c.get();
        rt = std::make_unique<Runtime>(std::move(c));
        rt->setScreenSize({1365, 768});
        rt->platform().set<Renderer>(renderer);
        Node* root = rt->createNode("UI Root");
        root->addComponent<UIRoot>();
        box = root->addChild("box")->addComponent<Widget>();
        box->fill = true;
        rt->frame();
        rt->frame();
    }
};

Task waitThenMove(Widget* w, double secs) {
    co_await seconds(secs);
    w->node()->localPosition.x += 10;
}

}  // namespace

TEST_F(Pacing, AStillPictureIsDrawnOnceAndLeavesTheRuntimeIdle) {
    const int drawn = renderer->frames;
    for (int i = 0; i < 5; ++i) rt->frame();
    EXPECT_EQ(renderer->frames, drawn);
    EXPECT_TRUE(std::isinf(rt->idleSeconds()));

    // A change is drawn, and the frame after it is looked at too (the change may go on).
    box->node()->localPosition.x = 40;
    rt->frame();
    EXPECT_EQ(renderer->frames, drawn + 1);
    EXPECT_EQ(rt->idleSeconds(), 0);
    rt->frame();
    EXPECT_EQ(renderer->frames, drawn + 1);
    EXPECT_TRUE(std::isinf(rt->idleSeconds()));

    // A texture changed in place is a change; so is an uncovered window.
    auto tex = Texture::create(4, 4);
    auto* view = box->node()->addComponent<TextureView>();
    view->texture = tex;
    rt->frame();
    rt->frame();
    const int before = renderer->frames;
    tex->setPixel32(1, 1, {255, 0, 0, 255});
    tex->apply();
    rt->frame();
    EXPECT_EQ(renderer->frames, before + 1);
    rt->platform().get<SceneDrawer>()->invalidate();
    rt->frame();
    EXPECT_EQ(renderer->frames, before + 2);
}

TEST_F(Pacing, InputTweensTasksAndResizesAskForFrames) {
    rt->frame();
    ASSERT_TRUE(std::isinf(rt->idleSeconds()));
    rt->postInput(InputEvent{});
    EXPECT_EQ(rt->idleSeconds(), 0);
    rt->frame();
    rt->frame();
    ASSERT_TRUE(std::isinf(rt->idleSeconds()));

    // A timed task: idle until its time, then it runs.
    (void)rt->startTask(nullptr, waitThenMove(box, 0.5));
    EXPECT_NEAR(rt->idleSeconds(), 0.5, 1e-6);
    clock->advance(0.3);
    EXPECT_NEAR(rt->idleSeconds(), 0.2, 1e-6);
    clock->advance(0.2);
    rt->frame(0);
    EXPECT_EQ(box->node()->localPosition.x, 10);
    rt->frame();
    ASSERT_TRUE(std::isinf(rt->idleSeconds()));

    // A tween asks for every frame while it plays, including its delay.
    auto* tween = box->node()->addComponent<TweenAlpha>();
    tween->from = 1;
    tween->to = 0.5f;
    tween->delay = 0.2f;
    tween->duration = 0.1f;
    tween->PlayForward();
    rt->frame();
    EXPECT_EQ(rt->idleSeconds(), 0);
    for (int i = 0; i < 30; ++i) rt->frame();
    rt->frame();
    EXPECT_TRUE(std::isinf(rt->idleSeconds()));

    // A new window size is told before the next frame handles input.
    Vec2 told{};
    rt->screenResized.add([&](Vec2 s) { told = s; });
    rt->setScreenSize({800, 600});
    EXPECT_EQ(told, (Vec2{800, 600}));
    EXPECT_EQ(rt->idleSeconds(), 0);
}

TEST(WindowFit, FirstWindowFitsTheUsableAreaKeepingItsShape) {
    struct Case {
        int wantW, wantH, usableW, usableH;
        int w, h;
    };
    const Case cases[] = {
        {1365, 768, 1920, 1040, 1365, 768},  // room enough: as wanted
        {1365, 768, 1280, 720, 1194, 672},   // too wide and too high for a 1280 x 720 display
        {2000, 800, 1280, 1024, 1264, 505},  // a stored size from a larger display: too wide
        {1365, 768, 0, 0, 1365, 768},        // no display information: as wanted
        {1365, 768, 700, 500, 684, 450},     // a display under the minimum: the display wins
    };
    for (const auto& c : cases) {
        const auto s = dapple::fitWindowToDisplay(c.wantW, c.wantH, 800, 450, c.usableW, c.usableH);
        EXPECT_EQ(s.width, c.w) << c.wantW << "x" << c.wantH << " on " << c.usableW << "x" << c.usableH;
        EXPECT_EQ(s.height, c.h) << c.wantW << "x" << c.wantH << " on " << c.usableW << "x" << c.usableH;
        if (c.usableW > 0) {
            EXPECT_LE(s.width, c.usableW);
            EXPECT_LE(s.height, c.usableH);
            EXPECT_LE(s.minWidth, s.width);
            EXPECT_LE(s.minHeight, s.height);
        }
    }
}
