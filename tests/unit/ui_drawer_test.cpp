#include <gtest/gtest.h>

#include "platform/runtime.h"
#include "platform/ui/ui.h"

using namespace eng;

namespace {

// Takes the place of a real renderer: it keeps what drawFrame() was given and counts the calls, so
// no window or graphics device is needed. The methods that would return pixels or a size give
// empty results.
struct FakeRenderer : Renderer {
    int frames = 0, presents = 0;
    size_t quads = 0;
    ViewTransform view;
    void drawFrame(const DrawList& l, const ViewTransform& v, Colour) override {
        ++frames;
        quads = l.quads.size();
        view = v;
    }
    void present() override { ++presents; }
    TexturePtr readFrame() override { return nullptr; }
    TexturePtr renderToTexture(const DrawList&, const ViewTransform&, Colour) override { return nullptr; }
    Vec2 outputSize() const override { return {}; }
};

struct Drawer : ::testing::Test {
    Runtime rt{std::make_unique<ManualClock>(1.0 / 60)};
    Node* root = nullptr;
    void SetUp() override {
        rt.setScreenSize({1365, 768});
        root = rt.createNode("UI Root");
        root->addComponent<UIRoot>();
    }
    // With fill set, the widget draws a plain quad in its colour, without a sprite or texture. It
    // is returned so that a test can go on to change its size, pivot or alpha.
    Widget* fill(Node* parent, const std::string& name, int depth, Colour c) {
        auto* w = parent->addChild(name)->addComponent<Widget>();
        w->fill = true;
        w->depth = depth;
        w->colour = c;
        return w;
    }
    // Runs a frame before reading, so changes made since the last call are in the list. The list
    // is handed on by reference: finish reading it before calling again, as the tests here do.
    const DrawList& drawn() {
        rt.frame();
        return rt.platform().get<SceneDrawer>()->lastDrawList();
    }
};

}  // namespace

TEST_F(Drawer, OrdersByPanelDepthThenWidgetDepthAndMultipliesAlpha) {
    Node* pop = root->addChild("popup");
    auto* panel = pop->addComponent<Panel>();
    panel->depth = 5;
    panel->alpha = 0.5f;
    // Depth 0 inside a panel of depth 5 still lies over depth 3 outside it, as panel depth is
    // compared first. The alphas multiply: 1 * 0.5 * 0.5 = 0.25.
    fill(pop, "card", 0, {1, 0, 0, 1})->alpha = 0.5f;
    fill(root, "top", 3, {0, 1, 0, 1});
    fill(root, "bottom", 1, {0, 0, 1, 1});
    // This has the greatest widget depth, but an inactive node gives no quad, so three remain.
    fill(root, "off", 9, {1, 1, 1, 1})->node()->setActive(false);
    const auto& q = drawn().quads;
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].tint.b, 1);    // bottom
    EXPECT_EQ(q[1].tint.g, 1);    // top
    EXPECT_EQ(q[2].tint.r, 1);    // the panel's card over both
    EXPECT_FLOAT_EQ(q[2].tint.a, 0.25f);
}

TEST_F(Drawer, CornersFollowPivotTransformAndClip) {
    Node* scroll = root->addChild("scroll");
    scroll->addComponent<Panel>()->clipRect = Rect{-50, -50, 100, 100};
    auto* w = fill(scroll, "item", 0, Colour::white());
    w->size = {40, 20};
    w->pivot = {0, 0};
    w->node()->localPosition = {10, 5, 0};
    w->node()->localScale = {2, 1, 1};
    scroll->localPosition = {100, 0, 0};
    const auto& q = drawn().quads;
    ASSERT_EQ(q.size(), 1u);
    // In x the pivot puts the left edge at 0, so 0..40 scaled by 2 is 0..80, and adding 10 and 100
    // gives 110..190. In y, 0..20 plus 5 gives 5..25.
    EXPECT_EQ(q[0].corners[0], (Vec2{110, 5}));
    EXPECT_EQ(q[0].corners[2], (Vec2{190, 25}));
    ASSERT_TRUE(q[0].clip.has_value());
    // The clip moves with its panel: -50 + 100 = 50, while the width stays 100.
    EXPECT_FLOAT_EQ(q[0].clip->x, 50);
    EXPECT_FLOAT_EQ(q[0].clip->w, 100);
}

