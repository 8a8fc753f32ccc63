#pragma once
// Generated UI art: the brush tip, the icon and sprite atlas, and the logo emblem.
#include <array>
#include <string>
#include <vector>

#include "raster.h"

namespace ag {

// Transparent pixels of white art keep a white colour, so filtering at their edges never darkens.
inline const Colour kWhiteClear{1, 1, 1, 0};

Canvas drawBrushTip(int size);
Canvas drawLogo(int size);

struct Sprite {
    std::string name;
    eng::TexturePtr image;
    std::array<int, 4> border{};  // left, bottom, right, top
};
std::vector<Sprite> drawSprites();

struct Atlas {
    eng::TexturePtr texture;
    std::string json;  // {"sprites":{name:{"x","y","w","h","border"}}}, x and y from the bottom left
};
Atlas buildAtlas();

}  // namespace ag
