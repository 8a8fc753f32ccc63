#include "tools/Painter.h"

#include <algorithm>
#include <cmath>

#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "canvas/UndoBehavior.h"
#include "platform/livery_view.h"
#include "platform/runtime.h"
#include "platform/ui/camera.h"
#include "platform/ui/root.h"
#include "platform/ui/tween.h"
#include "storage/SaveHandler.h"
#include "tools/BrushSize.h"
#include "tools/CanvasTool.h"
#include "tools/DappleTool.h"
#include "tools/PanelManager.h"
#include "tools/TextureScaler.h"

namespace {
const char* kDragStart = "Painter.OnDragStart";
const char* kDrag = "Painter.OnDrag";
const char* kPress = "Painter.OnPress";
const char* kPointer = "Painter.OnPointer";
const char* kDragEnd = "Painter.OnDragEnd";
// Layer coordinates beyond this are off any layer; positions are clamped to it before a cast.
constexpr int kFar = 1 << 20;
}  // namespace

void Painter::start() {
    const eng::Colour red{1, 0, 0, 1};
    colorToPaint = red;
    if (layerManager) {
        layerManager->selectedColor = red;
        layerManager->setBrushAndFillIconColor(red);
        // Loading, deleting, reordering, replacing and undoing end the stroke first.
        layerManager->onLayersChanging.add(this, "Painter.endStroke", [this] { endStroke(); });
    }
}

void Painter::onDestroy() {
    if (layerManager) layerManager->onLayersChanging.remove(this, "Painter.endStroke");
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
    listener->onPress.add(this, kPointer, [this](bool pressed) { Listener_OnPointer(pressed); });
    listener->onDragStart.add(this, kDragStart, [this, go] { Listener_OnDragStart(go); });
    listener->onDrag.add(this, kDrag, [this, go](eng::Vec2 d) { Listener_OnDrag(go, d); });
    listener->onDragEnd.add(this, kDragEnd, [this] { Listener_OnDragEnd(); });
    listener->onClick.add(this, kPress, [this, go] { Listener_OnPress(go); });
}

void Painter::DisableTool() {
    endStroke();
    if (!listener) return;
    listener->onPress.remove(this, kPointer);
    listener->onDragStart.remove(this, kDragStart);
    listener->onDrag.remove(this, kDrag);
    listener->onDragEnd.remove(this, kDragEnd);
    listener->onClick.remove(this, kPress);
}

void Painter::DisableForOtherTools(const std::string& toolName) {
    if (toolName == "Brush") canPaint = false;
    else if (toolName == "Eraser") canErase = false;
    if (!canPaint && !canErase) endStroke();
}

// ---- touches ----

int Painter::pointerId() const {
    auto* cam = eng::UICamera::get(runtime());
    return cam ? cam->currentTouchId : 0;
}

std::optional<eng::Vec2> Painter::touchPosition() const {
    auto* cam = eng::UICamera::get(runtime());
    const eng::UIRoot* root = reference ? eng::UIRoot::of(reference) : nullptr;
    if (!root) root = eng::UIRoot::find(runtime());
    if (!cam || !root || !reference) return std::nullopt;
    return DappleTool::windowToLayerPixel(*root, *reference, cam->lastTouchPosition);
}

void Painter::endStroke() {
    UpdateTexture(strokeTexture_);  // a dab not uploaded yet (a drag start without a drag event)
    strokeRow_ = nullptr;
    strokeLife_.reset();
    strokeTexture_.reset();
    lastPositions.clear();
}

bool Painter::prepareStroke() {
    strokeReady_ = false;
    if (!layerManager || !layerManager->selectedLayer) return false;
    DragDropItem* row = layerManager->selectedLayer;
    pixelLocked = row->lockedPixels;
    layerLocked = row->lockedLayer;
    colorToPaint = layerManager->selectedColor;
    auto tex = row->layerTexture();
    if (!tex || !brushType || brushType->empty()) return false;

    // The view's zoom alone: the dab's size in layer pixels does not depend on the window.
    const eng::Vec3 scale = reference ? reference->localScale : eng::Vec3{1, 1, 1};
    const auto size = PaintCore::dabSize(bs ? bs->brushSize : 35, brushType->width(), brushType->height(), scale.x,
                                         scale.y);
    // A dab that rounds to nothing paints nothing (and the stroke records nothing).
    if (size.empty()) return false;
    if (!dabCurrent(size.w, size.h)) {
        toApply = TextureScaler::scaled(*brushType, size.w, size.h, colorToPaint, eng::FilterMode::Bilinear);
        toApplyWidth = toApply->width();
        toApplyHeight = toApply->height();
        colors2 = toApply->pixels32();
        if (canPaint) PaintCore::tint(colors2, colorToPaint);
        dabKey_ = {brushType.get(), brushType->version(), size.w, size.h, colorToPaint, canPaint};
    }
    layerWidth = tex->width();
    layerHeight = tex->height();
    strokeReady_ = true;
    return true;
}

