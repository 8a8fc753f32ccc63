/*
 * Keeps the stack of layers and carries out what the user does to it: creating, selecting,
 * ordering, locking, fading and deleting. dragDropItemList is the stack, index 0 at the bottom,
 * and orders, depths and row positions are derived from it. createLayer makes a panel row and a
 * canvas node as a pair, and destroyRow removes both. selectedLayer and selectedLayerToPaint say
 * which layer the tools work on. Steps that replace or remove content fire onLayersChanging first
 * and report through layersChanged afterwards, while messages and the shake run as tasks across
 * frames.
 */
#include "canvas/NewLayerManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <random>

#include "canvas/DragDropItem.h"
#include "canvas/TextureInit.h"
#include "canvas/UndoBehavior.h"
#include "platform/config.h"
#include "platform/debug.h"
#include "platform/livery_view.h"
#include "platform/localisation.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/ui/label.h"
#include "platform/ui/slider.h"
#include "platform/ui/sprite.h"
#include "platform/ui/tween.h"

namespace {
const eng::Colour kFeedbackGreen{26 / 255.f, 219 / 255.f, 19 / 255.f, 1};
const eng::Colour kRed{1, 0.25f, 0.25f, 1};
const eng::Colour kFeedbackRed{200 / 255.f, 60 / 255.f, 50 / 255.f, 1};

// Leaves the fade at its invisible start and switched off. A null fade is accepted, so callers
// need not check whether the screen has one.
void resetFade(eng::TweenAlpha* fade) {
    if (!fade) return;
    fade->from = 0;
    fade->to = 1;
    fade->Sample(0, false);
    fade->setEnabled(false);
}
}  // namespace

void NewLayerManager::awake() {
    // At least 1, so that a configured zero or negative limit still allows one layer.
    if (auto* cfg = runtime().platform().get<eng::Config>())
        maxActiveLayers = std::max(1, cfg->integer("layout.maxActiveLayers", maxActiveLayers));
}

void NewLayerManager::start() {
    // A stored 1 means the delete warning is shown and 0 means it is not; with nothing stored it
    // is shown. The check mark is the reverse: it is on while the warning is off.
    if (auto* s = runtime().platform().get<eng::Settings>())
        showWarningBool = s->HasKey("dontshow") ? s->GetInt("dontshow") == 1 : true;
    if (checkObject) checkObject->setActive(!showWarningBool);
    if (bigActionsFeedback) resetFade(bigActionsFeedback->getComponent<eng::TweenAlpha>());
    if (auto* loc = runtime().platform().get<eng::Localisation>())
        languageListener_ = loc->addListener([this] { updateMaxLayerLabel(); });
}

// The language listener captures this object, so it has to be removed before the object goes. A
// negative id means there is none to remove.
void NewLayerManager::onDestroy() {
    dragDropItemList.clear();
    if (auto* loc = runtime().platform().get<eng::Localisation>(); loc && languageListener_ >= 0)
        loc->removeListener(languageListener_);
}

std::string NewLayerManager::localized(const std::string& term) const {
    if (auto* loc = runtime().platform().get<eng::Localisation>()) return loc->get(term);
    return term;
}

void NewLayerManager::setLabelColour(const eng::Colour& c) {
    if (maxLayersLabel) maxLayersLabel->colour = c;
}

// The canvas layer chosen for painting comes first; the row's own texture, which may come from its
// thumbnail, is the fallback. The result is null when nothing is selected.
eng::TexturePtr NewLayerManager::selectedTexture() const {
    if (selectedLayerToPaint && selectedLayerToPaint->texture) return selectedLayerToPaint->texture;
    return selectedLayer ? selectedLayer->layerTexture() : nullptr;
}

int NewLayerManager::indexOf(const DragDropItem* row) const {
    auto it = std::find(dragDropItemList.begin(), dragDropItemList.end(), row);
    return it == dragDropItemList.end() ? -1 : static_cast<int>(it - dragDropItemList.begin());
}

