/*
 * Draws the interface art from vector shapes and packs it for use at run time. iconList holds a
 * paint routine for each 64 x 64 icon; drawSprites runs them, adds the shaded buttons, panels and
 * slider parts, and gives every image a name and a border. buildAtlas takes that list, places the
 * images on one texture and describes their positions in JSON. drawBrushTip and drawLogo stand
 * apart from the atlas and return a canvas of the requested size. Order matters within each
 * drawing: an erase cuts only what is already there, and a later fill can put detail back into the
 * hole.
 */
#include "ui_art.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <nlohmann/json.hpp>

namespace ag {

namespace {

constexpr float kPi = 3.14159265358979323846f;
const Colour kWhite{1, 1, 1, 1};

// Positive angles turn counter-clockwise. With -45, a point straight above the centre moves to the
// upper right and one straight below it to the lower left, which is how the upright brush and
// eyedropper become diagonal.
Path rotated(const Path& p, Vec2 centre, float degrees) {
    const float r = degrees * kPi / 180.f, c = std::cos(r), s = std::sin(r);
    return p.transformed([=](Vec2 v) {
        const Vec2 d = v - centre;
        return Vec2{centre.x + d.x * c - d.y * s, centre.y + d.x * s + d.y * c};
    });
}

// The same rotation for a bare list of points, made on the function's own copy, so a line can be
// turned before it is stroked.
std::vector<Vec2> rotatedPoints(std::vector<Vec2> pts, Vec2 centre, float degrees) {
    const float r = degrees * kPi / 180.f, c = std::cos(r), s = std::sin(r);
    for (auto& v : pts) {
        const Vec2 d = v - centre;
        v = {centre.x + d.x * c - d.y * s, centre.y + d.x * s + d.y * c};
    }
    return pts;
}

// Drawing helpers for one 64 x 64 glyph: white strokes and fills, erasing for cut-outs.
struct Glyph {
    Canvas c{64, 64};
    void fill(const Path& p) { c.fill(p, kWhite); }
    // White matters here only for its alpha of 1, which removes the covered pixels fully.
    void erase(const Path& p) { c.fill(p, kWhite, Blend::Erase); }
    // Round caps stay on, so a stroke reaches w / 2 beyond its end points: from 12 to 52 at width
    // 5 it covers 9.5 to 54.5.
    void stroke(const std::vector<Vec2>& pts, float w = 5.f, bool closed = false) { fill(Path::stroke(pts, w, closed)); }
    void unstroke(const std::vector<Vec2>& pts, float w) { erase(Path::stroke(pts, w)); }
    // Filled arrow head whose tip is at `tip`, pointing along `dir`.
    void head(Vec2 tip, Vec2 dir, float size) {
        // `dir` may have any length but zero, since it is normalised here. `n` is the direction
        // turned left by 90 degrees and spans the base. For tip (60, 32), direction (1, 0) and
        // size 10, the base lies at x = 50 from y 23.5 to 40.5, and the point is pushed out to x =
        // 61.2.
        const Vec2 d = dir.normalized(), n{-d.y, d.x};
        const Vec2 base = tip - d * size;
        fill(Path::polygon({tip + d * 1.2f, base + n * (size * 0.85f), base - n * (size * 0.85f)}));
    }
    void slash() {
        unstroke({{10, 54}, {54, 10}}, 12);
        stroke({{12, 52}, {52, 12}}, 5);
    }
};

void magnifier(Glyph& g) {
    g.stroke(arcPoints({27, 37}, 15, 0, 360), 5.5f, true);
    // The handle starts about 16.3 from the ring's centre, between the ring's centre line at 15
    // and its outer edge at 17.75, so the two join without a gap.
    g.stroke({{38.5f, 25.5f}, {52, 12}}, 8);
}

void padlock(Glyph& g) {
    g.fill(Path::roundedRect(13, 7, 38, 29, 5));
    std::vector<Vec2> shackle{{21, 34}};
    // Going from 180 to 0 runs clockwise over the top. The arc's ends, x = 21 and 43, line up with
    // the legs, and the legs stop at y = 34, inside the body that reaches up to 36.
    auto arc = arcPoints({32, 42}, 11, 180, 0);
    shackle.insert(shackle.end(), arc.begin(), arc.end());
    shackle.push_back({43, 34});
    g.stroke(shackle, 6);
}

void eye(Glyph& g) {
    std::vector<Vec2> lens = cubicPoints({5, 32}, {16, 52}, {48, 52}, {59, 32}, 32);
    auto lower = cubicPoints({59, 32}, {48, 12}, {16, 12}, {5, 32}, 32);
    // Both curves contain the corners (59, 32) and (5, 32). The lower one's first and last points
    // are dropped so that neither corner is doubled; the closed stroke links the last point back
    // to the first.
    lens.insert(lens.end(), lower.begin() + 1, lower.end() - 1);
    g.stroke(lens, 5, true);
    g.fill(Path::circle({32, 32}, 9));
    g.erase(Path::circle({35.5f, 35.5f}, 2.8f));
}

void maskGlyph(Glyph& g) {
    g.fill(Path::roundedRect(8, 8, 48, 48, 9));
    g.erase(Path::circle({32, 32}, 14));
}

using Draw = std::function<void(Glyph&)>;

// The names become keys in the atlas JSON, so they must be unique. A repeated name would overwrite
// the earlier entry there while its image still took up space in the texture.
std::vector<std::pair<std::string, Draw>> iconList() {
    return {
        {"brush",
         [](Glyph& g) {
             Path p;
             p.add(Path::roundedRect(28.5f, 35, 7, 27, 3.5f));
             p.add(Path::roundedRect(26, 25, 12, 9, 1.5f));
             Path tip;
             tip.moveTo({26, 24}).cubicTo({25, 14}, {28, 8}, {29, 2}).cubicTo({35, 7}, {39, 14}, {38, 24}).close();
             p.add(tip);
             // The brush is modelled upright with its bristles at the bottom, then turned so they
             // point to the lower left. The cut on the next line uses the same centre and angle to
             // stay lined up with it.
             g.fill(rotated(p, {32, 32}, -45));
             g.erase(rotated(Path::rect(24, 34, 16, 1.6f), {32, 32}, -45));
         }},
        {"eraser",
         [](Glyph& g) {
             const Vec2 c{34, 38};
             g.fill(rotated(Path::roundedRect(c.x - 22, c.y - 11, 16, 22, 4), c, 45));
             // contours().front() takes the rectangle's single outline so that it can be stroked
             // as a closed line. This half stays hollow, while the other half is solid.
             g.fill(rotated(Path::stroke(Path::roundedRect(c.x - 6, c.y - 11, 28, 22, 4).contours().front(), 4.5f, true), c, 45));
             g.stroke({{28, 8}, {56, 8}}, 4.5f);
         }},
        {"sticker",
         [](Glyph& g) {
             g.fill(Path::roundedRect(9, 9, 46, 46, 8));
             // The fold is made in three steps: cut the corner off along the diagonal, clear the
             // triangle just inside it, then fill a smaller triangle there. Its straight sides
             // start at 37.5 against the cleared edge at 34, so a gap of 3.5 separates the flap
             // from the sheet.
             g.erase(Path::polygon({{34, 58}, {58, 58}, {58, 34}}));
             g.erase(Path::polygon({{34, 56}, {34, 34}, {56, 34}}));
             g.fill(Path::polygon({{37.5f, 52.5f}, {37.5f, 37.5f}, {52.5f, 37.5f}}));
             // A star cut out of the sheet.
             std::vector<Vec2> star;
             for (int i = 0; i < 10; ++i) {
                 const float a = (90.f + 36.f * static_cast<float>(i)) * kPi / 180.f, r = (i % 2) ? 4.2f : 10.f;
                 star.push_back({25 + r * std::cos(a), 26 + r * std::sin(a)});
             }
             g.erase(Path::polygon(star));
         }},
        {"bucket",
         [](Glyph& g) {
             const Vec2 c{27, 30};
             Path body = Path::polygon({{12, 42}, {42, 42}, {38, 12}, {16, 12}});
             // Body, slot and handle all turn by -28 degrees about the same centre, which keeps
             // the handle's ends on the rim at y = 42.
             g.fill(rotated(body, c, -28));
             g.erase(rotated(Path::rect(10, 37, 34, 2.5f), c, -28));
             g.stroke(rotatedPoints(arcPoints({27, 42}, 13, 180, 0), c, -28), 4.5f);
             // The drop of paint running off the lip.
             Path drop;
             drop.moveTo({52, 34}).cubicTo({47, 25}, {45, 21}, {45, 17}).cubicTo({45, 9}, {59, 9}, {59, 17}).cubicTo({59, 21}, {57, 25}, {52, 34}).close();
             g.fill(drop);
         }},
        {"line",
         [](Glyph& g) {
             g.stroke({{15, 15}, {49, 49}}, 5);
             g.fill(Path::circle({13, 13}, 7));
             g.fill(Path::circle({51, 51}, 7));
         }},
        {"edit",
         [](Glyph& g) {
             // Dashed selection frame around a four-way arrow: move the layer's content.
             const float a = 8, b = 56, d = 7;
             // t takes the values 8 and 49, the starts of the two corner dashes on a side. The
             // four calls repeat them on all four sides.
             for (float t : {a, b - d}) {
                 g.stroke({{t, a}, {t + d, a}}, 4);
                 g.stroke({{t, b}, {t + d, b}}, 4);
                 g.stroke({{a, t}, {a, t + d}}, 4);
                 g.stroke({{b, t}, {b, t + d}}, 4);
             }
             // A single pass for the middle dash of each side: 26.5 plus half of 11 is 32, the
             // centre.
             for (float t : {26.5f}) {
                 g.stroke({{t, a}, {t + 11, a}}, 4);
                 g.stroke({{t, b}, {t + 11, b}}, 4);
                 g.stroke({{a, t}, {a, t + 11}}, 4);
                 g.stroke({{b, t}, {b, t + 11}}, 4);
             }
             g.stroke({{20, 32}, {44, 32}}, 4);
             g.stroke({{32, 20}, {32, 44}}, 4);
             g.head({47, 32}, {1, 0}, 6);
             g.head({17, 32}, {-1, 0}, 6);
             g.head({32, 47}, {0, 1}, 6);
             g.head({32, 17}, {0, -1}, 6);
         }},
        {"move",
         [](Glyph& g) {
             g.stroke({{12, 32}, {52, 32}}, 5);
             g.stroke({{32, 12}, {32, 52}}, 5);
             // The head's base is at 60 - 10 = 50 and the shaft runs to 52, so they overlap and
             // the shaft's round cap disappears inside the head.
             g.head({60, 32}, {1, 0}, 10);
             g.head({4, 32}, {-1, 0}, 10);
             g.head({32, 60}, {0, 1}, 10);
             g.head({32, 4}, {0, -1}, 10);
         }},
        {"rotate",
         [](Glyph& g) {
             const auto arc = arcPoints({32, 30}, 19, 160, -110);  // clockwise, from upper left round to the top
             g.stroke(arc, 5.5f);
             const Vec2 end = arc.back();
             // The direction of clockwise travel at angle a is (sin a, -cos a). At -110 degrees it
             // is about (-0.94, 0.34), so the arrow points left and slightly up. The angle must
             // match the end of the arc above.
             const Vec2 tangent{std::sin(-110 * kPi / 180.f), -std::cos(-110 * kPi / 180.f)};
             g.head(end + tangent * 6, tangent, 9);
         }},
        {"zoom",
         [](Glyph& g) {
             magnifier(g);
             g.stroke({{20, 37}, {34, 37}}, 4.5f);
             g.stroke({{27, 30}, {27, 44}}, 4.5f);
         }},
        {"undo",
         [](Glyph& g) {
             std::vector<Vec2> p{{22, 44}, {36, 44}};
             // The half circle starts at (36, 44), where the top line ends, and finishes at (36,
             // 18), where the bottom line begins, so all the pieces form one stroke.
             auto arc = arcPoints({36, 31}, 13, 90, -90);
             p.insert(p.end(), arc.begin(), arc.end());
             p.push_back({24, 18});
             g.stroke(p, 5.5f);
             g.head({8, 44}, {-1, 0}, 12);
         }},
        {"lockPixels",
         [](Glyph& g) {
             padlock(g);
             // A checkerboard of 5 x 3 cells, each 6 wide, spanning x 17 to 47 and y 11 to 29,
             // which stays inside the lock's body. Cells with an even i + j are cut out, eight of
             // the fifteen.
             for (int i = 0; i < 5; ++i)
                 for (int j = 0; j < 3; ++j)
                     if ((i + j) % 2 == 0) g.erase(Path::rect(17 + 6.f * i, 11 + 6.f * j, 6, 6));
         }},
        {"lockLayer",
         [](Glyph& g) {
             padlock(g);
             g.erase(Path::circle({32, 25}, 4.5f));
             g.erase(Path::polygon({{30, 25}, {34, 25}, {35.5f, 13}, {28.5f, 13}}));
         }},
        {"eye", [](Glyph& g) { eye(g); }},
        {"eyeOff",
         [](Glyph& g) {
             eye(g);
             g.slash();
         }},
        {"mask", [](Glyph& g) { maskGlyph(g); }},
        {"maskOff",
         [](Glyph& g) {
             maskGlyph(g);
             g.slash();
         }},
        {"trash",
         [](Glyph& g) {
             g.fill(Path::roundedRect(10, 45, 44, 6, 2));
             // The lid's handle. Its lower ends sit at y = 50, inside the lid that reaches up to
             // 51, so they merge with it.
             g.stroke({{25, 50}, {25, 56}, {39, 56}, {39, 50}}, 4);
             g.fill(Path::polygon({{15, 41}, {49, 41}, {46, 7}, {18, 7}}));
             for (float x : {24.f, 32.f, 40.f}) g.erase(Path::roundedRect(x - 1.8f, 13, 3.6f, 23, 1.8f));
         }},
        {"plus",
         [](Glyph& g) {
             g.stroke({{12, 32}, {52, 32}}, 8);
             g.stroke({{32, 12}, {32, 52}}, 8);
         }},
        {"save",
         [](Glyph& g) {
             g.fill(Path::polygon({{8, 8}, {56, 8}, {56, 46}, {46, 56}, {8, 56}}));
             // Both windows are cut first and then partly refilled, with the shutter bar here and
             // the label's lines below, so each fill must follow its erase.
             g.erase(Path::roundedRect(18, 38, 24, 15, 1.5f));
             g.fill(Path::rect(33, 41, 6, 10));
             g.erase(Path::roundedRect(15, 12, 34, 19, 2));
             g.fill(Path::rect(19, 23, 26, 2.5f));
             g.fill(Path::rect(19, 17, 26, 2.5f));
         }},
        {"cloud",
         [](Glyph& g) {
             Path p;
             p.add(Path::circle({22, 28}, 11));
             p.add(Path::circle({35, 36}, 15));
             p.add(Path::circle({47, 28}, 10));
             // The flat base starts at y = 16, just under the lowest circle at 17, so the circles
             // don't show along the underside.
             p.add(Path::roundedRect(11, 16, 46, 18, 9));
             g.fill(p);
         }},
        {"upload",
         [](Glyph& g) {
             g.stroke({{9, 30}, {9, 9}, {55, 9}, {55, 30}}, 5);
             g.stroke({{32, 18}, {32, 48}}, 5);
             // The chevron peaks at y = 50, above the shaft's end at 48, so the arrow points up
             // out of the tray. The import icon keeps the tray and turns the arrow over.
             g.stroke({{19, 37}, {32, 50}, {45, 37}}, 5);
         }},
        {"import",
         [](Glyph& g) {
             g.stroke({{9, 30}, {9, 9}, {55, 9}, {55, 30}}, 5);
             g.stroke({{32, 56}, {32, 22}}, 5);
             g.stroke({{19, 33}, {32, 20}, {45, 33}}, 5);
         }},
        {"search", [](Glyph& g) { magnifier(g); }},
        {"sort",
         [](Glyph& g) {
             g.stroke({{9, 48}, {35, 48}}, 5);
             g.stroke({{9, 32}, {27, 32}}, 5);
             g.stroke({{9, 16}, {19, 16}}, 5);
             g.stroke({{48, 54}, {48, 16}}, 5);
             g.head({48, 6}, {0, -1}, 11);
         }},
        {"filter",
         [](Glyph& g) {
             Path p;
             p.moveTo({7, 55}).lineTo({57, 55}).lineTo({37, 31}).lineTo({37, 12}).lineTo({27, 6}).lineTo({27, 31}).close();
             g.fill(p);
         }},
        {"close",
         [](Glyph& g) {
             g.stroke({{15, 15}, {49, 49}}, 6.5f);
             g.stroke({{15, 49}, {49, 15}}, 6.5f);
         }},
        {"check", [](Glyph& g) { g.stroke({{11, 33}, {25, 18}, {53, 47}}, 7); }},
        {"colour",
         [](Glyph& g) {
             Path p;
             p.moveTo({32, 58})
                 .cubicTo({50, 58}, {60, 45}, {58, 31})
                 .cubicTo({57, 24}, {50, 25}, {46, 22})
                 .cubicTo({41, 18}, {48, 8}, {36, 6})
                 .cubicTo({18, 3}, {5, 16}, {6, 32})
                 .cubicTo({7, 47}, {18, 58}, {32, 58})
                 .close();
             g.fill(p);
             // The paint wells are holes through the palette, so the background shows in them.
             g.erase(Path::circle({38, 16}, 5));
             for (Vec2 c : {Vec2{19, 39}, Vec2{29, 48}, Vec2{42, 47}, Vec2{17, 26}}) g.erase(Path::circle(c, 5));
         }},
        {"quit",
         [](Glyph& g) {
             g.stroke({{34, 11}, {11, 11}, {11, 53}, {34, 53}}, 5);
             g.stroke({{24, 32}, {50, 32}}, 5);
             g.head({58, 32}, {1, 0}, 11);
         }},
        {"reset",
         [](Glyph& g) {
             auto arc = arcPoints({32, 32}, 19, 20, 290);  // counter-clockwise
             g.stroke(arc, 5.5f);
             const Vec2 start = arc.front();
             // The arc runs counter-clockwise, but the arrow sits at its start and points
             // backwards along it: (sin 20, -cos 20) is about (0.34, -0.94), down and slightly
             // right. The 20 must match the arc's first angle.
             const Vec2 back{std::sin(20 * kPi / 180.f), -std::cos(20 * kPi / 180.f)};
             g.head(start + back * 6, back, 9);
             g.fill(Path::circle({32, 32}, 5));
         }},
        {"menu",
         [](Glyph& g) {
             for (float y : {17.f, 32.f, 47.f}) g.stroke({{12, y}, {52, y}}, 6);
         }},
        {"tick",
         [](Glyph& g) {
             g.fill(Path::circle({32, 32}, 27));
             g.unstroke({{18, 32}, {28, 22}, {47, 42}}, 6.5f);
         }},
        {"reconfigurer",  // the loading spinner
         [](Glyph& g) {
             auto arc = arcPoints({32, 32}, 20, 30, 300);
             g.stroke(arc, 6);
             const Vec2 end = arc.back();
             const float a = 300 * kPi / 180.f;
             // (-sin a, cos a) is the counter-clockwise direction at the arc's end, about (0.87,
             // 0.5) for 300 degrees. The angle must match the last one given to arcPoints.
             g.head(end, {-std::sin(a), std::cos(a)}, 11);
         }},
        {"Dapple_Icon_RedCross",
         [](Glyph& g) {
             g.fill(Path::circle({32, 32}, 27));
             g.unstroke({{21, 21}, {43, 43}}, 6.5f);
             g.unstroke({{21, 43}, {43, 21}}, 6.5f);
         }},
        {"eyedropper",
         [](Glyph& g) {
             Path p;
             p.add(Path::roundedRect(29, 14, 6, 30, 3));          // the glass tube
             p.add(Path::roundedRect(24, 42, 16, 6, 2));          // the collar
             p.add(Path::roundedRect(27, 47, 10, 12, 5));         // the bulb
             // Turning by -45 degrees brings the tube's lower end from (32, 14) to about (19, 19).
             // The drop at (13, 13) lies further along the same diagonal, clear of the glass.
             g.fill(rotated(p, {32, 32}, -45));
             g.fill(Path::circle({13, 13}, 3.5f));               // a drop at the tip
         }},
        {"folder",
         [](Glyph& g) {
             g.fill(Path::roundedRect(8, 12, 48, 34, 5));
             g.fill(Path::roundedRect(8, 40, 22, 12, 4));
             g.erase(Path::rect(12, 38, 40, 2.5f));
         }},
        {"text",
         [](Glyph& g) {
             g.stroke({{14, 50}, {50, 50}}, 7);
             g.stroke({{32, 50}, {32, 12}}, 7);
         }},
    };
}

// The shape is inset by one pixel on every side, which keeps its smooth edge inside the texture.
// `shade` gets the height of the pixel centre above the bottom, so for h = 64 it sees values
// within 1.5 and 62.5 along the fully covered rows and 0.5 more steps only outside the shape.
eng::TexturePtr shadedRoundRect(int w, int h, float r, const std::function<float(float y)>& shade) {
    Canvas c(w, h);
    c.fill(Path::roundedRect(1, 1, static_cast<float>(w) - 2, static_cast<float>(h) - 2, r),
           [&](Vec2 p) { return grey(shade(p.y)); });
    return c.toTexture(kWhiteClear);
}

}  // namespace

Canvas drawBrushTip(int size) {
    Canvas c(size, size);
    // Distances are divided by half the size, so the profile scales with the tip. For size 100 the
    // alpha is 1 up to 14 pixels from the centre, 0.5 at 31.5 and 0 from 49 on; the corners, where
    // r passes 1, stay at 0 because smoothstep clamps.
    const float half = static_cast<float>(size) * 0.5f;
    c.fill(Path::rect(0, 0, static_cast<float>(size), static_cast<float>(size)), [half](Vec2 p) {
        const float r = Vec2::distance(p, {half, half}) / half;
        // Solid core, then a long smooth falloff that reaches zero just inside the edge.
        return Colour{1, 1, 1, 1 - smoothstep(0.28f, 0.98f, r)};
    });
    return c;
}

std::vector<Sprite> drawSprites() {
    std::vector<Sprite> out;
    for (auto& [name, draw] : iconList()) {
        // Every icon gets a new Glyph, so nothing carries over from the one before. The four zeros
        // are its border, which buildAtlas copies into the JSON.
        Glyph g;
        draw(g);
        out.push_back({name, g.c.toTexture(kWhiteClear), {0, 0, 0, 0}});
    }
    // Each non-zero border in this function is larger than the shape's inset plus its corner
    // radius, here 20 against 1 + 16, so it clears the rounded corner. Keep that when changing a
    // radius.
    out.push_back({"bt_blc", shadedRoundRect(64, 64, 16, [](float y) { return 0.90f + 0.10f * clamp01(y / 64); }), {20, 20, 20, 20}});
    out.push_back({"bt_blc_appuye",
                   shadedRoundRect(64, 64, 16,
                                   [](float y) {
                                       // Darker at the top with an inner shadow under the upper rim: pressed in.
                                       const float inner = 0.10f * std::exp(-(63 - y) / 5.f);
                                       // The gradient runs opposite to the normal button's: about
                                       // 0.96 near the bottom and 0.84 near the top, less the rim
                                       // shadow. At y = 63 the shadow takes the full 0.10, giving
                                       // about 0.74, and five pixels lower it takes less than
                                       // 0.04.
                                       return 0.84f + 0.12f * clamp01(1 - y / 64) - inner;
                                   }),
                   {20, 20, 20, 20}});
    out.push_back({"panel", shadedRoundRect(64, 64, 14, [](float) { return 1.f; }), {18, 18, 18, 18}});
    {
        Canvas c(64, 64);
        c.fill(Path::circle({32, 32}, 31), kWhite);
        out.push_back({"circle", c.toTexture(kWhiteClear), {0, 0, 0, 0}});
    }
    {
        Canvas c(64, 64);
        c.fill(Path::roundedRect(1, 1, 62, 62, 15), kWhite);
        // Inset and radius both change by 3.5 (1 to 4.5, 15 to 11.5), so the two outlines share
        // their corner centres and the frame is equally thick all the way round.
        c.fill(Path::roundedRect(4.5f, 4.5f, 55, 55, 11.5f), kWhite, Blend::Erase);
        out.push_back({"frame", c.toTexture(kWhiteClear), {20, 20, 20, 20}});
    }
    out.push_back({"slider_track", shadedRoundRect(64, 24, 8, [](float) { return 1.f; }), {10, 10, 10, 10}});
    {
        Canvas c(44, 44);
        c.fill(Path::circle({22, 22}, 20.5f), [](Vec2 p) { return grey(0.92f + 0.08f * clamp01(p.y / 44)); });
        // The grey ring covers radii 17.75 to 19.25, just inside the disc's edge at 20.5, so a
        // light rim remains outside it.
        c.fill(Path::stroke(arcPoints({22, 22}, 18.5f, 0, 360), 1.5f, true), grey(0.80f), Blend::Atop);
        out.push_back({"slider_thumb", c.toTexture(kWhiteClear), {0, 0, 0, 0}});
    }
    {
        Canvas c(256, 16);
        // Pixel centres run from 0.5 to 255.5, so taking off 0.5 and dividing by 255 gives exactly
        // 0 in the first column and 1 in the last.
        c.fill(Path::rect(0, 0, 256, 16), [](Vec2 p) { return Colour{1, 1, 1, clamp01((p.x - 0.5f) / 255.f)}; });
        out.push_back({"gradient_h", c.toTexture(kWhiteClear), {0, 0, 0, 0}});
    }
    return out;
}

Atlas buildAtlas() {
    const auto sprites = drawSprites();
    constexpr int kWidth = 512, kPad = 2;
    // Shelf packing, tallest first; the sort is stable so the layout never changes between runs.
    std::vector<size_t> order(sprites.size());
    // Sorting indices instead of sprites leaves the list in its drawing order, which the JSON
    // below follows.
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return sprites[a].image->height() > sprites[b].image->height(); });
    struct Place {
        int x, y;
    };
    // Indexed by sprite, not by position in `order`, so the copying loop can look places up
    // directly.
    std::vector<Place> at(sprites.size());
    int x = kPad, y = kPad, shelf = 0;
    for (size_t i : order) {
        const auto& img = *sprites[i].image;
        // Starts a new shelf when the image and its padding would pass the right edge. Images 64
        // wide advance x by 66, so seven fit: the eighth would need 464 + 64 + 2 = 530. An image
        // wider than 508 would not fit on a new shelf either.
        if (x + img.width() + kPad > kWidth) {
            x = kPad;
            y += shelf + kPad;
            shelf = 0;
        }
        at[i] = {x, y};
        x += img.width() + kPad;
        shelf = std::max(shelf, img.height());
    }
    // Doubles until the last shelf and its padding fit, so the height is a power of two: 424 used
    // rows give 512.
    int height = 64;
    while (height < y + shelf + kPad) height *= 2;

    auto tex = eng::Texture::create(kWidth, height);
    // The padding is white with zero alpha, so texture filtering at a sprite's edge doesn't mix in
    // a dark colour.
    tex->fill({255, 255, 255, 0});
    nlohmann::ordered_json list = nlohmann::ordered_json::object();
    for (size_t i = 0; i < sprites.size(); ++i) {
        const auto& s = sprites[i];
        const int w = s.image->width(), h = s.image->height();
        tex->setPixels32(at[i].x, at[i].y, w, h, s.image->pixels32());
        // ordered_json keeps insertion order, so the entries appear in the order of drawSprites. x
        // and y are the same coordinates that were passed to setPixels32.
        list[s.name] = {{"x", at[i].x}, {"y", at[i].y}, {"w", w}, {"h", h}, {"border", s.border}};
    }
    tex->apply();
    nlohmann::ordered_json doc;
    doc["sprites"] = list;
    return {tex, doc.dump(1)};
}

