#pragma once
// The plain record behind a layer row: the layer's state as the row shows it and as the layer
// stack, the undo ring and the livery store share it.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/texture.h"

namespace PainterCodeBase {

struct Item {
    int order = 0;
    std::string id;
    std::string type;
    std::string name;
    float distance = 0;

    bool visible = true;
    bool showMask = true;
    bool lockedPixels = false;
    bool lockedLayer = false;
    float opacity = 1;
    // The highest alpha of the layer's pixels (what opacity shows), valid while the texture is at
    // version peakVersion of texture peakTexture (its id): a scan of the whole layer is done only
    // when something else wrote it.
    int peakAlpha = 0;
    std::uint64_t peakTexture = 0, peakVersion = 0;
    bool peakCurrent(const eng::Texture& t) const { return peakTexture == t.id() && peakVersion == t.version(); }
    void setPeak(const eng::Texture& t, int peak) {
        peakAlpha = peak;
        peakTexture = t.id();
        peakVersion = t.version();
        opacity = peak == 0 ? 1.f : static_cast<float>(peak) / 255.f;
    }
    // The layer's 900 x 260 pixels; the canvas layer and the row thumbnail hold the same object.
    eng::TexturePtr texture;

    Item() = default;
    Item(int newOrder, std::string newID, std::string newType, std::string newName, float newDistance)
        : order(newOrder), id(std::move(newID)), type(std::move(newType)), name(std::move(newName)),
          distance(newDistance) {}
};

// The highest alpha inside a rectangle of a texture (clipped to it).
inline int peakAlphaIn(const eng::Texture& t, eng::RectInt r) {
    const int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
    const int x1 = std::min(t.width(), r.x + r.w), y1 = std::min(t.height(), r.y + r.h);
    int best = 0;
    const auto& px = t.pixels32();
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) best = std::max(best, static_cast<int>(px[static_cast<size_t>(y) * t.width() + x].a));
    return best;
}

}  // namespace PainterCodeBase
