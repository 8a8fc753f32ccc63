#pragma once
// The built-in livery stickers: white and grey art on transparency, so the current colour tints
// them, each 256 x 256.
#include <string>
#include <vector>

#include "raster.h"

namespace ag {

struct StickerArt {
    std::string name;      // file stem, also the localisation key's last part
    std::string category;  // stripes, swooshes, stars, chevrons, cheatlines, emblems, shapes, letters, digits
    eng::TexturePtr image;
};

constexpr int kStickerSize = 256;

std::vector<StickerArt> drawStickers();

}  // namespace ag