bool Painter::dabCurrent(int w, int h) const {
    const DabKey& k = dabKey_;
    const auto same = [](const eng::Colour& a, const eng::Colour& b) {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    };
    return toApply && k.tip == brushType.get() && k.tipVersion == brushType->version() && k.w == w && k.h == h &&
           k.tinted == canPaint && (!canPaint || same(k.colour, colorToPaint));
}

// Binds the stroke to the selected layer (after prepareStroke).
bool Painter::bindStroke() {
    DragDropItem* row = layerManager ? layerManager->selectedLayer : nullptr;
    if (!row || !strokeReady_) return false;
    strokeRow_ = row;
    strokeLife_ = row->lifeToken();
    strokeTexture_ = row->layerTexture();
    if (!strokeTexture_) return false;
    unsent_ = strokeRect_ = {};
    peakKnown_ = row->item.peakCurrent(*strokeTexture_);
    ownVersion_ = strokeTexture_->version();
    return true;
}

bool Painter::strokeTargetAlive() const {
    return strokeTexture_ && !strokeLife_.expired() && strokeRow_ && strokeRow_->layerTexture() == strokeTexture_;
}

// A hidden layer takes no paint; the banner says why.
bool Painter::refusesHiddenLayer() {
    DragDropItem* row = layerManager ? layerManager->selectedLayer : nullptr;
    if (!row || row->showLayer) return false;
    layerManager->StartErrorFeedback("Feedbacks/LayerHidden");
    return true;
}

void Painter::Listener_OnPointer(bool pressed) {
    const int id = pointerId();
    if (!pressed) return;
    dragged_[id] = false;
    if (auto p = touchPosition()) pressPositions_[id] = *p;
    else pressPositions_.erase(id);
}

void Painter::Listener_OnDragStart(eng::Node* /*go*/) {
    SaveHandler::needNewPreview = true;
    const int id = pointerId();
    dragged_[id] = true;
    if (!paintingPointer(id) || (!canPaint && !canErase)) return;
    // Space + drag pans the view, whatever the tool.
    if (auto* cam = eng::UICamera::get(runtime()); cam && cam->isKeyHeld("Space")) return;
    auto press = pressPositions_.find(id);
    if (press == pressPositions_.end()) return;
    if (!strokeActive()) {
        if (refusesHiddenLayer()) return;
        if (!prepareStroke() || !bindStroke()) return;
        if (undo) undo->storeUndo(*strokeTexture_, strokeRow_);
    }
    // The stroke starts where the pointer went down, not where the drag threshold was crossed.
    // The drag event that follows at once uploads this dab with its segment.
    lastPositions[id] = press->second;
    if (layerLocked) showLockWarning();
    else if (!panelManager || panelManager->popUpCanPaint) Paint3(press->second, strokeTexture_, colorToPaint);
}

void Painter::Listener_OnDrag(eng::Node* /*go*/, eng::Vec2 /*delta*/) {
    const int id = pointerId();
    auto last = lastPositions.find(id);
    if (last == lastPositions.end() || (!canPaint && !canErase)) return;
    const auto p = touchPosition();
    if (!p) return;
    if (!strokeTargetAlive()) {
        endStroke();
        return;
    }
    if (layerLocked) {
        showLockWarning();
    } else if (!panelManager || panelManager->popUpCanPaint) {
        PaintTo(*p, last->second, strokeTexture_, colorToPaint);
    }
    last->second = *p;
}

