// The brush and eraser arithmetic, and the shared brush size.
#include <gtest/gtest.h>

#include "tools/BrushSize.h"
#include "tools/PaintCore.h"

using eng::Colour32;

namespace {

// Checks the brush arithmetic on plain pixel vectors, with no runtime or editor. The cases follow
// a stroke: a dab gets its size from brush, tip and view scale, is tinted, is blended pixel by
// pixel, is stamped with clipping at the layer's edges and is repeated along the pointer's path.
// The last test maps the slider to the brush size and back. Expected values are exact bytes, so a
// change of rounding shows up here.
struct BlendCase {
    const char* what;
    Colour32 layer, dab;
    bool erase, lock;
    Colour32 expected;
};

// blend writes its result into the first argument; taking the layer by value keeps the table's
// entry unchanged.
Colour32 blended(Colour32 l, Colour32 d, bool erase, bool lock) {
    PaintCore::blend(l, d, erase, lock);
    return l;
}

}  // namespace

TEST(EditorPaint, BlendTable) {
    // The mixed colours weigh the dab by its share of both alphas and drop the fraction: 100 /
    // (200 + 100) of 255 is 85. Alpha is 200 + 100 - 200 * 100 / 255 = 221.6, so 221. Under the
    // lock alpha stays as it was, except where an opaque dab replaces the pixel.
    const BlendCase cases[] = {
        {"brush mixes half over half", {255, 0, 0, 128}, {0, 0, 255, 128}, false, false, {127, 0, 127, 191}},
        {"brush on empty takes the dab", {9, 9, 9, 0}, {10, 20, 30, 40}, false, false, {10, 20, 30, 40}},
        {"brush with clear dab keeps layer", {9, 8, 7, 200}, {255, 255, 255, 0}, false, false, {9, 8, 7, 200}},
        {"brush with opaque dab replaces", {9, 8, 7, 200}, {1, 2, 3, 255}, false, false, {1, 2, 3, 255}},
        {"brush adds alpha", {0, 0, 0, 200}, {255, 255, 255, 100}, false, false, {85, 85, 85, 221}},
        {"eraser lowers alpha only", {50, 60, 70, 255}, {255, 255, 255, 128}, true, false, {50, 60, 70, 127}},
        {"eraser floors at zero", {50, 60, 70, 127}, {255, 255, 255, 128}, true, false, {50, 60, 70, 0}},
        {"lock keeps empty pixels for brush", {0, 0, 0, 0}, {255, 0, 0, 255}, false, true, {0, 0, 0, 0}},
        {"lock keeps empty pixels for eraser", {0, 0, 0, 0}, {255, 255, 255, 200}, true, true, {0, 0, 0, 0}},
        {"lock opaque dab replaces with alpha", {10, 10, 10, 100}, {200, 0, 0, 255}, false, true, {200, 0, 0, 255}},
        {"lock mixes colour, keeps alpha", {255, 0, 0, 128}, {0, 0, 255, 128}, false, true, {127, 0, 127, 128}},
        {"locked eraser blends the tip's white", {0, 0, 0, 255}, {255, 255, 255, 85}, true, true, {63, 63, 63, 255}},
    };
    for (const auto& k : cases) EXPECT_EQ(blended(k.layer, k.dab, k.erase, k.lock), k.expected) << k.what;
}

TEST(EditorPaint, DabSizeFollowsBrushAndViewScaleWithTiesToEven) {
    struct Case {
        int brush, tip;
        float scale;
        int expected;
    };
    // The size is tip * brush / 100 / scale: 128 * 0.7 = 89.6 gives 90. Ties show the rounding,
    // with 63.5 going to 64 but 12.5 to 12.
    for (const Case& k : {Case{70, 128, 1, 90}, Case{50, 127, 1, 64}, Case{10, 125, 1, 12}, Case{30, 125, 1, 38},
                          Case{70, 128, 2, 45}, Case{35, 128, 0.5f, 90}, Case{4, 128, 8, 1}}) {
        const auto d = PaintCore::dabSize(k.brush, k.tip, k.tip, k.scale, k.scale);
        EXPECT_EQ(d.w, k.expected) << k.brush << " " << k.tip << " " << k.scale;
        EXPECT_EQ(d.h, k.expected);
    }
    // 5.12 / 20 rounds to 0, and a view scale of 0 must give an empty dab as well, not a huge one.
    EXPECT_TRUE(PaintCore::dabSize(4, 128, 128, 20, 20).empty());
    EXPECT_TRUE(PaintCore::dabSize(35, 128, 128, 0, 0).empty());
}

