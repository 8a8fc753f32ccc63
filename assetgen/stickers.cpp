/*
 * Paints a fixed catalogue of sticker images by filling vector shapes on square canvases. artList
 * pairs each name and category with a callable that paints one image, and drawStickers runs those
 * callables in list order, each on its own canvas, and converts the results to textures. The small
 * geometry helpers return point lists or polygons in canvas pixels with y pointing up, while
 * letters and digits come from a stroke table in grid units that letter() scales and centres.
 * Inside a recipe the order of fills matters, because later fills cover, clip to or erase what
 * earlier ones left.
 */
#include "stickers.h"

#include <cmath>
#include <functional>
#include <map>

#include "ui_art.h"

namespace ag {

namespace {

constexpr float kPi = 3.14159265358979323846f;
// The recipes mix S with plain numbers such as the centre 128, so changing kStickerSize alone
// would not rescale the art.
constexpr float S = static_cast<float>(kStickerSize);
const Colour kWhite{1, 1, 1, 1};

// Points along an elliptic arc, degrees counter-clockwise from +x; `to` below `from` turns clockwise.
std::vector<Vec2> arc(Vec2 c, float rx, float ry, float from, float to, int n = 40) {
    // Gives n + 1 points with both ends included. For a sweep from 0 to 360 the last point lands
    // back on the first, which is how an open stroke such as the letter O still looks closed.
    std::vector<Vec2> p;
    for (int i = 0; i <= n; ++i) {
        // The angle is interpolated in degrees and then converted. From 90 to -90 with n = 40, i =
        // 20 gives 0 degrees, so the sweep runs clockwise through the right-hand side.
        const float a = (from + (to - from) * static_cast<float>(i) / static_cast<float>(n)) * kPi / 180.f;
        p.push_back({c.x + rx * std::cos(a), c.y + ry * std::sin(a)});
    }
    return p;
}

// Appends to its own copy of `a`. Nothing is merged at the seam: if the pieces meet, the shared
// point appears twice, and if they don't, the stroke bridges the gap with a straight segment. The
// glyph table uses both effects.
std::vector<Vec2> join(std::vector<Vec2> a, const std::vector<Vec2>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Alternates outer and inner radius every 180 / points degrees, so five points give ten vertices
// 36 degrees apart. `turn` is the angle of the first tip: 90 points it straight up, and 45 with
// four points puts the tips on the diagonals.
Path starPath(Vec2 c, float outer, float inner, int points, float turn = 90) {
    std::vector<Vec2> pts;
    for (int i = 0; i < points * 2; ++i) {
        const float r = i % 2 ? inner : outer;
        const float a = (turn + 180.f * static_cast<float>(i) / static_cast<float>(points)) * kPi / 180.f;
        pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return Path::polygon(pts);
}

// A band between two curves given as functions of x over [x0, x1].
Path band(float x0, float x1, const std::function<float(float)>& lo, const std::function<float(float)>& hi,
          int n = 64) {
    // Walks the lower curve from left to right and the upper one back, which makes a single closed
    // outline of 2 * (n + 1) vertices. Where the two functions meet, the band tapers to a point.
    std::vector<Vec2> pts;
    for (int i = 0; i <= n; ++i) {
        const float x = x0 + (x1 - x0) * static_cast<float>(i) / static_cast<float>(n);
        pts.push_back({x, lo(x)});
    }
    for (int i = n; i >= 0; --i) {
        const float x = x0 + (x1 - x0) * static_cast<float>(i) / static_cast<float>(n);
        pts.push_back({x, hi(x)});
    }
    return Path::polygon(pts);
}

// Soft vertical shading, light at the top: reads as a painted relief once tinted.
Paint sheen(float lo = 0.78f) {
    // `lo` is captured by value because the returned paint outlives this call. The grey runs from
    // lo at the bottom to 1 at the top, so the default 0.78 gives 0.89 at half height.
    return [lo](Vec2 p) { return grey(lo + (1 - lo) * clamp01(p.y / S)); };
}

using Draw = std::function<void(Canvas&)>;

// ---- lettering: strokes on a 4 x 6 grid ----

using Strokes = std::vector<std::vector<Vec2>>;

// Built once, on the first call, and then shared, so the returned reference stays valid for later
// callers. Each glyph is a list of pen strokes with x from 0 to 4 and y from 0 to 6, y up. Points
// may leave the grid slightly, as the tail of Q does. Only capital letters and digits have
// entries.
const std::map<char, Strokes>& strokeFont() {
    static const std::map<char, Strokes> font = [] {
        std::map<char, Strokes> f;
        const Vec2 mid{2, 3};
        f['A'] = {{{0, 0}, {2, 6}, {4, 0}}, {{0.7f, 2}, {3.3f, 2}}};
        // Each bowl is an arc from 90 down to -90, which bulges to the right. The upper one ends
        // at (2.4, 3) and the joined point (0, 3) draws the middle bar back to the stem.
        f['B'] = {join(join({{0, 0}, {0, 6}, {2.4f, 6}}, arc({2.4f, 4.5f}, 1.5f, 1.5f, 90, -90)), {{0, 3}}),
                  join(join({{0, 3}, {2.4f, 3}}, arc({2.4f, 1.5f}, 1.6f, 1.5f, 90, -90)), {{0, 0}})};
        // Going from 40 up to 320 passes through 180, so the gap is left on the right.
        f['C'] = {arc(mid, 2, 3, 40, 320)};
        f['D'] = {join(join({{0, 0}, {0, 6}, {1.5f, 6}}, arc({1.5f, 3}, 2.5f, 3, 90, -90)), {{0, 0}})};
        f['E'] = {{{4, 6}, {0, 6}, {0, 0}, {4, 0}}, {{0, 3}, {3, 3}}};
        f['F'] = {{{4, 6}, {0, 6}, {0, 0}}, {{0, 3}, {3, 3}}};
        // The arc ends at 360 degrees, the point (4, 3), and the extra point draws the bar inwards
        // from there.
        f['G'] = {join(arc(mid, 2, 3, 45, 360), {{2.3f, 3}})};
        f['H'] = {{{0, 0}, {0, 6}}, {{4, 0}, {4, 6}}, {{0, 3}, {4, 3}}};
        f['I'] = {{{2, 0}, {2, 6}}, {{1, 6}, {3, 6}}, {{1, 0}, {3, 0}}};
        f['J'] = {join({{4, 6}, {4, 1.8f}}, arc({2.2f, 1.8f}, 1.8f, 1.8f, 0, -180))};
        f['K'] = {{{0, 0}, {0, 6}}, {{4, 6}, {0, 2.2f}}, {{1.4f, 3.4f}, {4, 0}}};
        f['L'] = {{{0, 6}, {0, 0}, {4, 0}}};
        f['M'] = {{{0, 0}, {0, 6}, {2, 2.5f}, {4, 6}, {4, 0}}};
        f['N'] = {{{0, 0}, {0, 6}, {4, 0}, {4, 6}}};
        f['O'] = {arc(mid, 2, 3, 0, 360)};
        f['P'] = {join(join({{0, 0}, {0, 6}, {2.5f, 6}}, arc({2.5f, 4.5f}, 1.5f, 1.5f, 90, -90)), {{0, 3}})};
        f['Q'] = {arc(mid, 2, 3, 0, 360), {{2.6f, 1.4f}, {4.3f, -0.3f}}};
        f['R'] = {join(join({{0, 0}, {0, 6}, {2.5f, 6}}, arc({2.5f, 4.5f}, 1.5f, 1.5f, 90, -90)), {{0, 3}}),
                  {{2, 3}, {4, 0}}};
        // The upper arc runs counter-clockwise and ends at 270 degrees, at y = 4.5 - 1.5 = 3. The
        // lower one starts at 90 degrees, at y = 1.5 + 1.5 = 3, and runs clockwise. Both are at
        // (2, 3) there, so the curve reverses without a break.
        f['S'] = {join(arc({2, 4.5f}, 1.9f, 1.5f, 20, 270), arc({2, 1.5f}, 2, 1.5f, 90, -160))};
        f['T'] = {{{0, 6}, {4, 6}}, {{2, 6}, {2, 0}}};
        f['U'] = {join(join({{0, 6}, {0, 2}}, arc({2, 2}, 2, 2, 180, 360)), {{4, 6}})};
        f['V'] = {{{0, 6}, {2, 0}, {4, 6}}};
        f['W'] = {{{0, 6}, {1, 0}, {2, 4}, {3, 0}, {4, 6}}};
        f['X'] = {{{0, 0}, {4, 6}}, {{0, 6}, {4, 0}}};
        f['Y'] = {{{0, 6}, {2, 3}, {4, 6}}, {{2, 3}, {2, 0}}};
        f['Z'] = {{{0, 6}, {4, 6}, {0, 0}, {4, 0}}};
        f['0'] = {arc(mid, 1.9f, 3, 0, 360), {{1.2f, 1.4f}, {2.8f, 4.6f}}};
        f['1'] = {{{0.8f, 4.6f}, {2.4f, 6}, {2.4f, 0}}, {{1, 0}, {3.8f, 0}}};
        // Sweeps clockwise over the top and stops at -20 degrees; the join to (0, 0) then supplies
        // the slanting stroke.
        f['2'] = {join(arc({2, 4.2f}, 2, 1.8f, 160, -20), {{0, 0}, {4, 0}})};
        f['3'] = {join(arc({2, 4.5f}, 1.8f, 1.5f, 150, -90), arc({2, 1.5f}, 2, 1.5f, 90, -150))};
        f['4'] = {{{3, 0}, {3, 6}, {0, 1.8f}, {4, 1.8f}}};
        f['5'] = {join({{3.8f, 6}, {0.4f, 6}, {0.3f, 3.3f}}, arc({2, 1.9f}, 2, 1.9f, 125, -150))};
        // The outer curve ends at (0, 3), drops to (0, 1.9) and enters the loop at 180 degrees.
        // Running on to 540 is one full turn, which closes the loop at the point where it began.
        f['6'] = {join(join(arc(mid, 2, 3, 60, 180), {{0, 1.9f}}), arc({2, 1.9f}, 2, 1.9f, 180, 540))};
        f['7'] = {{{0, 6}, {4, 6}, {1.4f, 0}}};
        f['8'] = {arc({2, 4.6f}, 1.6f, 1.4f, 0, 360), arc({2, 1.6f}, 2, 1.6f, 0, 360)};
        f['9'] = {arc({2, 4.1f}, 2, 1.9f, 0, 360), join({{4, 4.1f}}, arc(mid, 2, 3, 0, -120))};
        return f;
    }();
    return font;
}

// The callable holds only the character and looks up the strokes when it is run. at() throws
// std::out_of_range for a character without an entry, lower-case letters included.
Draw letter(char ch) {
    return [ch](Canvas& c) {
        // The grid becomes 136 x 204 pixels with its origin at (60, 26). The stroke adds 13 on
        // each side, so a full-height letter spans y 13 to 243, and the tail of Q still ends
        // almost 3 pixels above the bottom edge.
        const float unit = 34, w = 26;
        const Vec2 origin{(S - 4 * unit) / 2, (S - 6 * unit) / 2};
        for (const auto& stroke : strokeFont().at(ch)) {
            std::vector<Vec2> pts;
            for (Vec2 p : stroke) pts.push_back(origin + p * unit);
            c.fill(Path::stroke(pts, w), kWhite);
        }
    };
}

// The order of the calls below is the order of the finished stickers.
std::vector<std::tuple<std::string, std::string, Draw>> artList() {
    std::vector<std::tuple<std::string, std::string, Draw>> list;
    auto add = [&](const char* name, const char* cat, Draw d) { list.emplace_back(name, cat, std::move(d)); };

    // An upright five-point star reaches 118 above its centre but only about 95 below it, so the
    // centre is set at 122 instead of 128. That leaves about 16 pixels above and 26 below.
    add("star", "stars", [](Canvas& c) { c.fill(starPath({128, 122}, 118, 47, 5), sheen()); });
    add("star_outline", "stars", [](Canvas& c) {
        const Path outer = starPath({128, 122}, 118, 47, 5), inner = starPath({128, 122}, 88, 33, 5);
        c.fill(outer, kWhite);
        // For an erase only the paint's alpha counts, so kWhite simply means "remove fully". The
        // rim left over is 30 pixels at the tips (118 - 88) and 14 in the notches (47 - 33).
        c.fill(inner, kWhite, Blend::Erase);
    });
    add("star_sparkle", "stars", [](Canvas& c) { c.fill(starPath({128, 128}, 122, 26, 4), sheen(0.85f)); });
    add("stars_trio", "stars", [](Canvas& c) {
        c.fill(starPath({70, 150}, 58, 23, 5), kWhite);
        c.fill(starPath({176, 178}, 42, 17, 5), kWhite);
        c.fill(starPath({170, 72}, 50, 20, 5), kWhite);
    });
    add("star_ring", "stars", [](Canvas& c) {
        c.fill(Path::circle({128, 128}, 124), kWhite);
        c.fill(Path::circle({128, 128}, 106), kWhite, Blend::Erase);
        // The star has to come after the erase, which would otherwise remove it along with the
        // inside of the ring.
        c.fill(starPath({128, 124}, 92, 37, 5), sheen());
    });

    add("stripes_triple", "stripes", [](Canvas& c) {
        c.fill(Path::rect(0, 150, S, 44), kWhite);
        c.fill(Path::rect(0, 106, S, 28), grey(0.8f));
        c.fill(Path::rect(0, 74, S, 16), grey(0.62f));
    });
    add("stripes_pinstripe", "stripes", [](Canvas& c) {
        c.fill(Path::rect(0, 112, S, 56), kWhite);
        c.fill(Path::rect(0, 90, S, 8), kWhite);
    });
    add("stripes_diagonal", "stripes", [](Canvas& c) {
        for (int i = 0; i < 4; ++i) {
            // Stripes are 48 wide at a pitch of 96 and lean 256 to the right over the full height,
            // which is 45 degrees. The first one starts at x = -120, outside the canvas, and
            // enters higher up, so the upper left corner isn't left bare.
            const float x = -120 + 96 * static_cast<float>(i);
            c.fill(Path::polygon({{x, 0}, {x + 48, 0}, {x + 48 + 256, S}, {x + 256, S}}), grey(1 - 0.1f * i));
        }
    });
    add("stripe_fade", "stripes", [](Canvas& c) {
        // Alpha is clamped at 1 up to about x = 26 and then falls in a straight line to 0.1 at the
        // right edge, so the stripe never disappears completely.
        c.fill(Path::rect(0, 96, S, 64), [](Vec2 p) { return Colour{1, 1, 1, clamp01(1.1f - p.x / S)}; });
    });
    add("stripes_tapered", "stripes", [](Canvas& c) {
        for (int i = 0; i < 3; ++i) {
            // Each lower stripe is 7 thinner and 30 shorter than the one above: the first is 30
            // high and ends at x = 256, the last is 16 high and ends at 196.
            const float y = 160 - 44 * static_cast<float>(i), h = 30 - 7 * static_cast<float>(i);
            c.fill(Path::polygon({{0, y}, {S - 30.f * i, y + h * 0.5f}, {0, y + h}}), kWhite);
        }
    });

    add("swoosh", "swooshes", [](Canvas& c) {
        // The upper curve is the lower one plus a sine hump, so the thickness is 52 at the middle
        // and about 2.5 at x = 4 and x = 252.
        c.fill(band(4, 252, [](float x) { return 40 + 150 * std::pow(x / S, 2.2f); },
                    [](float x) { return 40 + 150 * std::pow(x / S, 2.2f) + 52 * std::sin(kPi * x / S); }),
               sheen());
    });
    add("swoosh_double", "swooshes", [](Canvas& c) {
        for (int i = 0; i < 2; ++i) {
            // The copies are 62 apart but at most 36 thick, so they never touch. `off` is captured
            // by value in both curves.
            const float off = 62.f * static_cast<float>(i);
            c.fill(band(4, 252, [off](float x) { return 30 + off + 120 * std::pow(x / S, 2.f); },
                        [off](float x) { return 30 + off + 120 * std::pow(x / S, 2.f) + 36 * std::sin(kPi * x / S); }),
                   grey(1 - 0.18f * i));
        }
    });
    add("swoosh_wave", "swooshes", [](Canvas& c) {
        // Both edges share one full sine period, which keeps the band 48 high everywhere and lets
        // it leave the right edge at the height where it entered on the left.
        c.fill(band(0, S, [](float x) { return 104 + 46 * std::sin(2 * kPi * x / S); },
                    [](float x) { return 152 + 46 * std::sin(2 * kPi * x / S); }),
               kWhite);
    });
    add("swoosh_tail", "swooshes", [](Canvas& c) {
        // Opens from 16 high on the left to 196 on the right. The extra factor x / S makes the
        // upper edge rise later than the lower one falls.
        c.fill(band(0, S, [](float x) { return 128 - 8 - 90 * std::pow(x / S, 1.6f); },
                    [](float x) { return 128 + 8 + 90 * std::pow(x / S, 1.6f) * (x / S); }),
               sheen(0.7f));
    });

    add("chevron", "chevrons", [](Canvas& c) { c.fill(Path::stroke({{40, 40}, {200, 128}, {40, 216}}, 60, false, false), kWhite); });
    add("chevron_double", "chevrons", [](Canvas& c) {
        c.fill(Path::stroke({{24, 48}, {130, 128}, {24, 208}}, 40, false, false), kWhite);
        c.fill(Path::stroke({{110, 48}, {216, 128}, {110, 208}}, 40, false, false), grey(0.82f));
    });
    add("chevron_triple", "chevrons", [](Canvas& c) {
        for (int i = 0; i < 3; ++i) {
            // y is the height of the point and the arms rise 40 from it, so the chevrons point
            // down. The lowest is white and the higher ones get darker.
            const float y = 40 + 62.f * static_cast<float>(i);
            c.fill(Path::stroke({{28, y + 40}, {128, y}, {228, y + 40}}, 30, false, false), grey(1 - 0.12f * i));
        }
    });
    add("arrow", "chevrons", [](Canvas& c) {
        c.fill(Path::polygon({{16, 100}, {150, 100}, {150, 56}, {244, 128}, {150, 200}, {150, 156}, {16, 156}}), sheen());
    });

    add("cheatline", "cheatlines", [](Canvas& c) {
        c.fill(Path::polygon({{0, 108}, {196, 108}, {252, 128}, {196, 148}, {0, 148}}), kWhite);
    });
    add("cheatline_double", "cheatlines", [](Canvas& c) {
        c.fill(Path::polygon({{0, 136}, {220, 136}, {250, 160}, {0, 160}}), kWhite);
        c.fill(Path::polygon({{0, 96}, {250, 96}, {220, 120}, {0, 120}}), grey(0.75f));
    });
    add("cheatline_speed", "cheatlines", [](Canvas& c) {
        // The bars share their right end at S - 2 and shrink upwards. A radius of 11 on a height
        // of 22 makes the ends full half circles.
        const float lens[] = {250, 200, 160, 120, 80};
        for (int i = 0; i < 5; ++i)
            c.fill(Path::roundedRect(S - lens[i] - 2, 40 + 38.f * i, lens[i], 22, 11), kWhite);
    });
    add("cheatline_window", "cheatlines", [](Canvas& c) {
        c.fill(Path::rect(0, 150, S, 20), kWhite);
        c.fill(Path::rect(0, 86, S, 20), kWhite);
        c.fill(Path::rect(0, 114, S, 28), grey(0.7f));
    });

    add("emblem_wings", "emblems", [](Canvas& c) {
        // `side` mirrors the feathers. Mirroring also reverses the vertex order, which does no
        // harm because Path::polygon orients its points itself.
        for (float side : {-1.f, 1.f}) {
            for (int i = 0; i < 3; ++i) {
                const float y = 150 - 22.f * static_cast<float>(i), len = 104 - 22.f * i;
                const float x0 = 128 + side * 44;
                c.fill(Path::polygon({{x0, y}, {x0 + side * len, y + 14}, {x0 + side * (len - 10), y - 10}, {x0, y - 18}}),
                       grey(1 - 0.08f * i));
            }
        }
        c.fill(Path::circle({128, 136}, 44), sheen());
        c.fill(starPath({128, 134}, 30, 12, 5), kWhite, Blend::Erase);
    });
    add("emblem_globe", "emblems", [](Canvas& c) {
        c.fill(Path::circle({128, 128}, 120), sheen(0.85f));
        const float w = 9;
        // Atop keeps the silhouette, so only the inner half of this 9-wide stroke, centred on the
        // disc's edge, becomes visible.
        c.fill(Path::stroke(arc({128, 128}, 120, 120, 0, 360), w, true), grey(0.55f), Blend::Atop);
        for (float rx : {40.f, 84.f}) c.fill(Path::stroke(arc({128, 128}, rx, 120, 0, 360), w, true), kWhite, Blend::Erase);
        c.fill(Path::rect(0, 124, S, w), kWhite, Blend::Erase);
        for (float y : {60.f, 188.f}) {
            // Half the length of the disc's chord at height y, so the parallel ends at the rim.
            // For y = 60 this is sqrt(14400 - 4624), about 98.9.
            const float half = std::sqrt(120 * 120 - (y - 128) * (y - 128));
            c.fill(Path::rect(128 - half, y - w / 2, 2 * half, w), kWhite, Blend::Erase);
        }
        c.fill(Path::rect(124, 0, w, S), kWhite, Blend::Erase);
    });
    add("emblem_bird", "emblems", [](Canvas& c) {
        Path p;
        // Follows the lower wing edges from the left tip through (128, 96) to the right tip, then
        // returns along the upper edges through (128, 150), leaving the body 54 deep at the
        // middle.
        p.moveTo({8, 150}).cubicTo({70, 190}, {110, 150}, {128, 96}).cubicTo({146, 150}, {186, 190}, {248, 150})
            .cubicTo({196, 200}, {150, 190}, {128, 150}).cubicTo({106, 190}, {60, 200}, {8, 150}).close();
        c.fill(p, sheen());
        c.fill(Path::circle({128, 74}, 14), kWhite);
    });
    add("emblem_sun", "emblems", [](Canvas& c) {
        for (int i = 0; i < 12; ++i) {
            // `b` and `d` are the base corners, 0.13 radians to either side of the tip direction.
            // The base sits at radius 70 and the disc below has radius 66, so a thin gap keeps the
            // rays apart from it.
            const float a = 30.f * static_cast<float>(i) * kPi / 180.f, b = a + 0.13f, d = a - 0.13f;
            c.fill(Path::polygon({{128 + 124 * std::cos(a), 128 + 124 * std::sin(a)}, {128 + 70 * std::cos(b), 128 + 70 * std::sin(b)},
                                  {128 + 70 * std::cos(d), 128 + 70 * std::sin(d)}}),
                   grey(0.85f));
        }
        c.fill(Path::circle({128, 128}, 66), sheen());
    });
    add("emblem_crown", "emblems", [](Canvas& c) {
        c.fill(Path::polygon({{28, 60}, {228, 60}, {244, 196}, {186, 128}, {128, 212}, {70, 128}, {12, 196}}), sheen());
        c.fill(Path::rect(28, 30, 200, 22), kWhite);
        // The comparison with 128.f is exact because x comes from the same literal. It raises the
        // middle ball to match the taller middle spike.
        for (float x : {12.f, 128.f, 244.f}) c.fill(Path::circle({x, x == 128.f ? 222.f : 204.f}, 11), kWhite);
    });
    add("emblem_compass", "emblems", [](Canvas& c) {
        c.fill(Path::circle({128, 128}, 122), kWhite);
        c.fill(Path::circle({128, 128}, 108), kWhite, Blend::Erase);
        c.fill(starPath({128, 128}, 104, 20, 4), sheen(0.7f));
        // Turned by 45 degrees so its tips fall between those of the larger star, and drawn last
        // so it lies on top at the centre.
        c.fill(starPath({128, 128}, 66, 16, 4, 45), grey(0.75f));
    });
    add("emblem_shield", "emblems", [](Canvas& c) {
        Path p;
        p.moveTo({36, 236}).lineTo({220, 236}).lineTo({220, 130}).cubicTo({220, 60}, {160, 30}, {128, 12})
            .cubicTo({96, 30}, {36, 60}, {36, 130}).close();
        c.fill(p, kWhite);
        // The bars span the whole canvas; Atop trims them to the shield's outline.
        for (int i = 0; i < 3; ++i) c.fill(Path::rect(0, 70 + 48.f * i, S, 22), grey(0.7f), Blend::Atop);
    });
    add("emblem_roundel", "emblems", [](Canvas& c) {
        c.fill(Path::circle({128, 128}, 124), kWhite);
        c.fill(Path::circle({128, 128}, 84), grey(0.7f));
        c.fill(Path::circle({128, 128}, 42), kWhite);
    });

    add("circle", "shapes", [](Canvas& c) { c.fill(Path::circle({128, 128}, 124), kWhite); });
    add("ring", "shapes", [](Canvas& c) {
        c.fill(Path::circle({128, 128}, 124), kWhite);
        c.fill(Path::circle({128, 128}, 92), kWhite, Blend::Erase);
    });
    add("square", "shapes", [](Canvas& c) { c.fill(Path::roundedRect(8, 8, 240, 240, 28), kWhite); });
    add("triangle", "shapes", [](Canvas& c) { c.fill(Path::polygon({{8, 20}, {248, 20}, {128, 236}}), kWhite); });
    add("diamond", "shapes", [](Canvas& c) { c.fill(Path::polygon({{128, 4}, {236, 128}, {128, 252}, {20, 128}}), kWhite); });
    add("heart", "shapes", [](Canvas& c) {
        Path p;
        p.moveTo({128, 20}).cubicTo({60, 80}, {0, 120}, {20, 190}).cubicTo({40, 250}, {110, 240}, {128, 190})
            .cubicTo({146, 240}, {216, 250}, {236, 190}).cubicTo({256, 120}, {196, 80}, {128, 20}).close();
        c.fill(p, kWhite);
    });

    static const char* letterNames[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                        "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    static const char* digitNames[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    // The one-character name serves both as the suffix and, through [0], as the key into the
    // stroke table. The loop limits 26 and 10 must match the array lengths.
    for (int i = 0; i < 26; ++i) list.emplace_back(std::string("letter_") + letterNames[i], "letters", letter(letterNames[i][0]));
    for (int i = 0; i < 10; ++i) list.emplace_back(std::string("digit_") + digitNames[i], "digits", letter(digitNames[i][0]));
    return list;
}

}  // namespace

std::vector<StickerArt> drawStickers() {
    std::vector<StickerArt> out;
    // The list is a temporary that the loop keeps alive, so the references bound here are valid
    // for each pass.
    for (auto& [name, cat, draw] : artList()) {
        Canvas c(kStickerSize, kStickerSize);
        draw(c);
        // Passing kWhiteClear replaces toTexture's default of black as the RGB of fully
        // transparent pixels.
        out.push_back({name, cat, c.toTexture(kWhiteClear)});
    }
    return out;
}

}  // namespace ag
