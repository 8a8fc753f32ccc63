/*
 * Places a sticker on a layer by finding the visible rectangle first and computing just those
 * pixels. stamp calls place, which clips, has rotateWindow turn the part of the source it needs,
 * and then resamples or copies it; stamp blends the result into the layer row by row. rotateWindow
 * reads the unenlarged image as if scaleUpForRotation had been applied, so the side and offsets in
 * the two must stay equal.
 */
#include "stickers/StickerCore.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/DappleTool.h"
#include "tools/TextureScaler.h"

namespace StickerCore {

using eng::Colour;
using eng::Colour32;

eng::TexturePtr FlipTexture(const eng::Texture& src) {
    const int w = src.width(), h = src.height();
    auto out = eng::Texture::create(w, h);
    const auto& in = src.pixels32();
    auto& o = out->mutablePixels32();
    for (int j = 0; j < h; ++j) {
        const Colour32* row = &in[static_cast<size_t>(j) * w];
        Colour32* dst = &o[static_cast<size_t>(j) * w];
        for (int i = 0; i < w; ++i) dst[w - 1 - i] = row[i];
    }
    out->name = src.name;
    out->apply();
    return out;
}

eng::TexturePtr scaleUpForRotation(const eng::Texture& originTexture) {
    const int W = originTexture.width(), H = originTexture.height();
    const int side = std::max(W, H) + 150;
    auto out = eng::Texture::create(side, side);
    out->fill({255, 255, 255, 0});
    // An odd size puts its extra pixel before the centre: W = 5, H = 3 gives side 155 and ox = 77
    // - 3 = 74, so columns 74 to 78 are filled around centre 77.
    const int ox = side / 2 - (W - W / 2), oy = side / 2 - (H - H / 2);
    const auto& in = originTexture.pixels32();
    auto& o = out->mutablePixels32();
    for (int i = 0; i < H; ++i)
        std::copy_n(&in[static_cast<size_t>(i) * W], W, &o[static_cast<size_t>(oy + i) * side + ox]);
    out->apply();
    return out;
}

namespace {

// The window [x0, x1) x [y0, y1) of DappleTool::rotateSquare applied to scaleUpForRotation(img),
// written into `out` (rows of x1 - x0); the enlarged square is read through the original image.
void rotateWindow(const eng::Texture& img, int side, double phi, int x0, int y0, int x1, int y1,
                  std::vector<Colour32>& out) {
    // Works backwards, from output pixel to source pixel, so the turned image has no holes. At 90
    // degrees (sn = 1, cs = 0) the pixel 10 columns right of the centre reads the one 10 rows
    // below it.
    const double sn = std::sin(phi), cs = std::cos(phi);
    const int W = img.width(), H = img.height();
    const int ox = side / 2 - (W - W / 2), oy = side / 2 - (H - H / 2);
    const int half = side / 2;
    const auto& in = img.pixels32();
    const Colour32 margin{255, 255, 255, 0};
    for (int y = y0; y < y1; ++y) {
        const int dy = y - half;
        Colour32* row = &out[static_cast<size_t>(y - y0) * (x1 - x0)];
        for (int x = x0; x < x1; ++x) {
            const int dx = x - half;
            Colour32 v{0, 0, 0, 0};
            const int sy = static_cast<int>(cs * dy - sn * dx + half);
            if (sy < side) {
                const int sx = static_cast<int>(sn * dy + cs * dx + half);
                if (sx >= 0 && sx < side && sy >= 0) {
                    const int ix = sx - ox, iy = sy - oy;
                    v = ix >= 0 && ix < W && iy >= 0 && iy < H ? in[static_cast<size_t>(iy) * W + ix] : margin;
                }
            }
            row[x - x0] = v;
        }
    }
}

}  // namespace

Placed place(const eng::Texture& img, bool rotate, float angle, bool resample, eng::Vec2 scale, eng::Vec2 pos,
             int layerW, int layerH) {
    Placed out;
    if (img.empty() || !std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(angle)) return out;
    // The turned image is the enlarged square; only the part the layer shows is computed.
    const int side = std::max(img.width(), img.height()) + 150;
    // When turning, the scale applies to the whole enlarged square, margin included, so the
    // sticker inside it gets the same zoom as an unturned one.
    const int W = rotate ? side : img.width(), H = rotate ? side : img.height();
    int w = W, h = H;
    if (resample) {
        // Halves round to even: 0.5 x 101 = 50.5 becomes 50. The range test below is written as a
        // negation so that NaN, which fails both comparisons, is refused as well.
        const double dw = std::nearbyint(static_cast<double>(scale.x) * W);
        const double dh = std::nearbyint(static_cast<double>(scale.y) * H);
        // A broken zoom or size factor must not ask for an absurd image.
        if (!(dw >= 1 && dw <= 1 << 14) || !(dh >= 1 && dh <= 1 << 14)) return out;
        w = static_cast<int>(dw);
        h = static_cast<int>(dh);
    }
    // Truncation goes towards zero, so -3.7 becomes -3. The 1e7 bound is tested before the casts
    // to int, which keeps them and the subtractions after them in range.
    const double fx = std::trunc(static_cast<double>(pos.x)), fy = std::trunc(static_cast<double>(pos.y));
    if (std::fabs(fx) > 1e7 || std::fabs(fy) > 1e7) return out;
    const int ox = static_cast<int>(fx) - w / 2, oy = static_cast<int>(fy) - h / 2;
    // Visible columns and rows, counted within the placed image. With ox = -20, w = 100 and layerW
    // = 50, columns 20 to 69 show and land on layer columns 0 to 49.
    const int i0 = std::max(0, -ox), i1 = std::min(w, layerW - ox);
    const int j0 = std::max(0, -oy), j1 = std::min(h, layerH - oy);
    if (i0 >= i1 || j0 >= j1) return out;
    const int rw = i1 - i0, rh = j1 - j0;
    out.rect = {ox + i0, oy + j0, rw, rh};

    TextureScaler::Window win{img.pixels32().data(), img.width(), 0, 0, img.width(), img.height(), W, H};
    std::vector<Colour32> turned;
    if (rotate) {
        // Source window the region reads, with room for the resampling filter.
        int x0 = i0, x1 = i1, y0 = j0, y1 = j1;
        if (resample) {
            // Source pixels per output pixel. Shrinking 1000 to 250 gives kx = 4 and a margin of
            // 5, so output columns 10 to 19 read source columns 35 to 84.
            const double kx = static_cast<double>(W) / w, ky = static_cast<double>(H) / h;
            const int mx = static_cast<int>(std::ceil(std::max(1.0, kx))) + 1;
            const int my = static_cast<int>(std::ceil(std::max(1.0, ky))) + 1;
            x0 = std::max(0, static_cast<int>(std::floor(i0 * kx)) - mx);
            x1 = std::min(W, static_cast<int>(std::ceil(i1 * kx)) + mx);
            y0 = std::max(0, static_cast<int>(std::floor(j0 * ky)) - my);
            y1 = std::min(H, static_cast<int>(std::ceil(j1 * ky)) + my);
        }
        turned.resize(static_cast<size_t>(x1 - x0) * (y1 - y0));
        rotateWindow(img, side, angle * 0.017453292519943295, x0, y0, x1, y1, turned);
        // The window points into `turned`, which must therefore keep its size and outlive the
        // sampling below.
        win = {turned.data(), x1 - x0, x0, y0, x1 - x0, y1 - y0, W, H};
    }
    if (resample) {
        out.px = TextureScaler::scaledRegion(win, w, h, {i0, j0, rw, rh});
    } else {
        out.px.resize(static_cast<size_t>(rw) * rh);
        for (int j = 0; j < rh; ++j)
            std::copy_n(&win.px[static_cast<size_t>(j0 + j - win.y0) * win.stride + (i0 - win.x0)], rw,
                        &out.px[static_cast<size_t>(j) * rw]);
    }
    return out;
}

namespace {

struct ByteToFloat {
    float v[256];
    ByteToFloat() {
        for (int i = 0; i < 256; ++i) v[i] = static_cast<float>(i) / 255.f;
    }
};
// Filled during static initialisation, so stamp must not run from another file's static
// initialiser.
const ByteToFloat kByte;

Colour toColourFast(Colour32 c) { return {kByte.v[c.r], kByte.v[c.g], kByte.v[c.b], kByte.v[c.a]}; }

std::uint8_t toByteFast(float v) {
    if (!(v > 0.f)) return 0;
    if (v >= 1.f) return 255;
    // At 12582912 neighbouring floats are 1 apart, so the addition rounds to a whole number: 0.5
    // gives 127.5, then 128. Floating-point optimisation that cancels the two constants would
    // leave plain truncation.
    return static_cast<std::uint8_t>((v * 255.f + 12582912.f) - 12582912.f);  // halves to even
}

}  // namespace

eng::RectInt stamp(eng::Texture& layer, const eng::Texture& sticker, const Stamp& s) {
    if (layer.empty()) return {};
    // The view's zoom counts only when resampling: factor 2 at zoom 4 gives scale 0.5, and a 100
    // pixel sticker covers 50. A zoom of 0 gives an infinite or NaN scale, which place refuses.
    const bool resample = s.scaleFactor != 1;
    const Placed p = place(sticker, s.angle != 0, s.angle, resample,
                           {s.scaleFactor / s.viewScale.x, s.scaleFactor / s.viewScale.y}, s.pos, layer.width(),
                           layer.height());
    if (p.rect.w <= 0 || p.rect.h <= 0) return {};
    const int LW = layer.width();
    auto& L = layer.mutablePixels32();
    for (int y = 0; y < p.rect.h; ++y) {
        Colour32* dst = &L[static_cast<size_t>(p.rect.y + y) * LW + p.rect.x];
        const Colour32* row = &p.px[static_cast<size_t>(y) * p.rect.w];
        for (int i = 0; i < p.rect.w; ++i) {
            if (row[i].a == 0) continue;  // never changes the layer, locked or not
            const Colour c = toColourFast(row[i]) * s.colour;
            // Colours are weighted by alpha: a sticker pixel of alpha 0.5 over an opaque one
            // counts 0.5 / 1.5, a third, and the resulting alpha stays 1.
            const Colour b = blendSticker(c, toColourFast(dst[i]), s.pixelLocked);
            dst[i] = {toByteFast(b.r), toByteFast(b.g), toByteFast(b.b), toByteFast(b.a)};
        }
    }
    layer.applyRect(p.rect);
    return p.rect;
}

}  // namespace StickerCore