TEST_F(Drawer, RendersThroughTheRendererService) {
    auto r = std::make_shared<FakeRenderer>();
    rt.platform().set<Renderer>(r);
    fill(root, "a", 0, Colour::white());
    rt.frame();
    EXPECT_EQ(r->frames, 1);
    EXPECT_EQ(r->presents, 1);
    EXPECT_EQ(r->quads, 1u);
    // 1365 x 768 pixels for 768 units: one pixel per unit, origin at the centre.
    EXPECT_EQ(r->view.worldToPixels.point({0, 0}), (Vec2{682.5f, 384}));
    EXPECT_EQ(root->getComponent<UIRoot>()->virtualSize(), (Vec2{1365, 768}));
    // Portrait: the width is the shorter side and holds the 768 units.
    rt.setScreenSize({1536, 3072});
    // 1536 / 768 = 2 pixels per unit, already in force without another frame; the height is then
    // 3072 / 2 = 1536 units.
    EXPECT_FLOAT_EQ(root->getComponent<UIRoot>()->scale(), 2);
    EXPECT_EQ(root->getComponent<UIRoot>()->virtualSize(), (Vec2{768, 1536}));
    // The lower right corner: (384 + 384) * 2 = 1536 and (-768 + 768) * 2 = 0, so screen y counts
    // upwards from the bottom.
    EXPECT_EQ(root->getComponent<UIRoot>()->worldToScreen({384, -768}), (Vec2{1536, 0}));
}

TEST_F(Drawer, SlicedSpriteKeepsItsBorders) {
    auto tex = Texture::create(64, 64);
    auto atlas = Atlas::parse(R"({"sprites":{"bt_blc":{"x":0,"y":32,"w":32,"h":32,"border":[8,8,8,8]},
                                           "dot":{"x":40,"y":0,"w":4,"h":4}}})",
                              tex);
    ASSERT_TRUE(atlas) << atlas.error();
    // The sprite below names no atlas, so its name is looked up in the one registered under this
    // path.
    rt.platform().get<AtlasLibrary>()->add("ui/atlas.json", *atlas);
    auto* s = root->addChild("button")->addComponent<Sprite>();
    s->spriteName = "bt_blc";
    s->type = SpriteType::Sliced;
    s->size = {200, 100};
    const auto& q = drawn().quads;
    // Borders of 8 on each side cut the sprite into 3 x 3 cells, one quad each.
    ASSERT_EQ(q.size(), 9u);
    EXPECT_EQ(q[0].corners[0], (Vec2{-100, -50}));
    EXPECT_EQ(q[0].corners[2], (Vec2{-92, -42}));  // the corner cell keeps 8 units
    // The sprite starts at y = 32 of 64, hence 0.5; the first cell ends 8 pixels in from x = 0.
    EXPECT_FLOAT_EQ(q[0].uv[0].y, 0.5f);
    EXPECT_FLOAT_EQ(q[0].uv[2].x, 8 / 64.f);
    EXPECT_EQ(q[8].corners[2], (Vec2{100, 50}));

    // An unknown name draws nothing at all, not even a plain quad.
    s->spriteName = "missing";
    EXPECT_TRUE(drawn().quads.empty());
    s->spriteName = "dot";
    s->makePixelPerfect();
    EXPECT_EQ(s->size, (Vec2{4, 4}));
}

TEST(AtlasTest, RejectsSpritesOutsideTheImage) {
    auto tex = Texture::create(16, 16);
    // 10 + 10 = 20 passes the image's 16 pixels; next, two opposite borders of 3 need 6 in a
    // sprite of 4. Both, like text that is no JSON, come back as a failed result. The last case
    // fills the image exactly and is still accepted.
    EXPECT_FALSE(Atlas::parse(R"({"sprites":{"a":{"x":10,"y":0,"w":10,"h":4}}})", tex));
    EXPECT_FALSE(Atlas::parse(R"({"sprites":{"a":{"x":0,"y":0,"w":4,"h":4,"border":[3,0,3,0]}}})", tex));
    EXPECT_FALSE(Atlas::parse("not json", tex));
    EXPECT_TRUE(Atlas::parse(R"({"sprites":{"a":{"x":0,"y":0,"w":16,"h":16}}})", tex));
}

TEST(AtlasTest, TheBuiltAtlasLoads) {
    AtlasLibrary lib;
    // This needs a real atlas at the default path when the test runs, unlike the tests that build
    // their own.
    auto atlas = lib.get(lib.defaultAtlasPath);
    ASSERT_TRUE(atlas) << atlas.error();
    EXPECT_FALSE((*atlas)->sprites.empty());
    EXPECT_NE((*atlas)->find("bt_blc"), nullptr);
    auto again = lib.get(lib.defaultAtlasPath);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *atlas);  // cached
}

namespace {
// A filled widget that counts how often it is collected.
struct CountedFill : Widget {
    int collected = 0;
    void collect(DrawList& out, float parentAlpha) override {
        // Counting here tells whether the widget was visited at all, which the list of quads alone
        // could not show.
        ++collected;
        Widget::collect(out, parentAlpha);
    }
};
}  // namespace

