#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "stickers/StickerCore.h"
#include "tools/ToolCores.h"

using namespace eng;

namespace {

constexpr int LW = 900, LH = 260;

TexturePtr layer() { return Texture::create(LW, LH); }

bool sameOutside(const Texture& a, const Texture& b, RectInt keep) {
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const bool in = x >= keep.x && x < keep.x + keep.w && y >= keep.y && y < keep.y + keep.h;
            if (!in && !(a.getPixel32(x, y) == b.getPixel32(x, y))) return false;
        }
    return true;
}

// A 3 x 2 sticker with distinct opaque pixels, so mirrors and turns show where each went.
TexturePtr tiny() {
    auto t = Texture::create(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) t->setPixel32(x, y, {static_cast<std::uint8_t>(10 + x), static_cast<std::uint8_t>(20 + y), 0, 255});
    t->apply();
    return t;
}

}  // namespace

// ---- Line ----

TEST(LineCore, ParamsFollowBrushAndZoom) {
    const struct {
        int brush;
        float scale, rad, hardness;
    } table[] = {{20, 1, 10, 10}, {5, 2, 1, 4}, {70, 1, 35, 35}, {1, 1, 0, 0}};
    for (const auto& c : table) {
        const auto p = ToolCores::lineParams(c.brush, c.scale);
        EXPECT_FLOAT_EQ(p.rad, c.rad) << c.brush;
        EXPECT_FLOAT_EQ(p.hardness, c.hardness) << c.brush;
    }
}

TEST(LineCore, SoftEdgeCoversTheCoreAndLeavesFarPixels) {
    // Brush 20 at scale 1: pad 12; full colour within about 0.68 x pad, nothing beyond pad + 1.
    auto t = layer();
    const Colour red{1, 0, 0, 1};
    ToolCores::PaintLine({100, 130}, {300, 130}, 10, red, 10, *t);
    // Distances from the segment's axis y = 130 to pixel centres y + 0.5.
    EXPECT_EQ(t->getPixel32(200, 130), Colour32(255, 0, 0, 255));          // 0.5 away
    EXPECT_EQ(t->getPixel32(200, 130 + 7), Colour32(255, 0, 0, 255));      // 7.5 = 0.63 pad
    const auto edge = t->getPixel32(200, 130 + 10);                        // 10.5: faded
    EXPECT_GT(edge.a, 0);
    EXPECT_LT(edge.a, 255);
    EXPECT_EQ(t->getPixel32(200, 130 + 13).a, 0);                          // 13.5 > pad + 1
    EXPECT_EQ(t->getPixel32(200, 130 - 14).a, 0);
    // The round ends: 12 past an end along the axis is faded, 14 past is untouched.
    EXPECT_EQ(t->getPixel32(86, 130).a, 0);
    EXPECT_GT(t->getPixel32(95, 130).a, 0);
}

TEST(LineCore, EndpointsWithAndWithoutTheShiftConstraint) {
    const struct {
        Vec2 from, to;
        bool shift;
        Vec2 end;
    } table[] = {
        {{100, 100}, {300, 140}, false, {300, 140}},
        {{100, 100}, {300, 140}, true, {300, 100}},   // mostly across: horizontal
        {{100, 100}, {120, 200}, true, {100, 200}},   // mostly up: vertical
        {{100, 100}, {40, 90}, true, {40, 100}},      // leftwards
        {{100, 100}, {110, 110}, true, {100, 110}},   // a tie goes vertical
    };
    for (const auto& c : table) {
        const Vec2 end = c.shift ? ToolCores::constrainedEnd(c.from, c.to) : c.to;
        EXPECT_EQ(end, c.end);
        auto t = layer();
        ToolCores::PaintLine(c.from, end, 3, {0, 0, 1, 1}, 3, *t);
        // Both endpoints are covered; a point off the line towards the unconstrained end is not.
        EXPECT_GT(t->getPixel32(static_cast<int>(c.from.x), static_cast<int>(c.from.y)).a, 200);
        EXPECT_GT(t->getPixel32(static_cast<int>(end.x) - (end.x > c.from.x ? 1 : 0),
                                static_cast<int>(end.y) - (end.y > c.from.y ? 1 : 0)).a, 200);
        if (c.shift && !(c.to == end)) {
            EXPECT_EQ(t->getPixel32(static_cast<int>(c.to.x), static_cast<int>(c.to.y)).a, 0);
        }
    }
}

