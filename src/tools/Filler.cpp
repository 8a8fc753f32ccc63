/*
 * Turns a tap into a fill of the selected layer: the click handler converts the touch to a layer
 * pixel, and fill checks the lock and visibility before recording an undo step and applying
 * selectedColor. Switching to another tool only clears canFill, so the handler stays attached and
 * returns early.
 */
#include "tools/Filler.h"

#include <cmath>

#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "platform/ui/camera.h"
#include "storage/SaveHandler.h"
#include "tools/ToolCores.h"

namespace {
const char* kTap = "Filler.OnPress";
}

void Filler::EnableTool(bool isEnabled) {
    if (!isEnabled) return;
    DisableTool();
    canFill = true;
    if (listener) listener->onClick.add(this, kTap, [this] { Listener_OnPress(); });
}

void Filler::DisableTool() {
    if (listener) listener->onClick.remove(this, kTap);
}

void Filler::DisableForOtherTools(const std::string& /*currentTool*/) { canFill = false; }

void Filler::Listener_OnPress() {
    if (!canFill || !popUpAllows() || !paintingPointer()) return;
    const auto p = touchPosition();
    if (!p) return;
    // The pixel under the pointer; a tap beside the layer does nothing.
    const double fx = std::floor(p->x), fy = std::floor(p->y);
    const auto tex = layerManager ? layerManager->selectedTexture() : nullptr;
    // Flooring before this test matters: -0.3 becomes -1 and is rejected, while a bare cast would
    // turn it into pixel 0.
    if (!tex || fx < 0 || fy < 0 || fx >= tex->width() || fy >= tex->height()) return;
    fill(static_cast<int>(fx), static_cast<int>(fy));
}

bool Filler::fill(int x, int y) {
    DragDropItem* row = layerManager ? layerManager->selectedLayer : nullptr;
    if (!row || !row->layerTexture()) return false;
    // From here on, each way out has to unbind.
    bind(row);
    if (row->lockedLayer) {
        // The step is recorded before the lock is looked at, as a tap on a locked layer always did.
        storeUndo();
        showLockWarning();
        unbind();
        return false;
    }
    if (!row->showLayer) {
        layerManager->StartErrorFeedback("Feedbacks/LayerHidden");
        unbind();
        return false;
    }
    storeUndo();
    const bool done = ToolCores::fill(*boundTexture(), x, y, layerManager->selectedColor);
    unbind();
    SaveHandler::needNewPreview = true;
    changed();
    return done;
}
