#pragma once
// One layer's row in the layer panel: thumbnail, name, selection frame, lock and visibility
// icons; it can be dragged to reorder the stack.
#include <memory>
#include <string>
#include <vector>

#include "canvas/Item.h"
#include "platform/math.h"
#include "platform/node.h"
#include "platform/render.h"
#include "platform/texture.h"

namespace eng {
class Label;
class TextureView;
class Widget;
class CanvasLayer;
class EventListener;
class Panel;
}  // namespace eng

class NewLayerManager;

class DragDropItem : public eng::Component {
public:
    PainterCodeBase::Item item;
    int order = 0;
    int depth = 0;
    std::string id;
    std::string type = "layer";
    std::string itemName;
    NewLayerManager* layerManager = nullptr;
    eng::Label* itemNameLabel = nullptr;
    eng::TextureView* itemImage = nullptr;
    bool showLayer = true;
    bool showMask = true;
    eng::Node* hideLayer = nullptr;
    eng::Node* hideMask = nullptr;
    eng::Node* layerObject = nullptr;  // the canvas layer's node
    eng::Node* lockedIcon = nullptr;
    eng::Widget* selector = nullptr;
    DragDropItem* closestItem = nullptr;
    bool lockedPixels = false;
    bool lockedLayer = false;
    eng::MaterialPtr whiteMat;
    eng::MaterialPtr normalMat;
    eng::Colour32 baseContourColor{135, 152, 178, 255};
    // Rows only move when draggable (the row template starts them so).
    bool draggable = true;

    // Content snapshot, [x, y] of the canvas layer's view size. It is allocated on first write;
    // until then every cell reads (0, 0, 0, 0).
    int snapshotWidth = eng::kLiveryWidth, snapshotHeight = eng::kLiveryHeight;
    std::vector<eng::Colour> layerColorArray;  // index x * snapshotHeight + y when allocated
    eng::Colour layerColor(int x, int y) const;
    void setLayerColor(int x, int y, const eng::Colour& c);
    void ensureLayerColorArray();

    // Builds a row under `parent`: background, thumbnail, name, frame, icons, collider.
    static DragDropItem* createRow(eng::Node* parent, NewLayerManager* manager);
    static constexpr float rowWidth = 260, rowHeight = 44;

    void start() override;
    void onDestroy() override;
    // The row's own set-up ("starting a row"); runs once, at creation or at start.
    void initRow();

    void OnDragDropStart();
    void OnDragDropEnd(eng::Node* surface);
    void UpdateLayers();
    void OnClick();
    void setLayerName(const std::string& newLayerName);
    void showHideLayer();
    void maskOnOff();

    // The canvas layer component and its texture (the thumbnail shows the same one).
    eng::CanvasLayer* canvasLayer() const;
    eng::TexturePtr layerTexture() const;
    // Whether the layer still exists; rows of deleted layers count as gone at once.
    bool alive() const { return life_ != nullptr; }
    void markRemoved();
    // Expires when the layer is deleted, so holders of a row pointer (the undo ring) can tell.
    std::weak_ptr<void> lifeToken() const { return life_; }
    bool isDragging() const { return dragging_; }

private:
    void wireInput();
    bool rowStarted_ = false;
    bool dragging_ = false;
    eng::Vec3 dragStartPos_{};
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};
