#pragma once
// The layer stack of the editor: the ordered layers over the aircraft template, the selected
// layer, the paint colour, locks, visibility, mask, opacity, deletion, reordering and the action
// feedback banner.
#include <functional>
#include <string>
#include <vector>

#include "canvas/Item.h"
#include "platform/event.h"
#include "platform/math.h"
#include "platform/node.h"
#include "platform/task.h"
#include "platform/texture.h"

namespace eng {
class Label;
class Sprite;
class Slider;
class TextureView;
class TweenScale;
class TweenAlpha;
class Widget;
class CanvasLayer;
}  // namespace eng

class DragDropItem;
class UndoBehavior;
class SaveHandler;

class NewLayerManager : public eng::Component {
public:
    // UI parts (set by the editor screen; every one may be absent).
    eng::Node* layerPanel = nullptr;  // rows are created under it
    eng::Label* maxLayersLabel = nullptr;
    eng::TweenScale* maxLayersTween = nullptr;
    eng::Slider* sideBar = nullptr;
    eng::Node* warningDelete = nullptr;
    eng::Node* checkObject = nullptr;
    eng::TextureView* layerWarning = nullptr;
    eng::Node* bigActionsFeedback = nullptr;  // has a TweenAlpha (the fade)
    eng::Label* bigActionsFeedbackLabel = nullptr;
    eng::Widget* bigActionsFeedbackBackground = nullptr;
    eng::Node* deleteAnimator = nullptr;
    eng::Sprite* brushColor = nullptr;
    eng::Sprite* fillColor = nullptr;
    eng::TextureView* testText = nullptr;
    eng::Node* planeSprite = nullptr;          // the canvas view: canvas layers go under it
    eng::Node* selectionHighlight = nullptr;   // panel highlight moved by refreshPos
    std::string pixelLockSprite = "lockPixels";
    std::string layerLockSprite = "lockLayer";

    // Stack state.
    std::vector<DragDropItem*> dragDropItemList;  // index 0 is the bottom layer
    DragDropItem* selectedLayer = nullptr;
    eng::CanvasLayer* selectedLayerToPaint = nullptr;
    DragDropItem* firstLayer = nullptr;
    eng::Colour selectedColor{1, 0, 0, 1};
    int activeLayers = 0;
    int maxActiveLayers = 10;  // config "layout.maxActiveLayers"
    int layerCreated = 1;
    bool showWarningBool = true;
    bool isFeedbackShowing = false;
    std::string type = "plane";  // "livery" or "plane"
    std::string fileToUnzip, planeName, planeId;

    UndoBehavior* undo = nullptr;
    SaveHandler* saveHandler = nullptr;  // null: SaveHandler::Instance
    // Filled by later parts: frees the catalogue's cards, renders a new preview.
    std::function<void()> releaseCatalogue;
    std::function<void()> createPreview;
    // Set by the screen: unpacks a saved livery (it ends in replaceLayers), and makes the id of a
    // new layer (without it, a random hexadecimal id).
    std::function<void(const std::string& folder, const std::string& planeName, const std::string& planeId)>
        openLivery;
    std::function<std::string()> newLayerId;

    // The aircraft's template every canvas layer draws over: shading image and mask.
    eng::TexturePtr templateImage, templateMask;
    bool templateReady = false;
    // Makes them the template and binds them to every canvas layer (another aircraft opened).
    void setTemplate(eng::TexturePtr image, eng::TexturePtr mask);
    // Binds the template into one layer's materials (a layer that just started).
    void bindTemplate(DragDropItem* row) const;

    // Told after the selection or the layers changed (the screen refreshes its panels).
    eng::Event<> onLayersChanged;
    // Told before layers are loaded, deleted, reordered, replaced or undone: a stroke ends first.
    eng::Event<> onLayersChanging;
    // Told when pixels or layers changed: the livery's preview is outdated.
    eng::Event<> onContentChanged;
    // Changes since the livery was last loaded or saved.
    bool unsavedChanges = false;

    void awake() override;
    void start() override;
    void onDestroy() override;

    void initLayer(const std::string& data = "");
    void loadLayers(const std::string& unzip, const std::string& newPlaneName, const std::string& newPlaneId);
    void createItem(const std::string& itemType = "layer");
    void createLayers(int layers);
    void setLayers(int layer, eng::TexturePtr textureToSet);
    void createLayer();
    void selectLayer(DragDropItem* layerToSelect, const std::string& selectType);
    void refreshSelectorPos(DragDropItem* go);
    void refreshPos();
    void repositionTable();
    void setColor(const eng::Colour& newColor);
    void setBrushAndFillIconColor(const eng::Colour& color);
    void sortLayers();
    void updateLayerNames();
    void setDepthToLayer();
    void lockUnlockLayer(const std::string& name);
    void showHideLayer();
    void showHideMask();
    void checkMask();
    void showWarning();
    void checkWarning();
    void resetWarning();
    void StartDelete();
    eng::Task DeleteLayer();
    void deleteAllLayer();
    void writeInLayerArray(eng::Vec2 pos, float width, float height);
    void createNewLayerWithArray();
    // Refused (false) on a locked layer, as painting is.
    bool changeLayerOpacity(float value);
    // The stack as one record per layer (index 0 the bottom), textures shared, for saving.
    std::vector<PainterCodeBase::Item> layerItems() const;
    // Puts loaded layers in place of the stack; a stroke in progress ends first.
    void replaceLayers(std::vector<PainterCodeBase::Item> layers);
    void undoCurrentLayer();
    void redoCurrentLayer();
    // The one way every change is told: marks the preview outdated and the livery unsaved (when
    // pixels or layers changed), then refreshes whoever shows the layers.
    void layersChanged(bool contentChanged = true);
    void StartFeedback(const std::string& name);
    // A feedback that reports a failure: the same banner in the error colour.
    void StartErrorFeedback(const std::string& term);
    void updateMaxLayerLabel();
    void resetTween();
    float clampSideBar(float value);
    // Closes the delete confirmation panel.
    void closeWarning();

    // The selected layer's texture, or null.
    eng::TexturePtr selectedTexture() const;
    int indexOf(const DragDropItem* row) const;
    // Highest alpha of the selected layer, 0..1 (what the opacity control shows).
    float selectedOpacity() const;
    static constexpr float rowSpacing = 46;

private:
    int languageListener_ = -1;
    eng::Task feedbackTask(std::string name);
    eng::Task shakeTask(eng::Node* target);
    void playShake();
    std::string localized(const std::string& term) const;
    void setLabelColour(const eng::Colour& c);
    void destroyRow(DragDropItem* row);

    eng::TaskHandle feedbackHandle_{};
    bool feedbackIsError_ = false;
    eng::TaskHandle shakeHandle_{};
    eng::Vec3 shakeHome_{};
};
