/*
 * Gives the tools that change a layer their pointer position, their permission checks and a hold
 * on one layer for the length of a change. A tool asks paintableLayer for the selected row, binds
 * it, stores undo before touching pixels and calls changed afterwards. The bound row, its life
 * token and its texture are set together, and boundAlive compares them with the row's present
 * state.
 */
#include "tools/CanvasTool.h"

#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "canvas/UndoBehavior.h"
#include "platform/runtime.h"
#include "platform/ui/camera.h"
#include "platform/ui/root.h"
#include "platform/ui/tween.h"
#include "tools/DappleTool.h"
#include "tools/PanelManager.h"

std::optional<eng::Vec2> CanvasTool::touchPosition() const {
    auto* cam = eng::UICamera::get(runtime());
    const eng::UIRoot* root = reference ? eng::UIRoot::of(reference) : nullptr;
    if (!root) root = eng::UIRoot::find(runtime());
    if (!cam || !root || !reference) return std::nullopt;
    return DappleTool::windowToLayerPixel(*root, *reference, cam->lastTouchPosition);
}

int CanvasTool::pointerId() const {
    auto* cam = eng::UICamera::get(runtime());
    return cam ? cam->currentTouchId : 0;
}

bool CanvasTool::paintingPointer() const {
    const int id = pointerId();
    // Space + left drag pans the view instead.
    if (id == 0 && keyHeld("Space", "Space")) return false;
    // Ids 1 to 9 and negative ids are refused. With no camera pointerId gives 0, which passes
    // here, but touchPosition is then empty.
    return id == 0 || id >= 10;
}

bool CanvasTool::popUpAllows() const { return !panelManager || panelManager->popUpCanPaint; }

bool CanvasTool::keyHeld(const char* a, const char* b) const {
    auto* cam = eng::UICamera::get(runtime());
    return cam && (cam->isKeyHeld(a) || cam->isKeyHeld(b));
}

DragDropItem* CanvasTool::paintableLayer() {
    DragDropItem* row = layerManager ? layerManager->selectedLayer : nullptr;
    if (!row || !row->layerTexture()) return nullptr;
    if (row->lockedLayer) {
        showLockWarning();
        return nullptr;
    }
    if (!row->showLayer) {
        layerManager->StartErrorFeedback("Feedbacks/LayerHidden");
        return nullptr;
    }
    return row;
}

namespace {
eng::Task hideLater(eng::Node* warning) {
    co_await eng::seconds(1.8);
    if (warning) warning->setActive(false);
}
}  // namespace

void popWarning(eng::Component& owner, eng::Node* warning, eng::TaskHandle& task) {
    if (!warning) return;
    // Read before setActive makes it true: a warning already on screen keeps its animation instead
    // of jumping back to the start.
    const bool wasShown = warning->activeSelf();
    warning->setActive(true);
    if (auto* t = warning->getComponent<eng::TweenScale>()) {
        if (!wasShown) t->ResetToBeginning();
        t->PlayForward();
    }
    // The earlier hide must be stopped, or a warning repeated after one second would vanish 0.8
    // seconds later instead of 1.8.
    if (task.valid()) owner.stopTask(task);
    task = owner.startTask(hideLater(warning));
}

void CanvasTool::showLockWarning() { popWarning(*this, warningCantPaint, warningTask_); }

void CanvasTool::bind(DragDropItem* row) {
    boundRow_ = row;
    boundLife_ = row ? row->lifeToken() : std::weak_ptr<void>{};
    boundTexture_ = row ? row->layerTexture() : nullptr;
}

void CanvasTool::unbind() { bind(nullptr); }

bool CanvasTool::boundAlive() const {
    // The token is tested before the row is dereferenced, because the raw pointer can outlive its
    // layer. A swapped texture also ends the binding.
    return boundTexture_ && boundRow_ && !boundLife_.expired() && boundRow_->layerTexture() == boundTexture_;
}

void CanvasTool::storeUndo() {
    if (undo && boundAlive()) undo->storeUndo(*boundTexture_, boundRow_);
}

void CanvasTool::changed() {
    if (layerManager) layerManager->layersChanged(true);
}