// Opacity is read back as the layer's highest alpha: a peak of 51 gives 0.2, and a layer with no
// painted pixel gives 1. The scan covers the whole texture, so its result is kept in the row's
// record and reused while the texture's id and version match. A texture that is not the row's goes
// through a scratch record, leaving the row's cached peak alone.
float NewLayerManager::selectedOpacity() const {
    auto tex = selectedTexture();
    if (!tex) return 1;
    PainterCodeBase::Item scratch;
    PainterCodeBase::Item& item = selectedLayer && selectedLayer->layerTexture() == tex ? selectedLayer->item : scratch;
    if (!item.peakCurrent(*tex)) item.setPeak(*tex, PainterCodeBase::peakAlphaIn(*tex, {0, 0, tex->width(), tex->height()}));
    return item.opacity;
}

// ---- opening ----

void NewLayerManager::initLayer(const std::string& /*data*/) {
    if (releaseCatalogue) releaseCatalogue();
    if (type == "livery") {
        if (openLivery) openLivery(fileToUnzip, planeName, planeId);
    } else {
        createItem("layer");
    }
}

void NewLayerManager::loadLayers(const std::string& unzip, const std::string& newPlaneName,
                                 const std::string& newPlaneId) {
    if (openLivery) openLivery(unzip, newPlaneName, newPlaneId);
}

// ---- creation ----

void NewLayerManager::createItem(const std::string& /*itemType*/) {
    // Below the limit a layer is made, and the label turns red when the eighth is added to seven.
    // At the limit nothing is created; the label turns red and its tween is toggled instead.
    if (activeLayers < maxActiveLayers) {
        if (activeLayers == 7) setLabelColour(kRed);
        createLayer();
    } else if (activeLayers == maxActiveLayers) {
        if (maxLayersTween) maxLayersTween->Toggle();
        setLabelColour(kRed);
    }
}

// Each step checks the limit, so asking for more layers than there is room for gives fewer.
// Callers have to look at the list's size afterwards, as replaceLayers does.
void NewLayerManager::createLayers(int layers) {
    for (int i = 0; i < layers; ++i) createItem("layer");
}

// Hands one texture to the canvas layer, its TextureInit and the thumbnail, so that painting shows
// in all of them. An index outside the list or a null texture is ignored before any listener is
// told.
void NewLayerManager::setLayers(int layer, eng::TexturePtr textureToSet) {
    if (layer < 0 || layer >= static_cast<int>(dragDropItemList.size()) || !textureToSet) return;
    onLayersChanging.invoke();
    DragDropItem* row = dragDropItemList[static_cast<size_t>(layer)];
    if (auto* cl = row->canvasLayer()) cl->texture = textureToSet;
    if (row->layerObject)
        if (auto* ti = row->layerObject->getComponent<TextureInit>()) ti->texture = textureToSet;
    if (row->itemImage) row->itemImage->texture = textureToSet;
    row->order = layer;
    row->item.order = layer;
}

// Builds the row, then its canvas node, then fills in the row's data, and only then adds it to the
// list and selects it. The limit is not checked here but in createItem.
void NewLayerManager::createLayer() {
    eng::Node* panel = layerPanel ? layerPanel : node();
    DragDropItem* row = DragDropItem::createRow(panel, this);

    eng::Node* canvasParent = planeSprite ? planeSprite : node();
    eng::Node* layerNode = canvasParent->addChild("layer");
    auto* canvasLayer = layerNode->addComponent<eng::CanvasLayer>();
    // Every layer gets a pair of materials of its own, which maskOnOff switches between;
    // bindTemplate writes textures into both.
    row->normalMat = std::make_shared<eng::Material>();
    row->normalMat->shader = "normal";
    row->whiteMat = std::make_shared<eng::Material>();
    row->whiteMat->shader = "white";
    canvasLayer->material = row->normalMat;
    auto* init = layerNode->addComponent<TextureInit>();
    init->view = canvasLayer;
    init->dragDropItem = row;
    row->layerObject = layerNode;
    // Called after view, dragDropItem and layerObject are set, so the new texture can find the
    // layer it belongs to.
    init->createTexture();

    if (activeLayers == 0) {
        firstLayer = row;
        row->draggable = true;
    }
    StartFeedback("layer");

    if (newLayerId) {
        row->id = newLayerId();
    } else {
        // Without an id source, two 64-bit random numbers are written as 32 hex digits; the
        // buffer's 33rd place is for the terminator. The generator is static, so it is seeded
        // once.
        static std::mt19937_64 rng{std::random_device{}()};
        char buf[33];
        std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(rng()),
                      static_cast<unsigned long long>(rng()));
        row->id = buf;
    }
    // The size before the push_back below is the index the row is about to get: with three rows
    // present the new one is 3, on top.
    row->order = row->depth = static_cast<int>(dragDropItemList.size());
    row->type = "layer";
    // "layer 1" in the user's language (the name is the user's from then on: it stays as it is).
    auto* loc = runtime().platform().get<eng::Localisation>();
    const std::string word = loc && loc->hasTerm("Editor/LayerName") ? loc->get("Editor/LayerName") : "layer";
    // layerCreated goes on counting after single deletions, so removing "layer 2" and adding
    // another gives "layer 3". Only deleteAllLayer starts it again at 1.
    row->itemName = word + " " + std::to_string(layerCreated);
    // Has to follow id, order, type and itemName, as initRow copies them into the record and does
    // so just once.
    row->initRow();
    row->setLayerName(row->itemName);

    layerCreated += 1;
    activeLayers += 1;
    updateMaxLayerLabel();

    // Added before the two calls below, because both walk the list to place the row and to switch
    // its frame on.
    dragDropItemList.push_back(row);
    repositionTable();
    selectLayer(row, "layer");
}

