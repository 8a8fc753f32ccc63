/*
 * Checks how paint layers are combined over an aircraft template, first through the plain
 * functions blendOver and composeLivery, then through the LiveryView component. In the "normal"
 * material the mask's alpha clips the paint and the blend texture shades it; "white" uses neither.
 * The plain cases compare pixels with exact values or a floating-point reference. The component
 * cases change layers, materials and textures, then compare the cached composite() with a fresh
 * capture(). In those cases a texture edit is followed by apply() before the view is read again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/livery_view.h"
#include "platform/runtime.h"

using namespace eng;

namespace {

TexturePtr solid(int w, int h, Colour32 c) {
    auto t = Texture::create(w, h);
    t->fill(c);
    t->apply();
    return t;
}

// A null texture leaves its entry out of the material altogether, which is how the tests describe
// a missing mask or missing shading.
MaterialPtr material(const std::string& shader, TexturePtr blend, TexturePtr mask) {
    auto m = std::make_shared<Material>();
    m->shader = shader;
    if (blend) m->textures["_BlendTex"] = std::move(blend);
    if (mask) m->textures["_AlphaMap"] = std::move(mask);
    return m;
}

// Float reference of non-premultiplied "over".
Colour32 referenceOver(Colour32 d, Colour32 s) {
    const double sa = s.a / 255.0, da = d.a / 255.0;
    // The paint covers its own share and the background fills what is left. For black at alpha 128
    // over opaque white, the total alpha is 1 and each channel is 255 * (1 - 128/255) = 127.
    const double oa = sa + da * (1 - sa);
    // With both inputs fully clear there is no colour to recover, and the division below would be
    // by zero.
    if (oa <= 0) return {0, 0, 0, 0};
    auto ch = [&](double sc, double dc) {
        return static_cast<std::uint8_t>(std::lround((sc * sa + dc * da * (1 - sa)) / oa));
    };
    return {ch(s.r, d.r), ch(s.g, d.g), ch(s.b, d.b), static_cast<std::uint8_t>(std::lround(oa * 255))};
}

void expectNear(Colour32 a, Colour32 b, int tol) {
    EXPECT_NEAR(a.r, b.r, tol);
    EXPECT_NEAR(a.g, b.g, tol);
    EXPECT_NEAR(a.b, b.b, tol);
    EXPECT_NEAR(a.a, b.a, tol);
}

// One row of the table: a single flat colour each for template, mask and paint. The template
// colour serves twice, as the background and as the shading of the material.
struct PixelCase {
    const char* name;
    Colour32 templ, mask, paint;
    const char* shader;
    Colour32 expected;  // exact
};

class ComposePixel : public ::testing::TestWithParam<PixelCase> {};

TEST_P(ComposePixel, OneLayerOverTemplate) {
    const auto& c = GetParam();
    auto templ = solid(4, 2, c.templ);
    auto mat = material(c.shader, templ, solid(4, 2, c.mask));
    auto paint = solid(4, 2, c.paint);
    // The layer holds bare pointers, so paint and mat must stay alive until composeLivery has
    // returned.
    LiveryLayer layer{paint.get(), mat.get()};
    auto out = composeLivery(templ.get(), std::span(&layer, 1));
    ASSERT_EQ(out->width(), 4);
    ASSERT_EQ(out->height(), 2);
    // All inputs are flat, so every pixel must be the same; a difference at one position would
    // point to a sampling or edge error.
    for (auto px : out->pixels32()) EXPECT_EQ(px, c.expected) << c.name;
}

// Only the mask's alpha counts: black with alpha 255 lets paint through, while white with alpha 0
// blocks it. Shading multiplies each channel, so 255 * 128 / 255 gives the 128 of the second case.
INSTANTIATE_TEST_SUITE_P(
    Materials, ComposePixel,
    ::testing::Values(
        // Normal: clipped by the mask, multiplied by the shading.
        PixelCase{"inside mask, white shading", {255, 255, 255, 255}, {0, 0, 0, 255}, {200, 10, 30, 255}, "normal",
                  {200, 10, 30, 255}},
        PixelCase{"grey shading darkens paint", {128, 128, 128, 255}, {0, 0, 0, 255}, {255, 0, 255, 255}, "normal",
                  {128, 0, 128, 255}},
        PixelCase{"white paint shows the shading", {100, 200, 50, 255}, {0, 0, 0, 255}, {255, 255, 255, 255},
                  "normal", {100, 200, 50, 255}},
        PixelCase{"outside mask keeps template", {90, 80, 70, 255}, {255, 255, 255, 0}, {255, 0, 0, 255}, "normal",
                  {90, 80, 70, 255}},
        PixelCase{"outside mask, transparent template", {0, 0, 0, 0}, {0, 0, 0, 0}, {255, 0, 0, 255}, "normal",
                  {0, 0, 0, 0}},
        // White: neither mask nor shading.
        PixelCase{"white ignores mask", {90, 80, 70, 255}, {0, 0, 0, 0}, {255, 0, 0, 255}, "white",
                  {255, 0, 0, 255}},
        PixelCase{"white ignores shading", {128, 128, 128, 255}, {0, 0, 0, 255}, {255, 0, 255, 255}, "white",
                  {255, 0, 255, 255}},
        PixelCase{"white over transparent template", {0, 0, 0, 0}, {0, 0, 0, 0}, {10, 20, 30, 255}, "white",
                  {10, 20, 30, 255}},
        PixelCase{"transparent paint changes nothing", {90, 80, 70, 255}, {0, 0, 0, 255}, {255, 0, 0, 0}, "white",
                  {90, 80, 70, 255}}),
    [](const auto& info) {
        // gtest allows only letters, digits and underscores in these names, and they must be
        // unique. "inside mask, white shading" becomes "inside_mask__white_shading".
        std::string n = info.param.name;
        for (auto& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(ComposeLivery, PartialAlphaMatchesFloatReference) {
    // A fixed seed repeats the same sequence on every run with a given library, so a failure can
    // be reproduced.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 2000; ++i) {
        const Colour32 d(byte(rng), byte(rng), byte(rng), byte(rng));
        const Colour32 s(byte(rng), byte(rng), byte(rng), byte(rng));
        const Colour32 got = blendOver(d, s);
        // Clear paint must leave the background untouched to the bit, even its colour under zero
        // alpha; a rounded result would let repeated blending drift.
        if (s.a == 0) {
            EXPECT_EQ(got, d);
        } else if (s.a == 255 || d.a == 0) {
            EXPECT_EQ(got, s);  // exact where the result is the paint itself
        } else {
            // The tolerance of 1 leaves room for rounding in the blend and in the reference.
            expectNear(got, referenceOver(d, s), 1);
        }
    }
}

TEST(ComposeLivery, MaskAlphaScalesPaintAlpha) {
    auto templ = solid(2, 2, {255, 255, 255, 255});
    // The mask passes 128 of 255. The paint is black, so the white shading has no effect on it,
    // and what remains of the white background is 255 - 128 = 127.
    auto mat = material("normal", templ, solid(2, 2, {0, 0, 0, 128}));
    auto paint = solid(2, 2, {0, 0, 0, 255});
    LiveryLayer layer{paint.get(), mat.get()};
    auto out = composeLivery(templ.get(), std::span(&layer, 1));
    // Half-strength black over white.
    expectNear(out->getPixel32(0, 0), {127, 127, 127, 255}, 1);
}

TEST(ComposeLivery, MissingInputsMeanNoClipAndNoShading) {
    auto templ = solid(2, 2, {128, 128, 128, 255});
    auto mat = material("normal", nullptr, nullptr);  // catalogue not loaded yet
    auto paint = solid(2, 2, {255, 0, 0, 255});
    LiveryLayer layer{paint.get(), mat.get()};
    auto out = composeLivery(templ.get(), std::span(&layer, 1));
    // With shading the red would be 128, taken from the grey template; the full 255 shows that a
    // missing blend texture leaves the paint as it is.
    EXPECT_EQ(out->getPixel32(1, 1), Colour32(255, 0, 0, 255));
}

TEST(ComposeLivery, LayersOfOtherSizesAreSampledByPosition) {
    // The template sets the size of the result, 8 x 4; paint and mask are both mapped onto it.
    auto templ = solid(8, 4, {255, 255, 255, 255});
    auto paint = Texture::create(4, 2);  // half the size
    paint->setPixel32(1, 0, {255, 0, 0, 255});
    auto mask = solid(16, 8, {0, 0, 0, 255});  // twice the size
    // Picture pixel (2, 0) covers mask pixels x 4 to 5 and y 0 to 1. Its centre falls at (2.5 * 2,
    // 0.5 * 2) = (5, 1), which is why clearing this one mask pixel cuts it out completely.
    mask->setPixel32(5, 1, {0, 0, 0, 0});      // picture pixel (2, 0)
    auto mat = material("normal", templ, mask);
    LiveryLayer layer{paint.get(), mat.get()};
    auto out = composeLivery(templ.get(), std::span(&layer, 1));
    // Layer pixel (1, 0) covers picture pixels x 2..3, y 0..1; the mask cuts (2, 0) out.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool red = (x == 2 || x == 3) && y <= 1 && !(x == 2 && y == 0);
            EXPECT_EQ(out->getPixel32(x, y), red ? Colour32(255, 0, 0, 255) : Colour32(255, 255, 255, 255))
                << x << "," << y;
        }
}

// ---- LiveryView ------------------------------------------------------------------------------

struct ViewFixture : ::testing::Test {
    // The members are initialised in this order: the runtime has to exist before the node, and the
    // node before its component. The node and view pointers are borrowed from the runtime.
    Runtime rt{std::make_unique<ManualClock>(1.0 / 60)};
    Node* viewNode = rt.createNode("planeSprite");
    LiveryView* view = viewNode->addComponent<LiveryView>();
    TexturePtr templ = solid(900, 260, {200, 200, 200, 255});
    TexturePtr mask = Texture::create(900, 260);

    void SetUp() override {
        // The aircraft is the left half.
        for (int y = 0; y < 260; ++y)
            for (int x = 0; x < 450; ++x) mask->setPixel32(x, y, {255, 255, 255, 255});
        // The right half is never written and is expected to act as clear, so paint there is
        // clipped.
        mask->apply();
        view->material = material("normal", templ, mask);
    }
    // The layer's node is a child of the view's node, and the tests change it afterwards through
    // its public fields. Each layer gets its own texture but shares the template and the mask, so
    // an edit to either reaches them all.
    CanvasLayer* addLayer(int depth, Colour32 fill) {
        Node* n = rt.createNode("layer " + std::to_string(depth), viewNode);
        auto* l = n->addComponent<CanvasLayer>();
        l->depth = depth;
        l->texture = solid(900, 260, fill);
        l->material = material("normal", templ, mask);
        return l;
    }
};

TEST_F(ViewFixture, DepthOrderHiddenLayersAndWhiteMaterial) {
    auto* red = addLayer(1, {255, 0, 0, 255});
    auto* blue = addLayer(0, {0, 0, 255, 255});
    // 200/255 shading on the aircraft; template alone outside.
    EXPECT_EQ(view->composite()->getPixel32(10, 10), Colour32(200, 0, 0, 255));
    // x = 600 is beyond the aircraft's right edge at 450, so the mask removes both layers and the
    // bare template is left.
    EXPECT_EQ(view->composite()->getPixel32(600, 10), Colour32(200, 200, 200, 255));

    // Higher depth is drawn later. The field is changed directly and without any notice to the
    // view, so composite() has to find the change by itself.
    red->depth = -1;  // blue on top now
    EXPECT_EQ(view->composite()->getPixel32(10, 10), Colour32(0, 0, 200, 255));

    blue->node()->setActive(false);
    EXPECT_EQ(view->composite()->getPixel32(10, 10), Colour32(200, 0, 0, 255));

    red->material = material("white", templ, mask);  // mask off
    EXPECT_EQ(view->composite()->getPixel32(600, 10), Colour32(255, 0, 0, 255));

    // With the last layer hidden the picture must fall back to the template, not keep the previous
    // composite.
    red->node()->setActive(false);
    EXPECT_EQ(view->composite()->getPixel32(10, 10), Colour32(200, 200, 200, 255));
}

TEST_F(ViewFixture, CachedRecomposeEqualsFreshCapture) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> coord(0, 899), row(0, 259), byte(0, 255);
    std::vector<CanvasLayer*> layers;
    for (int i = 0; i < 10; ++i) {
        auto* l = addLayer(i, {0, 0, 0, 0});
        // Some 3000 scattered pixels of random alpha on 234,000 leave most of each layer clear, so
        // lower layers show through and a wrong order or stale layer changes the result.
        for (int k = 0; k < 3000; ++k)
            l->texture->setPixel32(coord(rng), row(rng),
                                   Colour32(byte(rng), byte(rng), byte(rng), static_cast<std::uint8_t>(byte(rng))));
        l->texture->apply();
        layers.push_back(l);
    }
    // The main check of this test: the cached path and the one that composes from scratch must
    // agree in every pixel.
    auto same = [&] { return view->composite()->pixels32() == view->capture()->pixels32(); };
    ASSERT_TRUE(same());
    const auto count = view->recomposeCount();
    view->composite();
    EXPECT_EQ(view->recomposeCount(), count) << "nothing changed, nothing recomposed";

    auto paint = [&](int i) {
        layers[static_cast<size_t>(i)]->texture->setPixel32(coord(rng), row(rng), {9, 99, 199, 255});
        layers[static_cast<size_t>(i)]->texture->apply();
    };
    paint(6);
    ASSERT_TRUE(same());
    // Layer 6 is painted a second time before the count is read. Only layers 6 to 9 may then be
    // drawn, which makes 4, while 0 to 5 must come from the cache filled earlier.
    paint(6);
    view->composite();
    EXPECT_EQ(view->lastLayersDrawn(), 4) << "layers under the painted one come from the cache";
    ASSERT_TRUE(same());
    // Painting the same layer again composes only what it changed, and says so to the renderer.
    const std::uint64_t before = view->composite()->version();
    for (int y = 100; y < 110; ++y)
        for (int x = 300; x < 320; ++x) layers[6]->texture->setPixel32(x, y, {250, 10, 10, 200});
    layers[6]->texture->apply();
    ASSERT_TRUE(same());
    // The edit covers x 300 to 319 and y 100 to 109, so the reported area is exactly 20 x 10. It
    // lies left of x = 450, inside the mask, where paint can show.
    EXPECT_EQ(view->composite()->changedSince(before), (RectInt{300, 100, 20, 10}));
    layers[6]->texture->apply();  // applied, nothing changed
    ASSERT_TRUE(same());
    // Moves to a layer below the one last painted, so anything cached that already includes layer
    // 2 is out of date.
    paint(2);
    EXPECT_TRUE(same());
    paint(8);
    EXPECT_TRUE(same());
    layers[4]->material = material("white", templ, mask);
    EXPECT_TRUE(same());
    layers[3]->node()->setActive(false);
    EXPECT_TRUE(same());
    layers[3]->node()->setActive(true);
    // Sends the top layer to the bottom, which changes the order under every other layer without
    // touching a pixel.
    layers[9]->depth = -5;
    EXPECT_TRUE(same());
    // The template is both the background and the shading of the layers, so this one edit affects
    // every stage of the composition.
    templ->setPixel32(5, 5, {1, 2, 3, 255});
    templ->apply();
    EXPECT_TRUE(same());
    EXPECT_EQ(view->composite()->getPixel32(5, 5), view->capture()->getPixel32(5, 5));
}

TEST_F(ViewFixture, DrawsOneQuadOverItsRect) {
    addLayer(0, {255, 0, 0, 255});
    viewNode->localPosition = {10, 20, 0};
    viewNode->localScale = {2, 2, 1};
    DrawList list;
    view->collect(list, 0.5f);
    ASSERT_EQ(list.quads.size(), 1u);
    const auto& q = list.quads[0];
    // The quad must refer to the composite itself; asking for it again here is harmless because
    // nothing has changed in between.
    EXPECT_EQ(q.texture, view->composite());
    // The rectangle is centred on the node: half of 900 x 260 is 450 x 130, doubled by the scale
    // to 900 x 260, around (10, 20). Corner 0 is the lower left and corner 2 the upper right.
    EXPECT_FLOAT_EQ(q.corners[0].x, 10 - 900);
    EXPECT_FLOAT_EQ(q.corners[0].y, 20 - 260);
    EXPECT_FLOAT_EQ(q.corners[2].x, 10 + 900);
    EXPECT_FLOAT_EQ(q.corners[2].y, 20 + 260);
    // The alpha handed to collect() must arrive in the quad's tint, so the whole view fades
    // without being composed again.
    EXPECT_FLOAT_EQ(q.tint.a, 0.5f);
}

}  // namespace