TEST(LineCore, ClippedAtTheEdgesAndNothingWraps) {
    auto t = layer();
    const auto before = layer();
    const auto r = ToolCores::PaintLine({850, 250}, {1200, 400}, 20, {0, 1, 0, 1}, 20, *t);
    EXPECT_LE(r.x + r.w, LW);
    EXPECT_LE(r.y + r.h, LH);
    EXPECT_GT(t->getPixel32(899, 259).a, 0);
    for (int y = 0; y < LH; ++y) EXPECT_EQ(t->getPixel32(0, y).a, 0);  // the opposite edge
    // A line with both ends equal, or broken numbers, paints nothing.
    auto u = layer();
    EXPECT_EQ(ToolCores::PaintLine({10, 10}, {10, 10}, 5, {1, 0, 0, 1}, 5, *u).w, 0);
    EXPECT_EQ(ToolCores::PaintLine({NAN, 10}, {50, 10}, 5, {1, 0, 0, 1}, 5, *u).w, 0);
    EXPECT_TRUE(sameOutside(*u, *before, {0, 0, 0, 0}));
}

TEST(LineCore, PixelLockKeepsEveryAlphaBelowOne) {
    auto t = layer();
    t->setPixel32(200, 130, {0, 0, 255, 128});
    t->setPixel32(201, 130, {0, 0, 255, 255});
    t->apply();
    ToolCores::PaintLine({150, 130}, {250, 130}, 10, {1, 0, 0, 1}, 10, *t, 1, true);
    EXPECT_EQ(t->getPixel32(199, 130).a, 0);  // empty stays empty
    const auto half = t->getPixel32(200, 130);
    EXPECT_EQ(half.a, 128);
    EXPECT_GT(half.r, 200);
    EXPECT_EQ(t->getPixel32(201, 130), Colour32(255, 0, 0, 255));
}

// ---- Fill ----

TEST(FillCore, DecisionsByTheTappedPixel) {
    const Colour red{1, 0, 0, 1};
    struct Case {
        const char* name;
        int tapX;
        Colour32 ground, stroke, half;  // results at (0,0), the stroke (10,10) and (20,20)
    };
    // Ground transparent, an opaque blue stroke at (10,10), a half-transparent blue at (20,20).
    const Case table[] = {
        {"tap on the ground fills behind", 0, {255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}},
        {"tap on the stroke recolours the paint", 10, {0, 0, 0, 0}, {255, 0, 0, 255}, {255, 0, 0, 128}},
        {"tap on half paint changes nothing", 20, {0, 0, 0, 0}, {0, 0, 255, 255}, {0, 0, 255, 128}},
    };
    for (const auto& c : table) {
        auto t = layer();
        t->setPixel32(10, 10, {0, 0, 255, 255});
        t->setPixel32(20, 20, {0, 0, 255, 128});
        const auto v = t->version();
        EXPECT_TRUE(ToolCores::fill(*t, c.tapX, c.tapX, red)) << c.name;
        EXPECT_GT(t->version(), v) << c.name;  // written and applied even when nothing changed
        EXPECT_EQ(t->getPixel32(0, 0), c.ground) << c.name;
        EXPECT_EQ(t->getPixel32(899, 259), c.ground) << c.name;
        EXPECT_EQ(t->getPixel32(10, 10), c.stroke) << c.name;
        EXPECT_EQ(t->getPixel32(20, 20), c.half) << c.name;
    }
}

TEST(FillCore, TapsOutsideTheLayerDoNothing) {
    // (900, 0) would be index 900, the first pixel of the second row, with a flat index alone.
    const struct {
        int x, y;
    } table[] = {{900, 0}, {-1, 5}, {5, -1}, {0, 260}, {-1, 1}};
    for (const auto& c : table) {
        auto t = layer();
        const auto v = t->version();
        EXPECT_FALSE(ToolCores::fill(*t, c.x, c.y, {1, 0, 0, 1}));
        EXPECT_EQ(t->version(), v);
        EXPECT_EQ(t->getPixel32(0, 1).a, 0);
    }
}

