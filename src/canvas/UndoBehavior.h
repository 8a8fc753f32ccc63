#pragma once
// The undo ring: eleven slots, each a full copy of one layer's pixels and the row it belongs to.
// Redo keeps what each undo took back, until the next recorded step.
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "platform/math.h"
#include "platform/node.h"
#include "platform/texture.h"

namespace eng {
class Button;
}

class DragDropItem;

class UndoBehavior : public eng::Component {
public:
    static constexpr int slotCount = 11;

    eng::Button* undoButton = nullptr;
    eng::Button* redoButton = nullptr;
    // undo0 ... undo10 and item0 ... item10.
    std::array<std::optional<std::vector<eng::Colour32>>, slotCount> undo;
    struct RowRef {
        DragDropItem* row = nullptr;
        std::weak_ptr<void> life;
    };
    std::array<RowRef, slotCount> item;
    int undos = 0;

    void start() override;

    void storeUndo(const eng::Texture& layerToSave, DragDropItem* dragDropItem);
    void UndoLayer();
    // Puts back what the last undo took back; nothing after a new step was recorded.
    void RedoLayer();
    bool canUndo() const;
    bool canRedo() const { return !redo_.empty(); }
    // Both buttons look disabled when there is nothing to do.
    void refreshButtons();

    // A slot's row counts as present while its layer exists.
    bool itemPresent(int k) const;
    DragDropItem* itemRow(int k) const { return itemPresent(k) ? item[static_cast<size_t>(k)].row : nullptr; }
    bool buttonEnabled() const { return buttonEnabled_; }

private:
    struct RedoStep {
        int undosBefore = 0;
        int slot = 0;
        RowRef row;
        std::vector<eng::Colour32> after;  // the layer's pixels before the undo wrote the slot back
    };
    void setButton(bool enabled);
    void undoOnce();
    std::vector<RedoStep> redo_;
    // Writes slot k back into its layer; the layer's pixels before that go to the redo list.
    void restore(int k, int undosBefore);
    void emptyItem(int k) { item[static_cast<size_t>(k)] = {}; }
    bool buttonEnabled_ = true;
};
