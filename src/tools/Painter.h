#pragma once
// The brush and eraser: stamps a dab made from the brush tip into the selected layer at the
// touch position and at regular steps between successive positions.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/task.h"
#include "platform/texture.h"
#include "tools/PaintCore.h"
#include "tools/Tools.h"

namespace eng {
class Slider;
}
class NewLayerManager;
class PanelManager;
class UndoBehavior;
class BrushSize;
class DragDropItem;

class Painter : public Tools {
public:
    eng::Node* reference = nullptr;  // the canvas view: window points reach layer pixels through it
    NewLayerManager* layerManager = nullptr;
    PanelManager* panelManager = nullptr;
    UndoBehavior* undo = nullptr;
    BrushSize* bs = nullptr;

    eng::Colour colorToPaint{1, 0, 0, 1};
    bool canPaint = false;
    bool canErase = false;
    bool pixelLocked = false;
    bool layerLocked = false;
    eng::Node* warningCantPaint = nullptr;
    eng::Node* brushCursor = nullptr;
    eng::Slider* brushSlider = nullptr;
    eng::Slider* eraserSlider = nullptr;
    eng::TexturePtr brushType;  // the tip: shape in alpha, white colour
    eng::TexturePtr toApply;
    int toApplyWidth = 0, toApplyHeight = 0;
    int layerWidth = 0, layerHeight = 0;
    std::vector<eng::Colour32> colors2;  // the dab
    // The previous position of each pointer of the stroke, in layer pixels (mouse 0, fingers >= 10).
    std::map<int, eng::Vec2> lastPositions;

    void start() override;
    void onDestroy() override;

    // Tool protocol; the painter's halves are "Brush" and "Eraser".
    void EnableTool(bool isEnabled) override { EnableTool("Brush", isEnabled); }
    virtual void EnableTool(const std::string& toolName, bool isEnabled);
    void DisableTool() override;
    void DisableForOtherTools(const std::string& toolName) override;

    void Listener_OnDragStart(eng::Node* go);
    void Listener_OnDrag(eng::Node* go, eng::Vec2 delta);
    void Listener_OnPress(eng::Node* go);
    void Listener_OnPointer(bool pressed);
    void Listener_OnDragEnd();

    // Positions in layer pixels.
    void PaintTo(eng::Vec2 start, eng::Vec2 end, const eng::TexturePtr& tex, const eng::Colour& color);
    void Paint3(eng::Vec2 pos, const eng::TexturePtr& tex, const eng::Colour& color);
    void UpdateTexture(const eng::TexturePtr& tex);
    void setColor(const eng::Colour& color) { colorToPaint = color; }

    // The layer pixel under the pointer of the event being handled (empty off a usable view).
    std::optional<eng::Vec2> touchPosition() const;
    // Ends the stroke in progress: later drag events of its pointers paint nothing.
    void endStroke();
    bool strokeActive() const { return strokeTexture_ != nullptr; }
    // Whether the current stroke has a dab (a dab size that rounds to 0 paints nothing).
    bool strokeReady() const { return strokeReady_; }
    int lastStampCount() const { return lastStampCount_; }

private:
    bool prepareStroke();
    bool bindStroke();
    bool strokeTargetAlive() const;
    bool refusesHiddenLayer();
    static bool paintingPointer(int id) { return id == 0 || id >= 10; }
    int pointerId() const;
    void showLockWarning();
    bool erasing() const { return canErase && !canPaint; }

    // The dab is made again only when the tip, its size, the colour or the mode change.
    bool dabCurrent(int w, int h) const;
    void notePeakAlpha();

    bool strokeReady_ = false;
    int lastStampCount_ = 0;
    struct DabKey {
        const eng::Texture* tip = nullptr;
        std::uint64_t tipVersion = 0;
        int w = 0, h = 0;
        eng::Colour colour{};
        bool tinted = false;
    } dabKey_;
    // What the stroke changed: since the last upload, and in all.
    eng::RectInt unsent_{}, strokeRect_{};
    // The layer's peak alpha (its opacity) is carried through a stroke when it was known at the
    // start and nothing else wrote the layer meanwhile.
    bool peakKnown_ = false;
    std::uint64_t ownVersion_ = 0;
    eng::TaskHandle warningTask_{};
    // The layer the stroke paints, by identity: its row, the row's life and the texture.
    DragDropItem* strokeRow_ = nullptr;
    std::weak_ptr<void> strokeLife_;
    eng::TexturePtr strokeTexture_;
    // Per pointer: where it went down, and whether it has dragged since (a press is a tap or a
    // drag, never both).
    std::map<int, eng::Vec2> pressPositions_;
    std::map<int, bool> dragged_;
};