// Scrolled content: what lies wholly outside the clip is neither collected nor drawn (a label's
// text, whose bounds only its quad tells, is left out after collecting); a card partly inside is
// drawn, clipped; a nested panel whose clip falls outside leaves out its whole subtree.
TEST_F(Drawer, ContentOutsideItsClipIsLeftOut) {
    auto r = std::make_shared<FakeRenderer>();
    rt.platform().set<Renderer>(r);
    Node* scroll = root->addChild("scroll");
    scroll->addComponent<Panel>()->clipRect = Rect{-50, -50, 100, 100};
    Node* content = scroll->addChild("content");
    auto card = [&](const std::string& name, float y, Colour c) {
        Node* n = content->addChild(name);
        n->localPosition = {0, y, 0};
        auto* w = n->addComponent<CountedFill>();
        w->fill = true;
        w->colour = c;
        w->size = {40, 40};
        auto* l = n->addChild("caption")->addComponent<Label>();
        l->setText(name);
        l->fill = false;
        return w;
    };
    auto* inside = card("inside", 0, {1, 0, 0, 1});
    auto* partly = card("partly", 60, {0, 1, 0, 1});   // 40..80 against a clip up to 50
    auto* below = card("below", -300, {0, 0, 1, 1});
    Node* nested = content->addChild("nested");
    nested->localPosition = {400, 0, 0};
    // In world x this clip covers 380..420 and the scroll's covers -50..50, so nothing of the
    // subtree can show.
    nested->addComponent<Panel>()->clipRect = Rect{-20, -20, 40, 40};
    auto* inNested = nested->addChild("deep")->addComponent<CountedFill>();
    inNested->fill = true;
    inNested->size = {1000, 1000};  // reaches into the scroll's clip, but its own panel's clip does not

    auto count = [](const DrawList& l, Colour c) {
        // Captions come out as textured quads, so skipping those leaves only the cards' plain
        // backgrounds.
        int n = 0;
        for (const auto& q : l.quads)
            if (!q.texture && q.tint == c) ++n;
        return n;
    };
    const Colour red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
    const DrawList& first = drawn();
    EXPECT_EQ(count(first, red), 1);
    EXPECT_EQ(count(first, green), 1) << "partly inside is drawn";
    EXPECT_EQ(count(first, blue), 0);
    size_t texts = 0;
    for (const auto& quad : first.quads) texts += quad.texture ? 1 : 0;
    EXPECT_EQ(texts, 2u) << "the captions of the two cards inside";
    EXPECT_EQ(r->quads, first.quads.size());
    EXPECT_EQ(inside->collected, 1);
    EXPECT_EQ(partly->collected, 1);
    EXPECT_EQ(below->collected, 0);
    EXPECT_EQ(inNested->collected, 0);

    // The card below moves from -300 to 0; the other two land at 300 and 360, past the clip's top
    // at 50.
    content->localPosition = {0, 300, 0};  // scrolled: the card below comes in, the others go
    const DrawList& second = drawn();
    EXPECT_EQ(count(second, blue), 1);
    EXPECT_EQ(count(second, red), 0);
    EXPECT_EQ(count(second, green), 0);
    EXPECT_EQ(below->collected, 1);
    // Still 1 from the first frame: once scrolled out, the card was not collected again.
    EXPECT_EQ(inside->collected, 1);
}

// A widget that holds its subtree speaks for all of it: lying wholly outside the clip, it is passed
// over with its children (not drawn, not hit) even where a child would reach into the clip; a
// widget that does not hold its subtree leaves its children to be tested one by one.
TEST_F(Drawer, AWidgetHoldingItsSubtreeOutsideTheClipIsPassedOverWholly) {
    rt.platform().set<Renderer>(std::make_shared<FakeRenderer>());
    UICamera& camera = UICamera::ensure(rt);
    const Vec2 centre = rt.screenSize() / 2;
    ASSERT_NEAR(camera.screenToWorld(centre).x, 0, 1e-3);
    ASSERT_NEAR(camera.screenToWorld(centre).y, 0, 1e-3);
    struct Case {
        bool holds;
        bool childShown;
    };
    for (const Case k : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(k.holds);
        Node* scroll = root->addChild("scroll");
        scroll->addComponent<Panel>()->clipRect = Rect{-50, -50, 100, 100};
        Node* card = scroll->addChild("card");
        card->localPosition = {0, -200, 0};
        auto* frame = card->addComponent<CountedFill>();
        frame->fill = true;
        frame->size = {40, 40};
        frame->holdsSubtree = k.holds;
        Node* child = card->addChild("child");
        child->localPosition = {0, 200, 0};  // back inside the clip
        auto* inner = child->addComponent<CountedFill>();
        inner->fill = true;
        inner->size = {20, 20};
        child->addComponent<BoxCollider>();
        drawn();
        EXPECT_EQ(frame->collected, 0);
        EXPECT_EQ(inner->collected, k.childShown ? 1 : 0);
        EXPECT_EQ(camera.raycast(centre) == child, k.childShown);
        scroll->destroy();
        rt.frame();
    }
}
