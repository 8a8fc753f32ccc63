#pragma once
// Resamples a texture to a new size on the CPU.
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
};