// ---- selection and layout ----

void NewLayerManager::selectLayer(DragDropItem* layerToSelect, const std::string& /*selectType*/) {
    // Selecting the current row again does nothing and tells no listener. Code that needs a
    // refresh for the same row has to call layersChanged itself.
    if (!layerToSelect || layerToSelect == selectedLayer) return;
    selectedLayer = layerToSelect;
    selectedLayerToPaint = layerToSelect->canvasLayer();
    for (DragDropItem* r : dragDropItemList)
        if (r->selector) r->selector->node()->setActive(r == selectedLayer);
    // A row outside the list was not reached by the loop above, so its frame is switched on here.
    if (selectedLayer->selector && indexOf(selectedLayer) < 0) selectedLayer->selector->node()->setActive(true);
    refreshPos();
    // A new selection is reported to listeners but does not count as unsaved work.
    layersChanged(false);
}

// Moves the marking only: the paint target stays as it is and no listener is told. A null row
// switches all the frames off.
void NewLayerManager::refreshSelectorPos(DragDropItem* go) {
    selectedLayer = go;
    for (DragDropItem* r : dragDropItemList)
        if (r->selector) r->selector->node()->setActive(r == selectedLayer);
    refreshPos();
}

void NewLayerManager::refreshPos() {
    if (!selectionHighlight || !selectedLayer) return;
    // The highlight marks the row's left edge, a little left of its centre line.
    const eng::Vec3 p = selectedLayer->node()->localPosition;
    // For a row at x = 0 this is -130 - 8 = -138, just outside the row's left edge.
    selectionHighlight->localPosition = {p.x - DragDropItem::rowWidth * 0.5f - 0.08f * 100.f, p.y, 0};
    selectionHighlight->setActive(true);
}

// Rows are placed from the top down, so with three rows index 2 sits at y = -22, index 1 one
// rowSpacing lower and index 0 two lower. A row being dragged is left under the pointer, though it
// still counts for the others' places.
void NewLayerManager::repositionTable() {
    const int n = static_cast<int>(dragDropItemList.size());
    for (int i = 0; i < n; ++i) {
        DragDropItem* r = dragDropItemList[static_cast<size_t>(i)];
        if (r->isDragging()) continue;
        // The top layer is the top row.
        r->node()->localPosition = {0, -DragDropItem::rowHeight * 0.5f - static_cast<float>(n - 1 - i) * rowSpacing, 0};
    }
    refreshPos();
}

void NewLayerManager::setColor(const eng::Colour& newColor) { selectedColor = newColor; }

void NewLayerManager::setBrushAndFillIconColor(const eng::Colour& color) {
    if (brushColor) brushColor->colour = color;
    if (fillColor) fillColor->colour = color;
}