// ---- Stickers ----

TEST(StickerCore, MirrorAndMirrorAgain) {
    auto s = tiny();
    auto m = StickerCore::FlipTexture(*s);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(m->getPixel32(2 - x, y), s->getPixel32(x, y));
    EXPECT_EQ(StickerCore::FlipTexture(*m)->pixels32(), s->pixels32());
}

TEST(StickerCore, StampPixelByPixel) {
    // At rotation 0 and size factor exactly 1 the sticker lands at its own size, whatever the zoom,
    // with floor(W / 2) columns left of the point.
    auto t = layer();
    auto s = tiny();
    StickerCore::Stamp st;
    st.pos = {100.7f, 50.2f};
    st.viewScale = {2, 2};
    const auto r = StickerCore::stamp(*t, *s, st);
    EXPECT_EQ(r, (RectInt{99, 49, 3, 2}));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(t->getPixel32(99 + x, 49 + y), s->getPixel32(x, y));
    EXPECT_EQ(t->getPixel32(98, 49).a, 0);
    EXPECT_EQ(t->getPixel32(102, 49).a, 0);

    // A mirrored sticker stamps mirrored.
    auto u = layer();
    StickerCore::stamp(*u, *StickerCore::FlipTexture(*s), st);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(u->getPixel32(99 + x, 49), s->getPixel32(2 - x, 0));
}

TEST(StickerCore, QuarterTurn) {
    // A 4 x 2 bar turned by 90 degrees stands 2 wide and 4 high about the same centre.
    auto bar = Texture::create(4, 2);
    bar->fill({255, 255, 255, 255});
    bar->setPixel32(3, 0, {255, 0, 0, 255});  // the right end is red
    bar->setPixel32(3, 1, {255, 0, 0, 255});
    auto t = layer();
    StickerCore::Stamp st;
    st.pos = {200, 100};
    st.angle = 90;
    StickerCore::stamp(*t, *bar, st);
    int covered = 0, minX = LW, maxX = -1, minY = LH, maxY = -1, redY = -1;
    for (int y = 80; y < 120; ++y)
        for (int x = 180; x < 220; ++x) {
            const auto p = t->getPixel32(x, y);
            if (p.a == 0) continue;
            ++covered;
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
            if (p.g == 0) redY = std::max(redY, y);
        }
    EXPECT_EQ(covered, 8);
    EXPECT_EQ(maxX - minX + 1, 2);
    EXPECT_EQ(maxY - minY + 1, 4);
    EXPECT_EQ(redY, maxY);  // counter-clockwise: the right end now points up
}

TEST(StickerCore, TintAndBlend) {
    auto s = Texture::create(2, 1);
    s->setPixel32(0, 0, {255, 255, 255, 255});
    s->setPixel32(1, 0, {255, 255, 255, 0});
    const struct {
        Colour colour;
        bool locked;
        Colour32 under, expect0, expect1;
    } table[] = {
        {{1, 1, 1, 1}, false, {0, 0, 255, 255}, {255, 255, 255, 255}, {0, 0, 255, 255}},  // white keeps colours
        {{1, 0, 0, 1}, false, {0, 0, 0, 0}, {255, 0, 0, 255}, {0, 0, 0, 0}},              // tinted red
        {{1, 0, 0, 0.5f}, false, {0, 0, 0, 0}, {255, 0, 0, 128}, {0, 0, 0, 0}},           // half opacity
        {{1, 0, 0, 0.5f}, false, {0, 0, 255, 255}, {85, 0, 170, 255}, {0, 0, 255, 255}},  // blended
        {{1, 0, 0, 1}, true, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},                   // locked: empty stays
        {{1, 0, 0, 1}, true, {0, 0, 255, 128}, {255, 0, 0, 255}, {0, 0, 255, 128}},       // opaque replaces
        {{1, 0, 0, 0.5f}, true, {0, 0, 255, 128}, {127, 0, 128, 128}, {0, 0, 255, 128}},  // half keeps alpha
    };
    for (const auto& c : table) {
        auto t = layer();
        t->fill(c.under);
        StickerCore::Stamp st;
        st.pos = {11, 5};
        st.colour = c.colour;
        st.pixelLocked = c.locked;
        StickerCore::stamp(*t, *s, st);
        EXPECT_EQ(t->getPixel32(10, 5), c.expect0);
        EXPECT_EQ(t->getPixel32(11, 5), c.expect1);
    }
}