void Painter::Listener_OnDragEnd() {
    const int id = pointerId();
    if (lastPositions.erase(id) == 0) return;
    if (!lastPositions.empty()) return;
    // The panels learn of the stroke once, when it ends.
    const bool painted = strokeActive();
    notePeakAlpha();
    endStroke();
    if (painted && layerManager) layerManager->layersChanged();
}

void Painter::Listener_OnPress(eng::Node* /*go*/) {
    const int id = pointerId();
    const bool wasDrag = dragged_[id];
    dragged_.erase(id);
    pressPositions_.erase(id);
    if (wasDrag || !paintingPointer(id) || strokeActive()) return;
    if (!canPaint && !canErase) return;
    const auto p = touchPosition();
    if (!p) return;
    if (refusesHiddenLayer()) return;
    const bool ready = prepareStroke();
    if (layerLocked && layerManager && layerManager->selectedLayer) {
        showLockWarning();
        return;
    }
    if (!ready || !bindStroke()) return;
    if (!panelManager || panelManager->popUpCanPaint) {
        if (undo) undo->storeUndo(*strokeTexture_, strokeRow_);
        Paint3(*p, strokeTexture_, colorToPaint);
        lastStampCount_ = 1;
        UpdateTexture(strokeTexture_);
        notePeakAlpha();
        layerManager->layersChanged();
    }
    endStroke();  // a tap is a stroke of one dab
}

// ---- stamping ----

void Painter::PaintTo(eng::Vec2 start, eng::Vec2 end, const eng::TexturePtr& tex, const eng::Colour& color) {
    if (!tex) return;
    const float step = static_cast<float>(bs ? bs->brushSize : 35) / 10.f;
    lastStampCount_ = PaintCore::forEachStamp(start, end, step, [&](eng::Vec2 at) { Paint3(at, tex, color); });
    UpdateTexture(tex);
}

// The dab goes straight into the stroke's layer (the layer stays the stroke's own while it lasts:
// every change of the layers ends the stroke first), so no working copy is made or written back.
void Painter::Paint3(eng::Vec2 pos, const eng::TexturePtr& /*tex*/, const eng::Colour& /*color*/) {
    if (!strokeReady_ || !std::isfinite(pos.x) || !std::isfinite(pos.y) || !strokeTargetAlive()) return;
    auto& layer = strokeTexture_->mutablePixels32();
    if (strokeTexture_->width() != layerWidth || strokeTexture_->height() != layerHeight) return;
    // Far outside the layer nothing lands; clamping first keeps the cast defined.
    const int x = static_cast<int>(std::clamp(pos.x, -1.f * kFar, 1.f * kFar));
    const int y = static_cast<int>(std::clamp(pos.y, -1.f * kFar, 1.f * kFar));
    PaintCore::stamp(layer, layerWidth, layerHeight, colors2, toApplyWidth, toApplyHeight, x, y, erasing(),
                     pixelLocked);
    unsent_ = PaintCore::unite(unsent_, PaintCore::dabRect(layerWidth, layerHeight, toApplyWidth, toApplyHeight, x, y));
}

// Uploads what the stroke changed since the last upload.
void Painter::UpdateTexture(const eng::TexturePtr& tex) {
    if (!tex || tex != strokeTexture_ || !strokeTargetAlive()) return;
    if (unsent_.w <= 0 || unsent_.h <= 0) return;
    if (tex->version() != ownVersion_) peakKnown_ = false;  // someone else wrote the layer
    tex->applyRect(unsent_);
    ownVersion_ = tex->version();
    strokeRect_ = PaintCore::unite(strokeRect_, unsent_);
    unsent_ = {};
}

// Paint only adds alpha: the layer's peak after the stroke is the larger of the peak before and
// the peak where it painted. The eraser may lower it, which needs the whole layer.
void Painter::notePeakAlpha() {
    UpdateTexture(strokeTexture_);
    if (!strokeTargetAlive() || !peakKnown_ || erasing()) return;
    const eng::Texture& tex = *strokeTexture_;
    if (tex.version() != ownVersion_) return;
    PainterCodeBase::Item& item = strokeRow_->item;
    item.setPeak(tex, std::max(item.peakAlpha, PainterCodeBase::peakAlphaIn(tex, strokeRect_)));
}

// ---- lock warning ----

void Painter::showLockWarning() { popWarning(*this, warningCantPaint, warningTask_); }
