#pragma once
// Creates a canvas layer's texture and, once the layer is drawn and the catalogue is loaded,
// binds the aircraft's template image and mask to the layer's materials.
#include <string>

#include "platform/node.h"
#include "platform/task.h"
#include "platform/texture.h"

namespace eng {
class CanvasLayer;
}
class DragDropItem;

class TextureInit : public eng::Component {
public:
    static constexpr int layerWidth = eng::kLiveryWidth, layerHeight = eng::kLiveryHeight;
    static const std::string AlphaMap;  // "_AlphaMap"
    static const std::string BlendTex;  // "_BlendTex"

    DragDropItem* dragDropItem = nullptr;
    eng::TexturePtr texture;
    eng::CanvasLayer* view = nullptr;

    // A fresh, fully transparent layer texture shown by the canvas layer and the row's thumbnail.
    // The layer stack calls it at creation so a texture set by loading is never replaced later.
    void createTexture();
    void start() override;
    eng::Task WaitForDrawcallCreated();
    bool templateBound() const { return bound_; }

private:
    bool bound_ = false;
};
