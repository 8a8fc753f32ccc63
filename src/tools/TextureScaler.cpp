/*
 * Resizes an image with one filter pass along rows and one along columns, so a pixel costs the sum
 * of two short tap lists and not their product. The public entry points all end in the Window
 * overload, which does the work. Weights are laid out for the whole target size and the region is
 * cut from that, so its pixels equal those of the full result. Colour is multiplied by alpha on
 * the way in and divided again on the way out.
 */
#include "tools/TextureScaler.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The index is already clamped into the source, and the weights of one destination sample add up
// to 1.
struct Tap {
    int index;
    float weight;
};

// For each destination sample along one axis, the source samples and their normalised weights.
std::vector<std::vector<Tap>> axisTaps(int srcLen, int dstLen) {
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(dstLen));
    // Source pixels per destination pixel. The radius stays at 1 when enlarging, which is plain
    // bilinear, and grows with the scale when shrinking so that no source pixel is skipped.
    const float scale = static_cast<float>(srcLen) / static_cast<float>(dstLen);
    const float radius = std::max(1.f, scale);
    for (int i = 0; i < dstLen; ++i) {
        // Maps pixel centre to pixel centre. For 4 to 2 pixels, i = 0 has scale 2, centre 0.5 and
        // radius 2; samples -1..2 weigh 0.25, 0.75, 0.75, 0.25, then an eighth or three eighths
        // each after division by 2.
        const float centre = (static_cast<float>(i) + 0.5f) * scale - 0.5f;
        // The + 1 here and - 1 below drop samples exactly one radius away, whose weight would be
        // 0.
        const int lo = static_cast<int>(std::floor(centre - radius)) + 1;
        const int hi = static_cast<int>(std::ceil(centre + radius)) - 1;
        float total = 0;
        auto& list = taps[static_cast<size_t>(i)];
        for (int s = lo; s <= hi; ++s) {
            const float w = 1.f - std::fabs(static_cast<float>(s) - centre) / radius;
            if (w <= 0.f) continue;
            // Samples past an end repeat the edge pixel, so one index can occur several times in a
            // list.
            list.push_back({std::clamp(s, 0, srcLen - 1), w});
            total += w;
        }
        // Keeps the division below from meeting a zero total, and guarantees every list at least
        // one tap.
        if (list.empty()) {
            list.push_back({std::clamp(static_cast<int>(std::lround(centre)), 0, srcLen - 1), 1.f});
            total = 1.f;
        }
        for (auto& t : list) t.weight /= total;
    }
    return taps;
}

// r, g and b are scaled by alpha as a fraction, while a itself stays in 0..255.
struct Premul {
    float r = 0, g = 0, b = 0, a = 0;
};

std::uint8_t toByte(float v) {  // v in 0..255
    v = std::min(std::max(v, 0.f), 255.f);  // also maps NaN to 0
    // Adding and taking away 1.5 x 2^23 rounds to nearest, halves to even, without a library call.
    return static_cast<std::uint8_t>((v + 12582912.f) - 12582912.f);
}

}  // namespace

eng::TexturePtr TextureScaler::scaled(eng::Texture& src, int width, int height, eng::Colour /*c*/,
                                      eng::FilterMode mode) {
    width = std::max(1, width);
    height = std::max(1, height);
    // This changes the source's own filter setting, which stays changed after the call.
    src.filter = mode;
    auto out = eng::Texture::create(width, height);
    if (src.empty()) return out;  // nothing to sample: a transparent image of the asked size
    out->setPixels32(scaledRegion(src, width, height, {0, 0, width, height}, mode));
    out->apply();
    return out;
}

std::vector<eng::Colour32> TextureScaler::scaledRegion(const eng::Texture& src, int width, int height,
                                                       eng::RectInt region, eng::FilterMode mode) {
    // A window that covers the whole texture; it borrows the pixels for the length of this call.
    const Window win{src.pixels32().data(), src.width(), 0, 0, src.width(), src.height(), src.width(), src.height()};
    return scaledRegion(win, width, height, region, mode);
}

