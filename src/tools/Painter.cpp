#include "tools/Painter.h"

#include <algorithm>

#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "canvas/UndoBehavior.h"
#include "platform/livery_view.h"
#include "platform/runtime.h"
#include "platform/ui/camera.h"
#include "platform/ui/tween.h"
#include "storage/SaveHandler.h"
#include "tools/BrushSize.h"
#include "tools/DappleTool.h"
#include "tools/PanelManager.h"
#include "tools/TextureScaler.h"

namespace {
const char* kDragStart = "Painter.OnDragStart";
const char* kDrag = "Painter.OnDrag";
const char* kPress = "Painter.OnPress";
}  // namespace

void Painter::start() {
    const eng::Colour red{1, 0, 0, 1};
    colorToPaint = red;
    if (layerManager) {
        layerManager->selectedColor = red;
        layerManager->setBrushAndFillIconColor(red);
    }
}

// ---- protocol ----

void Painter::EnableTool(const std::string& toolName, bool isEnabled) {
    if (!isEnabled) return;
    DisableTool();
    if (brushCursor) brushCursor->setActive(true);
    if (toolName == "Brush") {
        if (bs) bs->updateSliderValue(brushSlider);
        canPaint = true;
        canErase = false;
        if (layerManager) colorToPaint = layerManager->selectedColor;
        if (bs) bs->ActivateCursor();
    } else {
        if (bs) {
            bs->ActivateCursor();
            bs->updateSliderValue(eraserSlider);
        }
        canErase = true;
        colorToPaint = {1, 1, 1, 0};
    }
    if (!listener) return;
    eng::Node* go = listener->node();
    listener->onDragStart.add(this, kDragStart, [this, go] { Listener_OnDragStart(go); });
    listener->onDrag.add(this, kDrag, [this, go](eng::Vec2 d) { Listener_OnDrag(go, d); });
    listener->onClick.add(this, kPress, [this, go] { Listener_OnPress(go); });
}

void Painter::DisableTool() {
    if (!listener) return;
    listener->onDragStart.remove(this, kDragStart);
    listener->onDrag.remove(this, kDrag);
    listener->onClick.remove(this, kPress);
}

void Painter::DisableForOtherTools(const std::string& toolName) {
    if (toolName == "Brush") canPaint = false;
    else if (toolName == "Eraser") canErase = false;
}

// ---- touches ----

eng::Vec3 Painter::touchPosition() const {
    auto* cam = eng::UICamera::get(runtime());
    const eng::Vec2 world = cam ? cam->lastWorldPosition.xy() : eng::Vec2{};
    eng::Vec2 p = inverseTransformParent ? inverseTransformParent->inverseTransformPoint(world) : world;
    if (reference) {
        const eng::Vec3 s = reference->localScale;
        if (s.x != 0) p.x /= s.x;
        if (s.y != 0) p.y /= s.y;
    }
    return {p.x, p.y, 0};
}

bool Painter::prepareStroke() {
    strokeReady_ = false;
    if (!layerManager || !layerManager->selectedLayer) return false;
    DragDropItem* row = layerManager->selectedLayer;
    pixelLocked = row->lockedPixels;
    layerLocked = row->lockedLayer;
    colorToPaint = layerManager->selectedColor;
    auto tex = layerManager->selectedTexture();
    if (!tex || !brushType || brushType->empty()) return false;

    // The view's zoom, times the scale its parent is given to fit the window: the dab keeps its
    // size on screen either way.
    eng::Vec3 scale = reference ? reference->localScale : eng::Vec3{1, 1, 1};
    if (inverseTransformParent) {
        scale.x *= inverseTransformParent->localScale.x;
        scale.y *= inverseTransformParent->localScale.y;
    }
    const auto size = PaintCore::dabSize(bs ? bs->brushSize : 35, brushType->width(), brushType->height(), scale.x,
                                         scale.y);
    // A dab that rounds to nothing paints nothing (and the stroke records nothing).
    if (size.empty()) return false;
    toApply = TextureScaler::scaled(*brushType, size.w, size.h, colorToPaint, eng::FilterMode::Bilinear);
    toApplyWidth = toApply->width();
    toApplyHeight = toApply->height();
    layerWidth = tex->width();
    layerHeight = tex->height();
    colors1 = tex->pixels32();
    colors2 = toApply->pixels32();
    if (canPaint) PaintCore::tint(colors2, colorToPaint);
    strokeReady_ = true;
    return true;
}