TEST(EditorPaint, TintMultipliesOnlyVisibleDabPixels) {
    std::vector<Colour32> dab = {{255, 255, 255, 128}, {255, 255, 255, 0}, {255, 255, 255, 255}};
    PaintCore::tint(dab, {1, 0.5f, 0, 0.5f});
    // 255 * 0.5 = 127.5 rounds up to 128, while alpha 128 * 0.5 gives 64.
    EXPECT_EQ(dab[0], (Colour32{255, 128, 0, 64}));
    EXPECT_EQ(dab[1], (Colour32{255, 255, 255, 0}));
    EXPECT_EQ(dab[2], (Colour32{255, 128, 0, 128}));
}

TEST(EditorPaint, StampAnchorsTheDabAndClipsAtTheEdges) {
    const int W = 20, H = 6;
    std::vector<Colour32> layer(W * H);
    std::vector<Colour32> dab(4 * 4, Colour32{1, 2, 3, 255});
    // The dab starts at the position less half its size, rounded up: 10 - 2 = 8 here, 0 - 3 = -3
    // for the five-wide dab below.
    PaintCore::stamp(layer, W, H, dab, 4, 4, 10, 3, false, false);  // covers x 8..11, y 1..4
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            EXPECT_EQ(layer[y * W + x].a, (x >= 8 && x <= 11 && y >= 1 && y <= 4) ? 255 : 0) << x << "," << y;

    std::vector<Colour32> edge(W * H);
    std::vector<Colour32> dab5(5 * 5, Colour32{1, 2, 3, 255});
    PaintCore::stamp(edge, W, H, dab5, 5, 5, 0, 2, false, false);  // columns -3..1: only 0 and 1 land
    for (int y = 0; y < H; ++y) {
        // Rows lie end to end in the vector, so an unclipped column -1 would land in the last
        // column of the row before, and -3 in column W - 3.
        EXPECT_EQ(edge[y * W + W - 1].a, 0) << "right edge untouched, row " << y;
        EXPECT_EQ(edge[y * W + W - 3].a, 0);
    }
    EXPECT_EQ(edge[2 * W + 0].a, 255);
    EXPECT_EQ(edge[2 * W + 1].a, 255);
    EXPECT_EQ(edge[2 * W + 2].a, 0);
    // Entirely off the layer: nothing at all.
    std::vector<Colour32> off(W * H);
    PaintCore::stamp(off, W, H, dab5, 5, 5, -40, 300, false, false);
    for (const auto& p : off) EXPECT_EQ(p.a, 0);
}

TEST(EditorPaint, StampsAlongASegmentStopShortOfThePreviousPosition) {
    const float step = 3.5f;  // brush 35
    std::vector<eng::Vec2> at;
    // The count is the whole number of steps in the distance, at least one: 10.5 steps give ten
    // stamps, at 0 to 9 steps. The far end is left out, so joined segments do not stamp it twice.
    const int n = PaintCore::forEachStamp({0, 0}, {10.5f * step, 0}, step, [&](eng::Vec2 p) { at.push_back(p); });
    EXPECT_EQ(n, 10);
    ASSERT_EQ(at.size(), 10u);
    EXPECT_EQ(at.front(), (eng::Vec2{0, 0}));
    EXPECT_NEAR(at.back().x, 9 * step, 1e-3);
    EXPECT_EQ(PaintCore::forEachStamp({5, 5}, {5, 5}, step, [](eng::Vec2) {}), 1);
    EXPECT_EQ(PaintCore::forEachStamp({0, 0}, {0, 2}, step, [](eng::Vec2) {}), 1);
    EXPECT_EQ(PaintCore::forEachStamp({0, 0}, {0, 7}, step, [](eng::Vec2) {}), 2);
    // A NaN distance must still end the loop, after a single stamp.
    EXPECT_EQ(PaintCore::forEachStamp({0, 0}, {NAN, 1}, step, [](eng::Vec2) {}), 1);
}

TEST(EditorPaint, SliderValueAndSizeMapBothWays) {
    struct Case {
        float value;
        int size;
    };
    // The size is value * 70, rounded and held within 4..70: 0.25 gives 17.5, so 18, and 0.01
    // gives 0.7, raised to 4.
    for (const Case& k : {Case{0.5f, 35}, Case{0.01f, 4}, Case{1, 70}, Case{0, 4}, Case{1.7f, 70}, Case{0.25f, 18}})
        EXPECT_EQ(BrushSize::sizeForValue(k.value), k.size) << k.value;
    EXPECT_FLOAT_EQ(BrushSize::valueForSize(35), 0.5f);
    // 23 / 70 has no exact float, so the way back has to round, not truncate, to be sure of 23.
    EXPECT_EQ(BrushSize::sizeForValue(BrushSize::valueForSize(23)), 23);
}
