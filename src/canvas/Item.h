#pragma once
// The plain record behind a layer row: the layer's state as the row shows it and as the layer
// stack, the undo ring and the livery store share it.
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
    // The layer's 900 x 260 pixels; the canvas layer and the row thumbnail hold the same object.
    eng::TexturePtr texture;

    Item() = default;
    Item(int newOrder, std::string newID, std::string newType, std::string newName, float newDistance)
        : order(newOrder), id(std::move(newID)), type(std::move(newType)), name(std::move(newName)),
          distance(newDistance) {}
};

}  // namespace PainterCodeBase