// Does not reorder the list; it writes each row's index into its order, record, node name and
// canvas depth. Whoever changes the list calls this afterwards so that the picture stacks as the
// panel shows.
void NewLayerManager::sortLayers() {
    for (size_t i = 0; i < dragDropItemList.size(); ++i) {
        DragDropItem* r = dragDropItemList[i];
        r->order = r->item.order = static_cast<int>(i);
        r->node()->name = std::to_string(i);
        if (auto* cl = r->canvasLayer()) cl->depth = static_cast<int>(i);
    }
}

// Renumbers as sortLayers does but leaves the canvas depths alone; DeleteLayer sets those in a
// loop of its own.
void NewLayerManager::updateLayerNames() {
    for (size_t i = 0; i < dragDropItemList.size(); ++i) {
        DragDropItem* r = dragDropItemList[i];
        r->order = r->item.order = static_cast<int>(i);
        r->node()->name = std::to_string(i);
    }
}

// Takes the depth from the record's order, so that order has to be current before this is called.
void NewLayerManager::setDepthToLayer() {
    for (DragDropItem* r : dragDropItemList)
        if (r->type == "layer")
            if (auto* cl = r->canvasLayer()) cl->depth = r->item.order;
}

// ---- locks, visibility, mask ----

void NewLayerManager::lockUnlockLayer(const std::string& name) {
    // The two locks exclude each other and share one icon. With lockPixels on, asking for
    // lockLayer changes neither; the first has to be released by its own name before the second
    // can be set.
    DragDropItem* r = selectedLayer;
    if (!r) return;
    auto placeIcon = [&](const std::string& sprite) {
        eng::Node* icon = r->node()->addChild("LockIcon");
        icon->localPosition = {81.2f, -13.4f, 0};
        auto* s = icon->addComponent<eng::Sprite>();
        s->spriteName = sprite;
        s->size = {20, 20};
        s->depth = 5;
        r->lockedIcon = icon;
    };
    auto removeIcon = [&] {
        if (r->lockedIcon) r->lockedIcon->destroy();
        // Cleared with the node, so that nothing reaches the icon after it has been destroyed.
        r->lockedIcon = nullptr;
    };
    if (name == "lockPixels") {
        if (!r->lockedPixels && !r->lockedLayer) {
            r->lockedPixels = true;
            placeIcon(pixelLockSprite);
        } else if (r->lockedPixels) {
            r->lockedPixels = false;
            removeIcon();
        }
    } else if (name == "lockLayer") {
        if (!r->lockedPixels && !r->lockedLayer) {
            r->lockedLayer = true;
            placeIcon(layerLockSprite);
        } else if (r->lockedLayer) {
            r->lockedLayer = false;
            removeIcon();
        }
    }
    layersChanged();
}

void NewLayerManager::showHideLayer() {
    if (!selectedLayer) return;
    selectedLayer->showHideLayer();
    layersChanged();
}

void NewLayerManager::showHideMask() {
    if (!selectedLayer) return;
    selectedLayer->maskOnOff();
    layersChanged();
}

// Brings every layer back to visible with its mask on. The row methods are toggles, so each is
// called only where the state is off; calling them on all rows would hide the visible ones.
void NewLayerManager::checkMask() {
    for (DragDropItem* r : dragDropItemList) {
        if (!r->showMask) r->maskOnOff();
        if (!r->showLayer) r->showHideLayer();
    }
    layersChanged();
}

// ---- deletion ----

void NewLayerManager::showWarning() {
    // With the warning switched off, deletion starts at once. With it on, a single remaining layer
    // brings up no panel, as it cannot be deleted.
    if (!showWarningBool) {
        StartDelete();
        return;
    }
    if (activeLayers == 1) return;
    if (!warningDelete) {
        StartDelete();  // no confirmation panel on this screen
        return;
    }
    warningDelete->setActive(true);
    if (auto* t = warningDelete->getComponent<eng::TweenScale>()) {
        t->from = {0.2f, 0.2f, 1};
        t->to = {1, 1, 1};
        t->ResetToBeginning();
        t->PlayForward();
    }
    if (layerWarning) {
        eng::TextureView* thumb = selectedLayer ? selectedLayer->itemImage : nullptr;
        if (thumb && thumb->texture) {
            layerWarning->texture = thumb->texture;
            layerWarning->size = thumb->size;
            layerWarning->colour = eng::Colour::white();
        } else {
            // Without a thumbnail the picture is cleared and made transparent, so the panel does
            // not show the layer from an earlier warning.
            layerWarning->texture = nullptr;
            layerWarning->colour = {1, 1, 1, 0};
        }
    }
}