Canvas drawLogo(int size) {
    // The logo is laid out in units of a 256-pixel canvas. S shifts and scales points, but widths
    // and lengths don't pass through it and must be multiplied by k themselves. At size 512, k is
    // 2 and (18, 30) becomes (24, 82).
    const float k = static_cast<float>(size) / 256.f;
    auto S = [k](Vec2 v) { return Vec2{v.x - 6, v.y + 11} * k; };  // artwork centred on the canvas
    Canvas c(size, size);

    // The fin: swept leading edge, rounded tip, straight trailing edge.
    Path fin;
    fin.moveTo(S({18, 30}))
        .cubicTo(S({52, 52}), S({92, 130}), S({116, 190}))
        .quadTo(S({122, 204}), S({136, 204}))
        .lineTo(S({164, 204}))
        .quadTo(S({177, 204}), S({177, 190}))
        .lineTo(S({184, 44}))
        .quadTo(S({185, 30}), S({171, 30}))
        .close();
    // White rim so the emblem reads on the dark backdrop.
    c.fill(Path::stroke(fin.contours().front(), 12 * k, true), kWhite);
    const Colour bands[] = {{0.13f, 0.36f, 0.85f, 1}, {0.10f, 0.70f, 0.86f, 1}, {0.40f, 0.80f, 0.33f, 1},
                            {1.00f, 0.78f, 0.18f, 1}, {0.98f, 0.47f, 0.19f, 1}, {0.90f, 0.22f, 0.45f, 1}};
    // Painted over the rim, which is a stroke 12 * k wide centred on the outline, so only its
    // outer half stays visible.
    c.fill(fin, [&](Vec2 p) {
        // Curved colour bands, like strokes of paint sweeping up the fin.
        const float u = (p.x / k) * 0.55f + (p.y / k) * 0.85f - 0.0018f * (p.x / k - 110) * (p.x / k - 110);
        // t runs from 0 to just under 5; the upper clamp of 0.9999 keeps i at 4 or less. For
        // example u = 137.5 gives t = 2.5, the plain third colour.
        const float t = std::clamp((u - 30) / 215.f, 0.f, 0.9999f) * 5;
        const int i = static_cast<int>(t);
        // Each band keeps its own colour for the first 78 percent and blends into the next over
        // the rest: a fraction of 0.89 gives an even mix. The sixth colour is therefore reached
        // only through the blend at the end of the fifth band.
        const float f = smoothstep(0.78f, 1.0f, t - static_cast<float>(i));
        return mix(bands[i], bands[std::min(i + 1, 5)], f);
    });
    // A white cheat line across the fin, the stroke the brush has just laid down.
    std::vector<Vec2> swoosh = cubicPoints(S({40, 62}), S({90, 82}), S({130, 104}), S({200, 100}), 40);
    // The curve runs past the fin's right edge; Atop cuts it off at the silhouette, rim included.
    c.fill(Path::stroke(swoosh, 14 * k), kWhite, Blend::Atop);

    // The brush, its tip on the end of the stroke.
    const float b = 0.74f * k;
    // The brush is modelled lying along x, with the handle to the right of the origin and the
    // bristles ending at (-54 * b, -2 * b). place() later turns and moves all the parts together.
    Path handle = Path::roundedRect(0, -7 * b, 86 * b, 14 * b, 7 * b);
    Path ferrule = Path::roundedRect(-20 * b, -9 * b, 22 * b, 18 * b, 3 * b);
    Path bristles;
    bristles.moveTo({-18 * b, 9 * b})
        .cubicTo({-34 * b, 9 * b}, {-44 * b, 4 * b}, {-54 * b, -2 * b})
        .cubicTo({-40 * b, -8 * b}, {-30 * b, -9 * b}, {-18 * b, -9 * b})
        .close();
    const float angle = 48 * kPi / 180.f, ca = std::cos(angle), sa = std::sin(angle);
    const Vec2 tip = S({181, 101});
    // Solves for the origin that puts the bristles' end on `tip`: rotating (-54 * b, -2 * b) by
    // the angle and subtracting the result from `tip` gives this sum. If the bristles' end point
    // changes, 54 and 2 must change with it.
    const Vec2 at = tip + Vec2{54 * b * ca - 2 * b * sa, 54 * b * sa + 2 * b * ca};
    auto place = [&](const Path& p) {
        return p.transformed([&](Vec2 v) { return Vec2{at.x + v.x * ca - v.y * sa, at.y + v.x * sa + v.y * ca}; });
    };
    // All the white outlines go down before any colour, so one part's outline can't cover its
    // neighbour. The fills then hide the inner half of each.
    for (const Path* p : {&handle, &ferrule, &bristles}) c.fill(place(Path::stroke(p->contours().front(), 7 * b, true)), kWhite);
    c.fill(place(handle), Colour{0.16f, 0.22f, 0.36f, 1});
    c.fill(place(ferrule), [&](Vec2 p) {
        // Undoes the rotation to get the pixel's position across the ferrule, which is 18 * b wide
        // and centred on the axis. This maps one edge to 0 and the other to 1, so the shading
        // turns with the brush.
        const float t = clamp01(((p.y - at.y) * ca - (p.x - at.x) * sa) / (18 * b) + 0.5f);
        return grey(0.62f + 0.33f * t);
    });
    c.fill(place(bristles), Colour{0.90f, 0.22f, 0.45f, 1});
    return c;
}

}  // namespace ag