void Painter::Listener_OnDragStart(eng::Node* /*go*/) {
    SaveHandler::needNewPreview = true;
    if (!canPaint && !canErase) return;
    if (!prepareStroke()) return;
    if (undo) undo->storeUndo(*layerManager->selectedTexture(), layerManager->selectedLayer);
    lastPos = touchPosition();
}

void Painter::Listener_OnDrag(eng::Node* /*go*/, eng::Vec2 /*delta*/) {
    const eng::Vec3 p = touchPosition();
    if (!canPaint && !canErase) return;
    if (!strokeReady_) {
        lastPos = p;
        return;
    }
    if (layerLocked) {
        showLockWarning();
    } else if (!panelManager || panelManager->popUpCanPaint) {
        PaintTo(p, lastPos, layerManager ? layerManager->selectedTexture() : nullptr, colorToPaint);
    }
    lastPos = p;
}

void Painter::Listener_OnPress(eng::Node* /*go*/) {
    if (!canPaint && !canErase) return;
    const eng::Vec3 p = touchPosition();
    const bool ready = prepareStroke();
    if (layerLocked && layerManager && layerManager->selectedLayer) {
        showLockWarning();
        return;
    }
    if (!ready) return;
    if (panelManager && !panelManager->popUpCanPaint) return;
    auto tex = layerManager->selectedTexture();
    if (undo) undo->storeUndo(*tex, layerManager->selectedLayer);
    Paint3(p, tex, colorToPaint);
    lastStampCount_ = 1;
    UpdateTexture(tex);
}

// ---- stamping ----

void Painter::PaintTo(eng::Vec3 start, eng::Vec3 end, const eng::TexturePtr& tex, const eng::Colour& color) {
    if (!tex) return;
    const float step = static_cast<float>(bs ? bs->brushSize : 35) / 10.f;
    lastStampCount_ = PaintCore::forEachStamp(start.xy(), end.xy(), step,
                                              [&](eng::Vec2 at) { Paint3({at.x, at.y, 0}, tex, color); });
    UpdateTexture(tex);
}

void Painter::Paint3(eng::Vec3 pos, const eng::TexturePtr& /*tex*/, const eng::Colour& /*color*/) {
    if (!strokeReady_) return;
    const eng::Vec2 c = reference ? DappleTool::convertedPos(pos.xy(), *reference)
                                  : pos.xy() + DappleTool::aircraftMaskSize() * 0.5f;
    PaintCore::stamp(colors1, layerWidth, layerHeight, colors2, toApplyWidth, toApplyHeight, static_cast<int>(c.x),
                     static_cast<int>(c.y), erasing(), pixelLocked);
}

void Painter::UpdateTexture(const eng::TexturePtr& tex) {
    if (!tex || tex->width() != layerWidth || tex->height() != layerHeight ||
        colors1.size() != tex->pixels32().size())
        return;  // the layer changed under the stroke: never write a mismatched picture
    std::copy(colors1.begin(), colors1.end(), tex->mutablePixels32().begin());
    tex->apply();
    if (layerManager && layerManager->selectedLayerToPaint) layerManager->selectedLayerToPaint->texture = tex;
}

// ---- lock warning ----

void Painter::showLockWarning() {
    if (!warningCantPaint) return;
    const bool wasShown = warningCantPaint->activeSelf();
    warningCantPaint->setActive(true);
    if (auto* t = warningCantPaint->getComponent<eng::TweenScale>()) {
        if (!wasShown) t->ResetToBeginning();
        t->PlayForward();
    }
    if (warningTask_.valid()) stopTask(warningTask_);
    warningTask_ = startTask(hideWarningLater());
}

eng::Task Painter::hideWarningLater() {
    co_await eng::seconds(1.8);
    if (warningCantPaint) warningCantPaint->setActive(false);
}