void NewLayerManager::closeWarning() {
    if (warningDelete) warningDelete->setActive(false);
}

// Flips the warning and stores the choice as 1 for on and 0 for off, the values start reads.
// Without settings the switch still works but is not stored.
void NewLayerManager::checkWarning() {
    auto* s = runtime().platform().get<eng::Settings>();
    if (showWarningBool) {
        if (s) s->SetInt("dontshow", 0);
        if (checkObject) checkObject->setActive(true);
        showWarningBool = false;
    } else {
        if (s) s->SetInt("dontshow", 1);
        if (checkObject) checkObject->setActive(false);
        showWarningBool = true;
    }
}

// Removing the stored choice brings back the default, which is to warn.
void NewLayerManager::resetWarning() {
    auto* s = runtime().platform().get<eng::Settings>();
    if (s && s->HasKey("dontshow")) {
        s->DeleteKey("dontshow");
        if (checkObject) checkObject->setActive(false);
        showWarningBool = true;
    }
}

void NewLayerManager::StartDelete() { startTask(DeleteLayer()); }

// Takes apart one layer but leaves the list and selectedLayer to the caller, who has to update
// both. The row is marked as removed first, so holders of its token see it gone before any node is
// destroyed. The paint target is compared while the canvas node can still be asked for its layer.
void NewLayerManager::destroyRow(DragDropItem* row) {
    if (!row) return;
    row->markRemoved();
    if (row->canvasLayer() == selectedLayerToPaint) selectedLayerToPaint = nullptr;
    // Off at once: a preview taken before the end of the frame must not show it.
    if (row->layerObject) {
        row->layerObject->setActive(false);
        row->layerObject->destroy();
    }
    row->node()->destroy();
}

// The last layer is not deleted; the button shakes instead. Otherwise listeners are told while the
// stack is still whole, the row is removed, the rest is renumbered and a neighbour is selected.
// The final part runs after the frame has ended.
eng::Task NewLayerManager::DeleteLayer() {
    const int p = indexOf(selectedLayer);
    if (activeLayers == 1) {
        playShake();
        co_return;
    }
    if (p < 0) co_return;
    onLayersChanging.invoke();
    activeLayers -= 1;
    // The message is made from selectedLayer's name, so it is started before the selection moves
    // to another row.
    StartFeedback("Delete Layer");

    // Kept in a local, as the erase and the later selection no longer lead back to this row.
    DragDropItem* row = selectedLayer;
    dragDropItemList.erase(dragDropItemList.begin() + p);
    destroyRow(row);
    if (firstLayer == row) firstLayer = nullptr;
    updateLayerNames();
    for (size_t i = 0; i < dragDropItemList.size(); ++i)
        if (auto* cl = dragDropItemList[i]->canvasLayer()) cl->depth = static_cast<int>(i);
    updateMaxLayerLabel();
    setLabelColour(eng::Colour::white());
    repositionTable();

    // Selects the layer below, or the new bottom one. In A B C, deleting C at index 2 selects B at
    // 1; deleting A selects B, which has moved down to 0.
    const int next = p == 0 ? 0 : p - 1;
    if (next < static_cast<int>(dragDropItemList.size()))
        selectLayer(dragDropItemList[static_cast<size_t>(next)], "layer");
    layersChanged();

    // Layout, content listeners and preview get another round once the frame is over.
    co_await eng::endOfFrame();
    repositionTable();
    onContentChanged.invoke();
    if (createPreview) createPreview();
}

void NewLayerManager::playShake() {
    eng::Node* target = deleteAnimator;
    if (!target) return;
    // A shake still running is stopped and the button put back first. Otherwise its shifted place
    // would be taken as the new home, and repeated clicks would move the button for good.
    if (shakeHandle_.valid() && runtime().taskRunning(shakeHandle_)) {
        stopTask(shakeHandle_);
        target->localPosition = shakeHome_;
    }
    shakeHome_ = target->localPosition;
    shakeHandle_ = startTask(shakeTask(target));
}

