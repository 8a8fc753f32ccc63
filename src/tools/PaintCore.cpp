#include "tools/PaintCore.h"

#include <algorithm>
#include <cmath>

namespace PaintCore {

DabSize dabSize(int brushSize, int tipWidth, int tipHeight, float scaleX, float scaleY) {
    // Double precision keeps exact halves exact, so ties go to even as they should.
    auto side = [&](int tip, float scale) -> int {
        if (!(scale > 0.f) || !std::isfinite(scale)) return 0;
        const double v = static_cast<double>(brushSize) / 100.0 * tip / static_cast<double>(scale);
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

void stamp(std::vector<eng::Colour32>& layer, int layerW, int layerH, const std::vector<eng::Colour32>& dab, int w,
           int h, int x, int y, bool erase, bool pixelLock) {
    if (w <= 0 || h <= 0 || dab.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) return;
    if (layer.size() < static_cast<size_t>(layerW) * static_cast<size_t>(layerH)) return;
    const int ox = x - (w - w / 2), oy = y - (h - h / 2);
    const int j0 = std::max(0, -ox), j1 = std::min(w, layerW - ox);
    const int i0 = std::max(0, -oy), i1 = std::min(h, layerH - oy);
    for (int i = i0; i < i1; ++i) {
        const eng::Colour32* src = &dab[static_cast<size_t>(i) * w];
        eng::Colour32* dst = &layer[static_cast<size_t>(oy + i) * layerW + ox];
        for (int j = j0; j < j1; ++j) blend(dst[j], src[j], erase, pixelLock);
    }
}

}  // namespace PaintCore
