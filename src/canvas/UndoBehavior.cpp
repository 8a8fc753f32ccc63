/*
 * Keeps pixel snapshots of layers in eleven slots used as a ring, and steps back and forth through
 * them. storeUndo fills the slot after undos; undoOnce writes one back through restore, which
 * first puts the layer's present pixels on redo_ for RedoLayer.
 */
#include "canvas/UndoBehavior.h"

#include "canvas/DragDropItem.h"
#include "platform/ui/button.h"

void UndoBehavior::start() {
    if (undos == 0) setButton(false);
    refreshButtons();
}

void UndoBehavior::setButton(bool enabled) {
    buttonEnabled_ = enabled;
    if (undoButton) {
        undoButton->isEnabled = enabled;
        undoButton->refresh();
    }
}

bool UndoBehavior::canUndo() const {
    // Zero means either nothing to undo or a ring that just wrapped, with its newest snapshot in
    // slot 0; a live row in slot 10 tells them apart.
    if (undos == 0) return itemPresent(10) && undo[0].has_value();
    return itemPresent(undos);
}

// Both buttons look disabled when there is nothing to do.
void UndoBehavior::refreshButtons() {
    setButton(canUndo());
    if (redoButton) {
        redoButton->isEnabled = canRedo();
        redoButton->refresh();
    }
}

bool UndoBehavior::itemPresent(int k) const {
    const RowRef& r = item[static_cast<size_t>(k)];
    return r.row && !r.life.expired();
}

void UndoBehavior::storeUndo(const eng::Texture& layerToSave, DragDropItem* dragDropItem) {
    const int n = undos + 1;
    undos = n;
    setButton(true);
    // Slots fill 1 to 10, then 0: the eleventh store gives n = 11, slot 0 and undos = 0, so the
    // twelfth overwrites slot 1.
    const int slot = n >= 1 && n <= 10 ? n : 0;
    if (n == 11) undos = 0;
    // Copied into the slot's own buffer when it has one: no allocation per stroke.
    auto& pixels = undo[static_cast<size_t>(slot)];
    if (pixels) *pixels = layerToSave.pixels32();
    else pixels = layerToSave.pixels32();
    item[static_cast<size_t>(slot)] = {dragDropItem, dragDropItem ? dragDropItem->lifeToken() : std::weak_ptr<void>{}};
    redo_.clear();  // a new change ends what could be redone
    refreshButtons();
}

void UndoBehavior::restore(int k, int undosBefore) {
    // A slot is only ever written back into the layer it was taken from, and only whole.
    DragDropItem* row = itemRow(k);
    const auto& pixels = undo[static_cast<size_t>(k)];
    if (!row || !pixels) return;
    eng::TexturePtr tex = row->layerTexture();
    if (!tex || pixels->size() != tex->pixels32().size()) return;
    // Taken before the write below and after the checks, so a refused restore adds no redo step.
    redo_.push_back({undosBefore, k, item[static_cast<size_t>(k)], tex->getPixels32()});
    tex->setPixels32(*pixels);
    tex->apply();
}

void UndoBehavior::RedoLayer() {
    if (redo_.empty()) return;
    RedoStep step = std::move(redo_.back());
    redo_.pop_back();
    undos = step.undosBefore;
    // Puts back the row reference that undoOnce emptied, so the step can be undone again from the
    // snapshot still in its slot.
    item[static_cast<size_t>(step.slot)] = step.row;
    if (DragDropItem* row = itemRow(step.slot)) {
        eng::TexturePtr tex = row->layerTexture();
        if (tex && tex->pixels32().size() == step.after.size()) {
            tex->setPixels32(step.after);
            tex->apply();
        }
    }
    refreshButtons();
}

void UndoBehavior::UndoLayer() {
    undoOnce();
    refreshButtons();
}

void UndoBehavior::undoOnce() {
    const int before = undos;
    if (undos == 0) {
        if (itemPresent(10)) {
            restore(0, before);
            // Slot 10 holds the next older snapshot.
            undos = 10;
        } else {
            setButton(false);
        }
        return;
    }
    if (undos == 1) {
        if (itemPresent(1)) {
            restore(1, before);
            emptyItem(1);
            undos = 0;
        } else if (!undo[0]) {
            undos = 0;
        }
        return;
    }
    const int k = undos;
    if (itemPresent(k)) {
        restore(k, before);
        emptyItem(k);
        undos = k - 1;
    } else if (k >= 3 && !undo[static_cast<size_t>(k - 1)]) {
        undos = 0;
    }
    // Ends the walk at the oldest step: after twelve stores, undoing slot 2 finds slot 1 already
    // emptied.
    if (!itemPresent(k - 1)) undos = 0;
}