eng::Task NewLayerManager::shakeTask(eng::Node* target) {
    // "DeleteLayers_Shake": a short sideways shake of the delete button.
    const eng::Vec3 home = shakeHome_;
    // The swing is 8 units at most and shrinks evenly to nothing over 0.4 seconds. At t = 0.1,
    // fall is 0.75 and the offset 6 * sin(5), about -5.8. The loop can end in mid-swing, so the
    // home position is set once more after it.
    const double startTime = runtime().time().time;
    const double length = 0.4;
    for (;;) {
        const double t = runtime().time().time - startTime;
        if (t >= length) break;
        const float fall = static_cast<float>(1.0 - t / length);
        target->localPosition = home + eng::Vec3{8.f * fall * static_cast<float>(std::sin(t * 50.0)), 0, 0};
        co_await eng::nextFrame();
    }
    target->localPosition = home;
}

void NewLayerManager::deleteAllLayer() {
    onLayersChanging.invoke();
    // The rows are destroyed in a full pass before the list is cleared, since destroyRow does not
    // touch the list and the loop can walk it undisturbed.
    for (DragDropItem* r : dragDropItemList) destroyRow(r);
    dragDropItemList.clear();
    setLabelColour(eng::Colour::white());
    layerCreated = 1;
    activeLayers = 0;
    // The rows are gone: nothing may paint into them until a layer is created.
    selectedLayer = nullptr;
    selectedLayerToPaint = nullptr;
    firstLayer = nullptr;
    layersChanged(false);  // the first step of a load, not a change of the livery
}

// ---- content snapshot and opacity ----

void NewLayerManager::writeInLayerArray(eng::Vec2 pos, float width, float height) {
    // Copies a painted area of the selected texture into the row's snapshot. width and height
    // reach out to both sides of pos: pos (100, 50) with 10 and 5 covers x 90 to 109 and y 45 to
    // 54. Parts outside the texture are cut off.
    auto tex = selectedTexture();
    if (!tex || !selectedLayer) return;
    const float W = static_cast<float>(tex->width()), H = static_cast<float>(tex->height());
    const float x0 = std::clamp(pos.x - width, 0.f, W), y0 = std::clamp(pos.y - height, 0.f, H);
    const float x1 = std::clamp(pos.x + width, 0.f, W), y1 = std::clamp(pos.y + height, 0.f, H);
    DragDropItem* r = selectedLayer;
    // The loop writes into the array directly, so it has to be allocated first. It also turns the
    // texture's row-by-row order into the snapshot's column-by-column one.
    r->ensureLayerColorArray();
    const auto& px = tex->pixels32();
    const int w = tex->width();
    // The snapshot has the view's size; a larger texture only fills what fits.
    for (int y = static_cast<int>(y0); static_cast<float>(y) < y1 && y < r->snapshotHeight; ++y)
        for (int x = static_cast<int>(x0); static_cast<float>(x) < x1 && x < r->snapshotWidth; ++x)
            r->layerColorArray[static_cast<size_t>(x) * r->snapshotHeight + y] =
                px[static_cast<size_t>(y) * w + x].toColour();
}

void NewLayerManager::createNewLayerWithArray() {
    // Turns the snapshot back into a texture, with cells never written coming out transparent. The
    // result is shown in testText; no layer is added to the stack.
    if (!selectedLayer) return;
    DragDropItem* r = selectedLayer;
    auto tex = eng::Texture::create(r->snapshotWidth, r->snapshotHeight);
    tex->filter = eng::FilterMode::Bilinear;
    tex->wrap = eng::WrapMode::Clamp;
    for (int y = 0; y < r->snapshotHeight; ++y)
        for (int x = 0; x < r->snapshotWidth; ++x) tex->setPixel(x, y, r->layerColor(x, y));
    tex->apply();
    if (testText) testText->texture = tex;
}

