/*
 * Builds a layer's row in the panel and turns clicks and drags on it into selection and
 * reordering. createRow makes the nodes and wires the pointer events; the manager then fills in
 * id, order and name before initRow copies them into the record. A drag moves the row's node
 * freely, and on release the row takes its new place in the manager's list. UpdateLayers then has
 * order, depth and position worked out again from that list.
 */
#include "canvas/DragDropItem.h"

#include <algorithm>
#include <limits>

#include "canvas/NewLayerManager.h"
#include "platform/debug.h"
#include "platform/livery_view.h"
#include "platform/runtime.h"
#include "platform/ui/camera.h"
#include "platform/ui/label.h"
#include "platform/ui/root.h"
#include "platform/ui/sprite.h"
#include "platform/ui/widget.h"

namespace {
eng::Colour rgb(int r, int g, int b, int a = 255) { return {r / 255.f, g / 255.f, b / 255.f, a / 255.f}; }
}  // namespace

// ---- snapshot ----

eng::Colour DragDropItem::layerColor(int x, int y) const {
    if (layerColorArray.empty() || x < 0 || y < 0 || x >= snapshotWidth || y >= snapshotHeight) return {};
    // Cells run column by column, while a texture's pixels run row by row: with a height of 260,
    // cell (2, 5) is at 525.
    return layerColorArray[static_cast<size_t>(x) * snapshotHeight + y];
}

void DragDropItem::setLayerColor(int x, int y, const eng::Colour& c) {
    if (x < 0 || y < 0 || x >= snapshotWidth || y >= snapshotHeight) return;
    ensureLayerColorArray();
    layerColorArray[static_cast<size_t>(x) * snapshotHeight + y] = c;
}

// A cell count that no longer matches drops the old contents and starts all clear; a matching one
// is left alone, so this can be called before each write.
void DragDropItem::ensureLayerColorArray() {
    const size_t n = static_cast<size_t>(std::max(0, snapshotWidth)) * static_cast<size_t>(std::max(0, snapshotHeight));
    if (layerColorArray.size() != n) layerColorArray.assign(n, eng::Colour::clear());
}

// ---- the row prefab ----

DragDropItem* DragDropItem::createRow(eng::Node* parent, NewLayerManager* manager) {
    eng::Node* n = parent->addChild("row");
    // The row has a panel of its own so that OnDragDropStart can lift all of it over the other
    // rows.
    n->addComponent<eng::Panel>();
    auto* bg = n->addComponent<eng::Sprite>();
    bg->spriteName = "panel";
    bg->type = eng::SpriteType::Sliced;
    bg->size = {rowWidth, rowHeight};
    bg->colour = rgb(40, 66, 90);
    n->addComponent<eng::BoxCollider>();
    n->addComponent<eng::EventListener>();
    auto* row = n->addComponent<DragDropItem>();
    row->layerManager = manager;

    eng::Node* thumb = n->addChild("Thumbnail");
    // Centre of a 118-wide thumbnail set 6 units in from the left edge: -130 + 6 + 59 = -65.
    thumb->localPosition = {-rowWidth / 2 + 6 + 59, 0, 0};
    auto* thumbBack = thumb->addComponent<eng::Widget>();  // shows where the layer is transparent
    thumbBack->fill = true;
    thumbBack->size = {118, 34};
    thumbBack->colour = rgb(210, 218, 226);
    thumbBack->depth = 1;
    eng::Node* img = thumb->addChild("Image");
    row->itemImage = img->addComponent<eng::TextureView>();
    row->itemImage->size = {118, 34};
    row->itemImage->depth = 2;

    eng::Node* name = n->addChild("Name");
    name->localPosition = {10, 7, 0};
    row->itemNameLabel = name->addComponent<eng::Label>();
    row->itemNameLabel->pivot = {0, 0.5f};
    row->itemNameLabel->alignment = eng::TextAlign::Left;
    row->itemNameLabel->fontSize = 15;
    row->itemNameLabel->depth = 3;

    row->hideLayer = eng::addSprite(n, "HideLayer", "eyeOff", {18, 18}, {35, -13.4f, 0}, 3, rgb(255, 200, 120))->node();
    row->hideLayer->setActive(false);
    row->hideMask = eng::addSprite(n, "HideMask", "maskOff", {18, 18}, {58, -13.4f, 0}, 3, rgb(255, 200, 120))->node();
    row->hideMask->setActive(false);

    auto* frame = eng::addSprite(n, "Selector", "frame", {rowWidth + 4, rowHeight + 4}, {}, 4);
    frame->type = eng::SpriteType::Sliced;
    frame->colour = row->baseContourColor.toColour();
    row->selector = frame;
    frame->node()->setActive(false);
    row->wireInput();
    return row;
}

void DragDropItem::wireInput() {
    auto* l = getComponent<eng::EventListener>();
    if (!l) return;
    l->onClick.add(this, "row.click", [this] { OnClick(); });
    l->onDragStart.add(this, "row.dragStart", [this] { OnDragDropStart(); });
    l->onDrag.add(this, "row.drag", [this](eng::Vec2 deltaPixels) {
        if (!dragging_) return;
        // The node moves in its parent's space, so screen pixels are first divided by the root's
        // scale: 30 pixels at scale 1.5 are 20 units. Without a root, or with a scale of zero, 1
        // is used.
        const auto* root = eng::UIRoot::of(node());
        const float scale = root ? root->scale() : 1.f;
        eng::Vec2 world = deltaPixels / (scale > 0 ? scale : 1.f);
        eng::Vec2 local = node()->parent() ? node()->parent()->inverseTransformVector(world) : world;
        node()->localPosition.x += local.x;
        node()->localPosition.y += local.y;
    });
    l->onDragEnd.add(this, "row.dragEnd", [this] { OnDragDropEnd(nullptr); });
}