std::vector<eng::Colour32> TextureScaler::scaledRegion(const Window& src, int width, int height,
                                                       eng::RectInt region, eng::FilterMode mode) {
    width = std::max(1, width);
    height = std::max(1, height);
    // The upper ends are clamped to no less than the lower ones, so a region outside the image
    // becomes empty, not negative. Rows in the result have the clipped width: x = 90, w = 30 in a
    // width of 100 gives 10.
    const int x0 = std::clamp(region.x, 0, width), y0 = std::clamp(region.y, 0, height);
    const int x1 = std::clamp(region.x + region.w, x0, width), y1 = std::clamp(region.y + region.h, y0, height);
    const int rw = x1 - x0, rh = y1 - y0;
    std::vector<eng::Colour32> dst(static_cast<size_t>(rw) * static_cast<size_t>(rh));
    const int sw = src.fullW, sh = src.fullH;
    if (sw <= 0 || sh <= 0 || !src.px || dst.empty()) return dst;
    auto at = [&](int x, int y) -> eng::Colour32 {
        const int wx = x - src.x0, wy = y - src.y0;
        if (wx < 0 || wy < 0 || wx >= src.w || wy >= src.h) return {0, 0, 0, 0};
        return src.px[static_cast<size_t>(wy) * src.stride + wx];
    };

    if (mode == eng::FilterMode::Point) {
        for (int y = y0; y < y1; ++y) {
            // Samples at the pixel centre: from 2 rows to 4, y = 1 gives 0.75, row 0, and y = 2
            // gives 1.25, row 1. The min guards against rounding up to sh.
            const int sy = std::min(sh - 1, static_cast<int>((y + 0.5f) * sh / height));
            for (int x = x0; x < x1; ++x) {
                const int sx = std::min(sw - 1, static_cast<int>((x + 0.5f) * sw / width));
                dst[static_cast<size_t>(y - y0) * rw + (x - x0)] = at(sx, sy);
            }
        }
        return dst;
    }

    const auto tx = axisTaps(sw, width), ty = axisTaps(sh, height);
    // Source rows and columns the region reads.
    int rowLo = sh, rowHi = -1, colLo = sw, colHi = -1;
    // The region is not empty here and every list has a tap, so both ranges end up with at least
    // one entry.
    for (int y = y0; y < y1; ++y)
        for (const Tap& t : ty[static_cast<size_t>(y)]) rowLo = std::min(rowLo, t.index), rowHi = std::max(rowHi, t.index);
    for (int x = x0; x < x1; ++x)
        for (const Tap& t : tx[static_cast<size_t>(x)]) colLo = std::min(colLo, t.index), colHi = std::max(colHi, t.index);

    // Premultiplied source rows, then the horizontal pass over the rows the region needs.
    const int cw = colHi - colLo + 1;
    std::vector<Premul> mid(static_cast<size_t>(rw) * static_cast<size_t>(rowHi - rowLo + 1));
    std::vector<Premul> row(static_cast<size_t>(cw));
    for (int y = rowLo; y <= rowHi; ++y) {
        // The buffer is reused, so it is cleared first; whatever lies outside the window then
        // counts as transparent.
        std::fill(row.begin(), row.end(), Premul{});
        const int wy = y - src.y0;
        if (wy >= 0 && wy < src.h) {
            // Only columns both needed and inside the window are read; with no overlap the loop
            // does not run.
            const int xa = std::max(colLo, src.x0), xb = std::min(colHi + 1, src.x0 + src.w);
            const eng::Colour32* in = &src.px[static_cast<size_t>(wy) * src.stride];
            for (int x = xa; x < xb; ++x) {
                const eng::Colour32 c = in[x - src.x0];
                const float a = c.a / 255.f;
                row[static_cast<size_t>(x - colLo)] = {c.r * a, c.g * a, c.b * a, static_cast<float>(c.a)};
            }
        }
        Premul* m = &mid[static_cast<size_t>(y - rowLo) * rw];
        for (int x = x0; x < x1; ++x) {
            Premul acc;
            for (const Tap& t : tx[static_cast<size_t>(x)]) {
                const Premul& p = row[static_cast<size_t>(t.index - colLo)];
                acc.r += p.r * t.weight;
                acc.g += p.g * t.weight;
                acc.b += p.b * t.weight;
                acc.a += p.a * t.weight;
            }
            m[x - x0] = acc;
        }
    }
    // Vertical pass a whole row at a time, then back to straight alpha.
    std::vector<Premul> acc(static_cast<size_t>(rw));
    for (int y = y0; y < y1; ++y) {
        std::fill(acc.begin(), acc.end(), Premul{});
        for (const Tap& t : ty[static_cast<size_t>(y)]) {
            const Premul* m = &mid[static_cast<size_t>(t.index - rowLo) * rw];
            const float w = t.weight;
            for (int x = 0; x < rw; ++x) {
                acc[x].r += m[x].r * w;
                acc[x].g += m[x].g * w;
                acc[x].b += m[x].b * w;
                acc[x].a += m[x].a * w;
            }
        }
        eng::Colour32* out = &dst[static_cast<size_t>(y - y0) * rw];
        for (int x = 0; x < rw; ++x) {
            const Premul& a = acc[x];
            eng::Colour32 px{0, 0, 0, 0};
            if (a.a > 0.f) {
                // Averaging opaque red with a clear pixel gives r = 127.5 and a = 127.5; inv is 2,
                // so red returns to 255 at alpha 128 and does not darken.
                const float inv = 255.f / a.a;
                px = {toByte(a.r * inv), toByte(a.g * inv), toByte(a.b * inv), toByte(a.a)};
            }
            out[x] = px;
        }
    }
    return dst;
}
