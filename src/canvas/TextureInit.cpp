#include "canvas/TextureInit.h"

#include "canvas/DragDropItem.h"
#include "catalogue/AircraftToEdit.h"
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
    if (!AircraftToEdit::isLoadingDone()) co_return;
    AircraftToEdit* aircraft = AircraftToEdit::instance;
    if (!aircraft) co_return;
    auto bind = [&](const eng::MaterialPtr& m) {
        if (!m) return;
        m->textures[BlendTex] = aircraft->GetAircraftImage();
        m->textures[AlphaMap] = aircraft->GetAircraftMask();
    };
    if (dragDropItem) {
        bind(dragDropItem->normalMat);
        bind(dragDropItem->whiteMat);
    }
    if (view && view->material && (!dragDropItem || (view->material != dragDropItem->normalMat &&
                                                      view->material != dragDropItem->whiteMat)))
        bind(view->material);
    bound_ = true;
}