// ---- lifecycle ----

void DragDropItem::start() { initRow(); }

void DragDropItem::onDestroy() { markRemoved(); }

// Ends alive() and expires the tokens from lifeToken(). A second call, as when onDestroy follows
// the manager's destroyRow, does nothing.
void DragDropItem::markRemoved() { life_.reset(); }

// Both createLayer and start() call this, and the flag turns the later call into a no-op. It has
// to come after order, id, type and itemName are set, since it copies them; the distance is -1
// until a drop measures it.
void DragDropItem::initRow() {
    if (rowStarted_) return;
    rowStarted_ = true;
    item = PainterCodeBase::Item(order, id, type, itemName, -1);
    // The snapshot has the size of the canvas layer's view.
    snapshotWidth = eng::kLiveryWidth;
    snapshotHeight = eng::kLiveryHeight;
    if (layerObject && type == "layer") {
        layerObject->name = itemName;
        if (auto* cl = canvasLayer()) cl->depth = depth;
    }
    layerColorArray.clear();  // allocated on first write, reads (0, 0, 0, 0) until then
    node()->name = std::to_string(order);
}

eng::CanvasLayer* DragDropItem::canvasLayer() const {
    return layerObject ? layerObject->getComponent<eng::CanvasLayer>() : nullptr;
}

eng::TexturePtr DragDropItem::layerTexture() const {
    if (auto* cl = canvasLayer(); cl && cl->texture) return cl->texture;
    return itemImage ? itemImage->texture : nullptr;
}

// ---- dragging ----

void DragDropItem::OnDragDropStart() {
    if (!draggable) return;
    dragging_ = true;
    dragStartPos_ = node()->position();
    node()->localScale = {1.25f, 1.25f, 1};
    if (auto* p = node()->getComponent<eng::Panel>()) p->depth = 1;  // over the other rows
    if (selector) selector->colour = eng::Colour::white();
}

void DragDropItem::OnDragDropEnd(eng::Node* /*surface*/) {
    // Tells that a drag was under way, not how far it went. dragging_ is cleared before
    // UpdateLayers because repositionTable skips rows still being dragged.
    const bool moved = dragging_;
    dragging_ = false;
    node()->localScale = {1, 1, 1};
    if (auto* p = node()->getComponent<eng::Panel>()) p->depth = 0;
    if (selector) selector->colour = baseContourColor.toColour();
    if (type == "lockedLayer" || !layerManager) return;

    auto& list = layerManager->dragDropItemList;
    closestItem = nullptr;
    float best = std::numeric_limits<float>::max();
    const eng::Vec3 here = node()->position();
    // Measures every row but lets only the others compete. A row dropped 20 from its start and 30
    // from the nearest other stays; at 30 and 20 it takes the other's place.
    for (DragDropItem* p : list) {
        const float d = eng::Vec3::distance(here, p->node()->position());
        p->item.distance = d;
        if (d < best && p != this) {
            closestItem = p;
            best = d;
        }
    }
    eng::Debug::Log("closest row distance " + std::to_string(best));
    // A row let go nearer its own place than any other row stays where it was.
    if (closestItem && moved && eng::Vec3::distance(here, dragStartPos_) <= best) closestItem = nullptr;
    if (!moved) closestItem = nullptr;

    if (closestItem) {
        auto self = std::find(list.begin(), list.end(), this);
        auto target = std::find(list.begin(), list.end(), closestItem);
        if (self != list.end() && target != list.end()) {
            // The index is taken before erasing, which invalidates the iterators. The row ends at
            // the target's old index in either direction: in A B C D, A dropped on C gives B C A
            // D, and D dropped on B gives A D B C.
            const auto targetIndex = target - list.begin();
            list.erase(self);
            list.insert(list.begin() + targetIndex, this);
        }
    }
    // Runs without a reorder too, so that a row let go near its home snaps back to its slot.
    UpdateLayers();
}

void DragDropItem::UpdateLayers() {
    if (!layerManager) return;
    layerManager->sortLayers();
    layerManager->repositionTable();
    layerManager->selectLayer(this, "layer");
    layerManager->layersChanged();
}

void DragDropItem::OnClick() {
    if (!layerManager) return;
    layerManager->selectLayer(this, type);
    // After a click this is the only listed row that can be dragged; the others are switched off
    // first.
    for (DragDropItem* r : layerManager->dragDropItemList) r->draggable = false;
    draggable = true;
}

void DragDropItem::setLayerName(const std::string& newLayerName) {
    if (itemNameLabel) itemNameLabel->setText(newLayerName);
    item.name = newLayerName;
}

void DragDropItem::showHideLayer() {
    showLayer = !showLayer;
    if (layerObject) layerObject->setActive(showLayer);
    if (hideLayer) hideLayer->setActive(!showLayer);
}

void DragDropItem::maskOnOff() {
    showMask = !showMask;
    if (hideMask) hideMask->setActive(!showMask);
    // The row keeps both materials, so switching the mask swaps the one in use and leaves their
    // settings alone.
    if (auto* cl = canvasLayer()) cl->material = showMask ? normalMat : whiteMat;
}
