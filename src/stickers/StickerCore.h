#pragma once
// The pixel work of sticker placement: mirror, the square enlargement for rotation and the stamp
// (turned, resampled to its on-screen size, tinted, blended), clipped to the layer.
#include <vector>

#include "platform/math.h"
#include "platform/texture.h"

namespace StickerCore {

// Horizontal mirror: pixel (W - 1 - i, j) = source pixel (i, j).
eng::TexturePtr FlipTexture(const eng::Texture& src);

// A square of side max(W, H) + 150 filled with (255, 255, 255, 0) and the source centred in it,
// so that a rotation keeps the corners.
eng::TexturePtr scaleUpForRotation(const eng::Texture& originTexture);

// An image turned (enlarged first, when `rotate`), resampled by `scale` (w = round(scale.x x W),
// when `resample`), centred on the layer pixel trunc(pos) with floor(w / 2) columns to its
// left, and clipped to a layer of size layerW x layerH: the pixels that land inside and where.
struct Placed {
    std::vector<eng::Colour32> px;  // rect.w x rect.h, rows bottom-up
    eng::RectInt rect;              // in layer pixels; empty when nothing lands inside
};
Placed place(const eng::Texture& img, bool rotate, float angle, bool resample, eng::Vec2 scale, eng::Vec2 pos,
             int layerW, int layerH);

struct Stamp {
    eng::Vec2 pos;                // canvas pixel under the preview's centre
    float angle = 0;              // preview rotation minus view rotation, degrees
    float scaleFactor = 1;        // preview size factor; exactly 1 keeps the sticker's own size
    eng::Vec2 viewScale{1, 1};    // the view's zoom
    eng::Colour colour{1, 1, 1, 1};
    bool pixelLocked = false;
};

// Writes the sticker into the layer and applies it. Returns the layer rectangle that was
// considered (empty when the stamp lies wholly outside the layer).
eng::RectInt stamp(eng::Texture& layer, const eng::Texture& sticker, const Stamp& s);

// One sticker pixel over one layer pixel, float colours.
inline eng::Colour blendSticker(const eng::Colour& s, const eng::Colour& l, bool pixelLocked) {
    const float a = s.a, A = l.a;
    if (pixelLocked && A <= 0.f) return l;
    if (a >= 1.f) return s;
    if (a <= 0.f) return l;
    const float inv = 1.f / (a + A);
    return {(s.r * a + l.r * A) * inv, (s.g * a + l.g * A) * inv, (s.b * a + l.b * A) * inv,
            pixelLocked ? A : A + a * (1 - A)};
}

}  // namespace StickerCore
