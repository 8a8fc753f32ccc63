#pragma once
// The arithmetic of the brush and eraser: dab size, tinting, stamping with integer blending, and
// the stamp positions along a segment. No scene, no widgets.
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/math.h"

namespace PaintCore {

struct DabSize {
    int w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
};

// round(brushSize / 100 x tip size / view scale), halves to even.
DabSize dabSize(int brushSize, int tipWidth, int tipHeight, float scaleX, float scaleY);

// Multiplies every dab pixel whose alpha is not 0 by the colour (then back to bytes, halves to even).
void tint(std::vector<eng::Colour32>& dab, const eng::Colour& colour);

// One layer pixel under one dab pixel.
inline void blend(eng::Colour32& l, const eng::Colour32& d, bool erase, bool pixelLock) {
    const int la = l.a, da = d.a;
    if (pixelLock) {
        if (la == 0) return;
        if (da == 255) {
            l = d;
            return;
        }
        const int sum = la + da;
        l.r = static_cast<std::uint8_t>((la * l.r + da * d.r) / sum);
        l.g = static_cast<std::uint8_t>((la * l.g + da * d.g) / sum);
        l.b = static_cast<std::uint8_t>((la * l.b + da * d.b) / sum);
        return;
    }
    if (erase) {
        l.a = static_cast<std::uint8_t>(la > da ? la - da : 0);
        return;
    }
    if (la == 0 || da == 255) {
        l = d;
        return;
    }
    if (da == 0) return;
    const int sum = la + da;
    l.r = static_cast<std::uint8_t>((la * l.r + da * d.r) / sum);
    l.g = static_cast<std::uint8_t>((la * l.g + da * d.g) / sum);
    l.b = static_cast<std::uint8_t>((la * l.b + da * d.b) / sum);
    const int a = la + da * (255 - la) / 255;
    l.a = static_cast<std::uint8_t>(a > 255 ? 255 : a);
}

// The layer pixels a w x h dab anchored at (x, y) covers, clipped to the layer.
eng::RectInt dabRect(int layerW, int layerH, int w, int h, int x, int y);
// The smallest rectangle holding both (an empty one adds nothing).
eng::RectInt unite(eng::RectInt a, eng::RectInt b);

// Stamps a w x h dab whose anchor lands on layer pixel (x, y): dab pixel (j, i) goes to
// (x + j - (w - w/2), y + i - (h - h/2)). Pixels outside the layer are skipped.
void stamp(std::vector<eng::Colour32>& layer, int layerW, int layerH, const std::vector<eng::Colour32>& dab, int w,
           int h, int x, int y, bool erase, bool pixelLock);

// Calls fn(position) at `start`, then every `step` towards `end`, stopping once less than a
// step is left (the previous event stamped `end`). Returns the number of stamps.
template <class F>
int forEachStamp(eng::Vec2 start, eng::Vec2 end, float step, F&& fn) {
    if (!(step > 0.f)) step = 1.f;  // a zero step would never reach the end
    int count = 0;
    for (;;) {
        fn(start);
        ++count;
        const eng::Vec2 d = end - start;
        const float dist = d.length();
        if (!std::isfinite(dist)) break;  // a broken position must not spin forever
        if (dist <= step) start = end;
        else start = start + d * (step / dist);
        if (eng::Vec2::distance(start, end) < step) break;
    }
    return count;
}

}  // namespace PaintCore
