#include "canvas/TextureInit.h"

#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "platform/livery_view.h"
#include "platform/runtime.h"
#include "platform/ui/sprite.h"

const std::string TextureInit::AlphaMap = "_AlphaMap";
const std::string TextureInit::BlendTex = "_BlendTex";

void TextureInit::createTexture() {
    if (!view) view = getComponent<eng::CanvasLayer>();
    texture = eng::Texture::create(layerWidth, layerHeight);
    texture->filter = eng::FilterMode::Bilinear;
    texture->wrap = eng::WrapMode::Clamp;
    texture->fill({0, 0, 0, 0});
    texture->apply();
    if (view) view->texture = texture;
    if (dragDropItem && dragDropItem->itemImage) dragDropItem->itemImage->texture = texture;
}

void TextureInit::start() {
    if (!view) view = getComponent<eng::CanvasLayer>();
    if (!texture && !(view && view->texture)) createTexture();
    startTask(WaitForDrawcallCreated());
}

eng::Task TextureInit::WaitForDrawcallCreated() {
    // A layer counts as prepared for drawing once it has been through one drawn frame.
    const auto createdFrame = runtime().time().frameCount;
    while (runtime().time().frameCount <= createdFrame) co_await eng::nextFrame();
    // The template comes from the layer stack, which the screen keeps on the aircraft being edited.
    NewLayerManager* lm = dragDropItem ? dragDropItem->layerManager : nullptr;
    if (!lm || !lm->templateReady) co_return;
    lm->bindTemplate(dragDropItem);
    bound_ = true;
}
