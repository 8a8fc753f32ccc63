/*
 * Sizes, colours and places brush dabs on plain pixel arrays, keeping no state between calls.
 * stamp blends a dab into whatever part of the layer dabRect leaves after clipping, and a caller
 * can join such rectangles with unite to track the changed area.
 */
#include "tools/PaintCore.h"

#include <algorithm>
#include <cmath>

namespace PaintCore {

DabSize dabSize(int brushSize, int tipWidth, int tipHeight, float scaleX, float scaleY) {
    // Double precision keeps exact halves exact, so ties go to even as they should.
    auto side = [&](int tip, float scale) -> int {
        if (!(scale > 0.f) || !std::isfinite(scale)) return 0;
        // Brush size 50 with a 50-pixel tip at scale 2 gives 12.5, which rounds to the even 12.
        const double v = static_cast<double>(brushSize) / 100.0 * tip / static_cast<double>(scale);
        // Capping here keeps the cast below within int's range.
        if (!(v < 1 << 15)) return 1 << 15;
        return static_cast<int>(std::nearbyint(v));
    };
    return {side(tipWidth, scaleX), side(tipHeight, scaleY)};
}

void tint(std::vector<eng::Colour32>& dab, const eng::Colour& colour) {
    for (auto& p : dab) {
        if (p.a == 0) continue;
        p = (p.toColour() * colour).to32();
    }
}

eng::RectInt dabRect(int layerW, int layerH, int w, int h, int x, int y) {
    // A 5-wide dab at x = 10 starts at 10 - 3 = 7 and covers 7 to 11; a 4-wide one covers 8 to 11.
    const long ox = static_cast<long>(x) - (w - w / 2), oy = static_cast<long>(y) - (h - h / 2);
    const long x0 = std::max(0L, ox), x1 = std::min<long>(layerW, ox + w);
    const long y0 = std::max(0L, oy), y1 = std::min<long>(layerH, oy + h);
    if (x1 <= x0 || y1 <= y0) return {};
    return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

eng::RectInt unite(eng::RectInt a, eng::RectInt b) {
    if (a.w <= 0 || a.h <= 0) return b;
    if (b.w <= 0 || b.h <= 0) return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

void stamp(std::vector<eng::Colour32>& layer, int layerW, int layerH, const std::vector<eng::Colour32>& dab, int w,
           int h, int x, int y, bool erase, bool pixelLock) {
    if (w <= 0 || h <= 0 || dab.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) return;
    if (layer.size() < static_cast<size_t>(layerW) * static_cast<size_t>(layerH)) return;
    const eng::RectInt r = dabRect(layerW, layerH, w, h, x, y);
    const int ox = x - (w - w / 2), oy = y - (h - h / 2);
    for (int ly = r.y; ly < r.y + r.h; ++ly) {
        // Clipping keeps ly - oy and lx - ox inside the dab: at x = 1 a 5-wide dab has ox = -2, so
        // layer column 0 reads dab column 2.
        const eng::Colour32* src = dab.data() + static_cast<size_t>(ly - oy) * w;
        eng::Colour32* dst = layer.data() + static_cast<size_t>(ly) * layerW;
        for (int lx = r.x; lx < r.x + r.w; ++lx) blend(dst[lx], src[lx - ox], erase, pixelLock);
    }
}

}  // namespace PaintCore