// Gives every painted pixel the same alpha and leaves fully transparent ones alone, so the shape
// of the painting is kept. Returns false, with the pixels untouched, for no selection, a locked
// layer or a value that is not finite.
bool NewLayerManager::changeLayerOpacity(float value) {
    auto tex = selectedTexture();
    if (!tex || !selectedLayer) return false;
    if (selectedLayer->lockedLayer) {
        StartErrorFeedback("Feedbacks/LayerLocked");
        return false;
    }
    if (!std::isfinite(value)) return false;
    // Never down to 0: a painted pixel keeps a trace of alpha, so the layer can be brought back.
    const std::uint8_t a = std::max<std::uint8_t>(1, eng::channelToByte(value));
    for (auto& p : tex->mutablePixels32())
        if (p.a > 0) p.a = a;
    tex->apply();
    layersChanged();
    return true;
}

void NewLayerManager::setTemplate(eng::TexturePtr image, eng::TexturePtr mask) {
    templateImage = std::move(image);
    templateMask = std::move(mask);
    // Only the image decides whether the template is ready; the mask may be null. The rows now in
    // the list are bound straight away.
    templateReady = templateImage != nullptr;
    for (DragDropItem* row : dragDropItemList) bindTemplate(row);
}

void NewLayerManager::bindTemplate(DragDropItem* row) const {
    if (!row || !templateReady) return;
    // Both of the row's materials are bound, so switching the mask later needs no new binding. A
    // canvas layer using some third material has that one bound as well.
    auto bind = [&](const eng::MaterialPtr& m) {
        if (!m) return;
        m->textures[TextureInit::BlendTex] = templateImage;
        m->textures[TextureInit::AlphaMap] = templateMask;
    };
    bind(row->normalMat);
    bind(row->whiteMat);
    if (auto* cl = row->canvasLayer(); cl && cl->material && cl->material != row->normalMat && cl->material != row->whiteMat)
        bind(cl->material);
}

// Lists the layers from bottom to top. Each record starts as a copy of the row's, and the row's
// own fields are then written over it, because visibility, mask and locks are changed on the row
// and not in its record. The texture is the layer's own, not a copy of its pixels.
std::vector<PainterCodeBase::Item> NewLayerManager::layerItems() const {
    std::vector<PainterCodeBase::Item> out;
    out.reserve(dragDropItemList.size());
    for (const DragDropItem* row : dragDropItemList) {
        PainterCodeBase::Item item = row->item;
        item.order = row->order;
        item.name = row->itemName;
        item.visible = row->showLayer;
        item.showMask = row->showMask;
        item.lockedPixels = row->lockedPixels;
        item.lockedLayer = row->lockedLayer;
        item.texture = row->layerTexture();
        out.push_back(std::move(item));
    }
    return out;
}

void NewLayerManager::replaceLayers(std::vector<PainterCodeBase::Item> layers) {
    onLayersChanging.invoke();
    if (!dragDropItemList.empty()) deleteAllLayer();
    createLayers(static_cast<int>(layers.size()));
    // Bounded by both sizes, since createLayers stops at the layer limit and may have made fewer
    // rows than were handed in.
    for (std::size_t i = 0; i < layers.size() && i < dragDropItemList.size(); ++i)
        setLayers(static_cast<int>(i), layers[i].texture);
    repositionTable();
    // This marks the stack as unsaved, which is why the flag is reset after it and not before.
    layersChanged();
    unsavedChanges = false;  // the stack is what was loaded
    // Comes last so that its text replaces the messages started for each created layer.
    StartFeedback("Feedbacks/LiveryLoaded");
}

void NewLayerManager::undoCurrentLayer() {
    // Told before the pixels change, so listeners can still deal with the old content;
    // layersChanged follows once the step is done.
    onLayersChanging.invoke();
    if (undo) undo->UndoLayer();
    layersChanged();
}

void NewLayerManager::redoCurrentLayer() {
    onLayersChanging.invoke();
    if (undo) undo->RedoLayer();
    layersChanged();
}

void NewLayerManager::layersChanged(bool contentChanged) {
    if (contentChanged) {
        // Set before the callbacks, so a listener that reads the flag already finds it true.
        unsavedChanges = true;
        onContentChanged.invoke();
    }
    onLayersChanged.invoke();
}

