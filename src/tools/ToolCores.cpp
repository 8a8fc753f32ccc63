/*
 * Does the pixel work of three tools on a layer texture: blending in a soft line, recolouring a
 * layer by the alpha of one pixel, and stamping an edited copy back. PaintLine works on a float
 * copy of one block, while the other two change the layer's pixels in place; each applies the
 * texture once its pixels are written. Nothing is kept between calls.
 */
#include "tools/ToolCores.h"

#include <algorithm>
#include <cmath>

#include "stickers/StickerCore.h"
#include "tools/DappleTool.h"
#include "tools/TextureScaler.h"

namespace ToolCores {

using eng::Colour;
using eng::Colour32;
using eng::Vec2;

namespace {
bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
}  // namespace

LineParams lineParams(int brushSize, float viewScale) {
    // Written as a negated test so that NaN also falls back to 1. Brush size 9 at scale 2 has half
    // = 4, giving radius 2 and hardness 8.
    if (!(viewScale > 0.f) || !std::isfinite(viewScale)) viewScale = 1;
    const float half = std::floor(static_cast<float>(brushSize) / 2.f);
    return {half / viewScale, viewScale * half};
}

Vec2 constrainedEnd(Vec2 from, Vec2 to) {
    // A tie goes to the vertical: from (0, 0) to (5, 5) ends at (0, 5).
    return std::fabs(to.x - from.x) > std::fabs(to.y - from.y) ? Vec2{to.x, from.y} : Vec2{from.x, to.y};
}

eng::RectInt PaintLine(Vec2 from, Vec2 to, float rad, const Colour& col, float hardness, eng::Texture& tex,
                       float viewScale, bool pixelLock) {
    // Equal ends are turned away because the segment's length is divided by below.
    if (!finite(from) || !finite(to) || !std::isfinite(rad) || !std::isfinite(hardness) || from == to) return {};
    if (!(viewScale > 0.f) || !std::isfinite(viewScale)) viewScale = 1;
    const float W = static_cast<float>(tex.width()), H = static_cast<float>(tex.height());
    const float pad = 2.f / viewScale + rad;
    // A negative radius can cancel the margin, and pad is a divisor in the falloff.
    if (!(pad > 0.f)) return {};
    // For x from 10 to 20 with radius 3 at scale 1, pad is 5 and the block runs from 5 to 25. A
    // line wholly off the layer clamps to zero width or height.
    const float x0 = std::clamp(std::min(from.x, to.x) - pad, 0.f, W);
    const float y0 = std::clamp(std::min(from.y, to.y) - pad, 0.f, H);
    const float x1 = std::clamp(std::max(from.x, to.x) + pad, 0.f, W);
    const float y1 = std::clamp(std::max(from.y, to.y) + pad, 0.f, H);
    const int bw = static_cast<int>(x1 - x0), bh = static_cast<int>(y1 - y0);
    const int ix = static_cast<int>(x0), iy = static_cast<int>(y0);
    if (bw <= 0 || bh <= 0) return {};

    std::vector<Colour> block = tex.getPixels(ix, iy, bw, bh);
    std::vector<float> lockedAlpha;
    // Saved before blending, since the lerp moves alpha along with the colour.
    if (pixelLock) {
        lockedAlpha.resize(block.size());
        for (size_t k = 0; k < block.size(); ++k) lockedAlpha[k] = block[k].a;
    }
    const Vec2 seg = to - from;
    const float len = seg.length();
    const Vec2 d = seg / len;
    const float dd = Vec2::dot(d, d);
    // Compared with squared distances, so far pixels are dropped without a square root.
    const float limit = (pad + 1) * (pad + 1);
    constexpr float kLn360 = 5.88610403f;
    for (int n = 0; n < bh; ++n) {
        const float py = y0 + static_cast<float>(n) + 0.5f;
        Colour* row = &block[static_cast<size_t>(n) * bw];
        for (int i = 0; i < bw; ++i) {
            const Vec2 p{x0 + static_cast<float>(i) + 0.5f, py};
            // Distance along the segment to the nearest point; clamping it to 0..len gives the
            // line round ends.
            const float t = std::clamp(Vec2::dot(p - from, d) / dd, 0.f, len);
            const Vec2 q = from + d * t;
            const float d2 = (p - q).sqrLength();
            if (d2 > limit) continue;
            // FlouGaussien: 360^(-0.01 - (dist / pad)^2.5), written with exp for speed.
            const float u = std::sqrt(d2) / pad;
            // u * u * sqrt(u) is u^2.5. On the line g is about 0.94, at u = 1 about 0.003; a
            // hardness of 8 lifts the value at u = 0.5 from 0.33 past 1, so the core turns solid
            // and the edge steeper.
            const float g = std::min(1.f, std::exp(-kLn360 * (0.01f + u * u * std::sqrt(u))));
            const float k = g * hardness;
            if (k > 0) row[i] = Colour::lerp(row[i], col, std::min(k, 1.f));
        }
    }
    if (pixelLock)
        for (size_t k = 0; k < block.size(); ++k)
            if (lockedAlpha[k] < 1.f) block[k].a = lockedAlpha[k];
    tex.setPixels(ix, iy, bw, bh, block);
    tex.applyRect({ix, iy, bw, bh});
    return {ix, iy, bw, bh};
}

FillKind fillKind(std::uint8_t seedAlpha) {
    if (seedAlpha == 0) return FillKind::Behind;
    if (seedAlpha == 255) return FillKind::Recolour;
    return FillKind::None;
}

bool fill(eng::Texture& layer, int x, int y, const Colour& colour) {
    const int W = layer.width(), H = layer.height();
    // Checked per axis: a flat index alone would let a tap past the right edge wrap to the next row.
    if (x < 0 || y < 0 || x >= W || y >= H) return false;
    auto& px = layer.mutablePixels32();
    // Decided once, before any pixel changes, and then applied to the whole layer whether or not
    // pixels touch the seed. A half-transparent seed changes nothing, yet the call still returns
    // true.
    const FillKind kind = fillKind(px[static_cast<size_t>(y) * W + x].a);
    const Colour32 c32 = colour.to32();
    const float A = std::isfinite(colour.a) ? std::clamp(colour.a, 0.f, 1.f) : 0.f;
    if (kind == FillKind::Behind) {
        for (auto& p : px) {
            // Opaque pixels would hide anything behind them.
            if (p.a == 255) continue;
            if (p.a == 0) {
                p = c32;
                continue;
            }
            const Colour q = p.toColour();
            // p.a is not 0 here, so sum is above 0. With A = 1 and a = 0.5 the fill weighs two
            // thirds, the old colour one third, and alpha becomes 1.
            const float a = q.a, sum = A + a;
            p = Colour{(colour.r * A + q.r * a) / sum, (colour.g * A + q.g * a) / sum, (colour.b * A + q.b * a) / sum,
                       a + A * (1 - a)}
                    .to32();
        }
    } else if (kind == FillKind::Recolour) {
        // Each pixel keeps its own alpha, so soft edges survive; the fill colour's alpha plays no
        // part.
        for (auto& p : px)
            if (p.a != 0) p = {c32.r, c32.g, c32.b, p.a};
    }
    layer.apply();
    return true;
}

void writeBackEdit(eng::Texture& layer, const eng::Texture& content, const EditPlacement& p) {
    // The layer is wiped before `content` is read, so the two must be different textures.
    layer.fill({0, 0, 0, 0});
    // Rotation and scale are taken relative to the view: copy scale 3 in a view at scale 2 places
    // the content at 1.5. The view scale must not be 0.
    const auto placed = StickerCore::place(content, p.copyRotation != 0, p.copyRotation - p.viewRotation,
                                           p.copyScale.x != 1,
                                           {p.copyScale.x / p.viewScale.x, p.copyScale.y / p.viewScale.y}, p.centre,
                                           layer.width(), layer.height());
    // Over a cleared layer the sticker blend gives the source pixel itself.
    const int LW = layer.width();
    auto& L = layer.mutablePixels32();
    for (int j = 0; j < placed.rect.h; ++j) {
        // No bounds test here: this counts on placed.rect lying inside the layer.
        Colour32* dst = &L[static_cast<size_t>(placed.rect.y + j) * LW + placed.rect.x];
        const Colour32* row = &placed.px[static_cast<size_t>(j) * placed.rect.w];
        for (int i = 0; i < placed.rect.w; ++i)
            if (row[i].a > 0) dst[i] = row[i];
    }
    layer.apply();
}

}  // namespace ToolCores