TEST(StickerCore, NeverWritesOutsideTheLayer) {
    // Half off each edge and corner, turned and enlarged: only in-layer pixels change.
    auto big = Texture::create(300, 200);
    big->fill({255, 255, 255, 255});
    const Vec2 spots[] = {{0, 0}, {899, 259}, {-100, 130}, {1000, 130}, {450, -90}, {450, 340}, {-500, -500}};
    for (const Vec2 pos : spots)
        for (float angle : {0.f, 30.f}) {
            auto t = layer();
            StickerCore::Stamp st;
            st.pos = pos;
            st.angle = angle;
            st.scaleFactor = 1.5f;
            const auto r = StickerCore::stamp(*t, *big, st);
            EXPECT_GE(r.x, 0);
            EXPECT_GE(r.y, 0);
            EXPECT_LE(r.x + r.w, LW);
            EXPECT_LE(r.y + r.h, LH);
            EXPECT_EQ(t->pixels32().size(), size_t(LW) * LH);
        }
    // Wholly outside: nothing considered.
    auto t = layer();
    StickerCore::Stamp st;
    st.pos = {-2000, 100};
    EXPECT_EQ(StickerCore::stamp(*t, *big, st).w, 0);
}

// ---- Content edit write-back ----

TEST(EditCore, WriteBackShiftsScalesAndTurns) {
    auto content = layer();
    for (int y = 100; y < 110; ++y)
        for (int x = 400; x < 420; ++x) content->setPixel32(x, y, {0, 255, 0, 255});
    content->apply();
    auto count = [](const Texture& t, int& minX, int& minY, int minAlpha = 1) {
        int n = 0;
        minX = minY = 1 << 20;
        for (int y = 0; y < t.height(); ++y)
            for (int x = 0; x < t.width(); ++x)
                if (t.getPixel32(x, y).a >= minAlpha) ++n, minX = std::min(minX, x), minY = std::min(minY, y);
        return n;
    };
    int mx = 0, my = 0;
    {   // Moved by (30, -5): the block follows, the rest is cleared.
        auto t = layer();
        t->fill({9, 9, 9, 9});
        ToolCores::EditPlacement p;
        p.centre = {480, 125};
        ToolCores::writeBackEdit(*t, *content, p);
        EXPECT_EQ(count(*t, mx, my), 200);
        EXPECT_EQ(mx, 430);
        EXPECT_EQ(my, 95);
        EXPECT_EQ(t->getPixel32(0, 0), Colour32(0, 0, 0, 0));
    }
    {   // Copy scale 1 while the view is zoomed to 2: written at its own size.
        auto t = layer();
        ToolCores::EditPlacement p;
        p.viewScale = {2, 2};
        ToolCores::writeBackEdit(*t, *content, p);
        EXPECT_EQ(count(*t, mx, my), 200);
    }
    {   // Copy scale 2 over a view at 1: twice as wide and high.
        auto t = layer();
        ToolCores::EditPlacement p;
        p.copyScale = {2, 2};
        ToolCores::writeBackEdit(*t, *content, p);
        EXPECT_NEAR(count(*t, mx, my, 128), 800, 50);  // the resampled edges are soft
    }
    {   // A quarter turn keeps the area; pushed past the edge, content is lost.
        auto t = layer();
        ToolCores::EditPlacement p;
        p.copyRotation = 90;
        ToolCores::writeBackEdit(*t, *content, p);
        EXPECT_EQ(count(*t, mx, my), 200);
        ToolCores::EditPlacement off;
        off.centre = {450 + 880, 130};
        ToolCores::writeBackEdit(*t, *content, off);
        EXPECT_EQ(count(*t, mx, my), 0);
    }
}
