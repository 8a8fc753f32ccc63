#pragma once
// What the tools that change a layer share: the layer pixel under the pointer, the permission
// checks (pop-ups, locks, hidden layers) with their feedback, and the layer a change is bound to.
#include <memory>
#include <optional>

#include "platform/math.h"
#include "platform/task.h"
#include "platform/texture.h"
#include "tools/Tools.h"

class NewLayerManager;
class PanelManager;
class UndoBehavior;
class DragDropItem;

// Shows a warning with its scale-in animation and hides it after a moment; `task` keeps the
// pending hide of `owner`.
void popWarning(eng::Component& owner, eng::Node* warning, eng::TaskHandle& task);

class CanvasTool : public Tools {
public:
    eng::Node* reference = nullptr;  // the canvas view
    NewLayerManager* layerManager = nullptr;
    PanelManager* panelManager = nullptr;
    UndoBehavior* undo = nullptr;
    eng::Node* warningCantPaint = nullptr;

    // The layer pixel under the pointer of the event being handled (empty off a usable view).
    std::optional<eng::Vec2> touchPosition() const;
    int pointerId() const;
    // The left button and fingers paint; the right and middle buttons navigate.
    bool paintingPointer() const;
    bool popUpAllows() const;
    bool keyHeld(const char* a, const char* b) const;

    // The selected layer, when it may take paint; otherwise the reason is shown and null returned.
    DragDropItem* paintableLayer();
    void showLockWarning();

    // A change bound to one layer by identity: it ends if that layer goes away or is replaced.
    void bind(DragDropItem* row);
    void unbind();
    bool boundAlive() const;
    DragDropItem* boundRow() const { return boundRow_; }
    const eng::TexturePtr& boundTexture() const { return boundTexture_; }

    // Records the bound layer in the undo ring.
    void storeUndo();
    // Tells the layer stack that the bound layer's pixels changed.
    void changed();

private:
    eng::TaskHandle warningTask_{};
    DragDropItem* boundRow_ = nullptr;
    std::weak_ptr<void> boundLife_;
    eng::TexturePtr boundTexture_;
};