// ---- feedback ----

void NewLayerManager::StartErrorFeedback(const std::string& term) {
    // StartFeedback clears the error flag and paints the background green, so the error state has
    // to be set after it.
    StartFeedback(term);
    feedbackIsError_ = true;
    if (bigActionsFeedbackBackground) bigActionsFeedbackBackground->colour = kFeedbackRed;
}

void NewLayerManager::StartFeedback(const std::string& name) {
    feedbackIsError_ = false;
    if (bigActionsFeedbackBackground) bigActionsFeedbackBackground->colour = kFeedbackGreen;
    eng::TweenAlpha* fade = bigActionsFeedback ? bigActionsFeedback->getComponent<eng::TweenAlpha>() : nullptr;
    // A message still showing is stopped and its fade put back to the start. Left running, the
    // older task would fade out and reset the newer message partway through its time.
    if (isFeedbackShowing) {
        stopTask(feedbackHandle_);
        resetFade(fade);
        if (bigActionsFeedbackBackground) bigActionsFeedbackBackground->colour = kFeedbackGreen;
    }
    feedbackHandle_ = startTask(feedbackTask(name));
}

// Shows the text, holds it for 3 seconds, fades it out and resets the fade. The name is taken by
// value because the task lives on over many frames, after the caller's string may be gone.
eng::Task NewLayerManager::feedbackTask(std::string name) {
    isFeedbackShowing = true;
    eng::TweenAlpha* fade = bigActionsFeedback ? bigActionsFeedback->getComponent<eng::TweenAlpha>() : nullptr;
    if (fade) {
        fade->from = 0;
        fade->to = 1;
    }
    std::string text;
    bool change = true;
    if (name == "layer") {
        text = localized("Feedbacks/CreateLayer");
    } else if (name == "Delete Layer" || name == "YesButton") {
        text = (selectedLayer ? selectedLayer->itemName : std::string()) + localized("Feedbacks/DeleteLayer");
    } else if (name == "UndoArrow") {
        // With three undos counted, the text ends in "3/10".
        text = localized("Feedbacks/Undo") + std::to_string(undo ? undo->undos : 0) + "/10";
    } else if (name == "Save") {
        text = localized("Feedbacks/SaveSuccessfull");
    } else if (name == "UploadSucessfull") {
        text = localized("Feedbacks/UploadSuccessfull");
    } else if (name == "cloudSave") {
        text = localized("Feedbacks/SaveCloud");
    } else if (name == "localSave") {
        text = localized("Feedbacks/SaveLocal");
    } else if (name.rfind("Feedbacks/", 0) == 0) {
        text = localized(name);  // a term of its own, e.g. the store's "Feedbacks/LoadFailed"
    } else {
        // An unknown name leaves the label's old text in place, but the fade still plays.
        change = false;
    }
    if (change && bigActionsFeedbackLabel) bigActionsFeedbackLabel->setText(text);
    if (fade) fade->PlayForward();
    co_await eng::seconds(3);
    if (fade) {
        fade->PlayReverse();
        // The wait covers the whole fade-out, so resetFade does not cut it short.
        co_await eng::seconds(fade->duration + fade->delay);
    }
    resetFade(fade);
    isFeedbackShowing = false;
}

// ---- label and side bar ----

void NewLayerManager::updateMaxLayerLabel() {
    // Called when the layer count or the language changes. With 3 of 8 layers in use the text
    // starts with "3 / 8", followed by the translated words.
    if (!maxLayersLabel) return;
    maxLayersLabel->setText(std::to_string(activeLayers) + " / " + std::to_string(maxActiveLayers) +
                            localized("Feedbacks/MaxLayers"));
}

void NewLayerManager::resetTween() {
    if (maxLayersTween) maxLayersTween->PlayReverse();
}

float NewLayerManager::clampSideBar(float value) {
    // Keeps the slider off its ends: 0.95 becomes 0.86 and 0.05 becomes 0.13. The slider is
    // written to only when its value differs, and the clamped value is returned for the caller to
    // use.
    const float v = std::clamp(value, 0.13f, 0.86f);
    if (sideBar && sideBar->value() != v) sideBar->setValueSilently(v);
    return v;
}
