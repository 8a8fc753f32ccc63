#pragma once
// Resamples a texture to a new size on the CPU.
#include <vector>

#include "platform/math.h"
#include "platform/texture.h"

class TextureScaler {
public:
    // Bilinear (a tent filter that widens when shrinking, so small dabs stay smooth) on
    // premultiplied colour, so transparent areas stay transparent without dark fringes.
    // Point mode picks the nearest source pixel. Sizes below 1 become 1: never an empty image.
    // The colour argument is not used.
    static eng::TexturePtr scaled(eng::Texture& src, int width, int height, eng::Colour c = eng::Colour::white(),
                                  eng::FilterMode mode = eng::FilterMode::Bilinear);
    // Only the part `region` (clipped to width x height) of the image `scaled` would give, row
    // by row from the region's bottom-left: for callers that keep a small window of a big result.
    static std::vector<eng::Colour32> scaledRegion(const eng::Texture& src, int width, int height,
                                                   eng::RectInt region,
                                                   eng::FilterMode mode = eng::FilterMode::Bilinear);

    // A source known only in part: pixel (x, y) of a fullW x fullH image is
    // px[(y - y0) * stride + (x - x0)] inside the window, transparent outside it.
    struct Window {
        const eng::Colour32* px = nullptr;
        int stride = 0, x0 = 0, y0 = 0, w = 0, h = 0;  // the window
        int fullW = 0, fullH = 0;
    };
    static std::vector<eng::Colour32> scaledRegion(const Window& src, int width, int height, eng::RectInt region,
                                                   eng::FilterMode mode = eng::FilterMode::Bilinear);
};
