#pragma once
// The eyedropper. PickerBehavior (on the eyedropper button) takes a snapshot of the aircraft as it
// is drawn when the colour panel opens; pickerPanelBehavior (on the loupe) turns each drag of the
// loupe into the colour of the snapshot under its centre.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/node.h"
#include "platform/texture.h"

namespace eng {
class LiveryView;
class UIRoot;
class EventListener;
class TextureView;
class Widget;
}  // namespace eng
class NewLayerManager;
class ToolManager;

// The snapshot's pixels as composed (straight alpha: 0 where neither paint nor the aircraft's
// shading is), row 0 at the bottom, w x h.
struct PickerSnapshot {
    int w = 0, h = 0;
    std::vector<eng::Colour> colors;
    bool empty() const { return colors.empty(); }
    // The colour of the pixel under canvas point p (floor of each coordinate), opaque; nothing
    // outside the picture or where it holds no paint.
    std::optional<eng::Colour> colourAt(eng::Vec2 p) const;
};

class pickerPanelBehavior;

class PickerBehavior : public eng::Component {
public:
    eng::LiveryView* AircraftHierarchyToCopy = nullptr;
    eng::Node* picker = nullptr;  // the loupe
    pickerPanelBehavior* ppB = nullptr;
    eng::Node* colorPickerPanel = nullptr;
    NewLayerManager* lm = nullptr;
    eng::TexturePtr croppedTexture;  // the snapshot as an RGB picture
    PickerSnapshot colors;

    // The template and every visible layer composited at scale 1, alpha dropped. The view's own
    // composite is used: it is what was drawn last frame, and is current unless a layer changed.
    static PickerSnapshot snapshotOf(eng::LiveryView& view, eng::TexturePtr* picture = nullptr);

    void createForPicker();  // the colour panel opens
    void clearRender();      // the colour panel closes
    void open();             // a tap on the eyedropper button
    void endButtonDrag();    // the end of a drag that began on the button
};

// Desktop habit: while Alt is held, a press or drag over the canvas with a paint tool takes the
// colour under the pointer instead of painting.
class AltPicker : public eng::Component {
public:
    eng::LiveryView* view = nullptr;
    eng::Node* reference = nullptr;  // the canvas view
    eng::UIRoot* root = nullptr;
    ToolManager* toolManager = nullptr;
    class PanelManager* panelManager = nullptr;
    eng::EventListener* canvasInput = nullptr;
    std::function<void(const eng::Colour&)> pick;

    void start() override;
    void onDestroy() override;
    void update() override;
    // Picks at a window point (bottom-up pixels); false when it lies beside the canvas or over
    // no paint.
    bool pickAt(eng::Vec2 windowPoint);
    bool active() const;  // Alt held with a paint tool

private:
    bool holding_ = false;  // painting is held off by us
    bool pressed_ = false;
};

class pickerPanelBehavior : public eng::Component {
public:
    eng::Node* reference = nullptr;  // the canvas view
    eng::UIRoot* root = nullptr;
    eng::TexturePtr croppedTexture;
    const PickerSnapshot* _colors = nullptr;
    eng::Colour _colorToSet{};
    bool picked = false;  // a colour was taken in this drag
    eng::Widget* oldColor = nullptr;
    eng::Widget* newColor = nullptr;
    eng::TextureView* loupeView = nullptr;  // shows the snapshot magnified around the centre
    eng::Node* noPaintLabel = nullptr;      // "no paint": the centre is over nothing to take
    ToolManager* toolManager = nullptr;
    NewLayerManager* lm = nullptr;
    eng::Node* tmpSticker = nullptr;
    eng::Vec3 _baseTmpPos{};
    eng::Node* colorPickerPanel = nullptr;
    // The colour picker's value and selection (setSelectedColor), and its select at the end.
    std::function<void(const eng::Colour&)> setPickerColour;
    std::function<void(const eng::Colour&)> selectPickerColour;

    void InitPicker();
    // One drag event of the loupe: `screenDelta` in window pixels (y up).
    void drag(eng::Vec2 screenDelta);
    // A drag of the loupe follows the pointer (window pixels): from the eyedropper button its
    // centre is the pointer's hot spot; dragged by its body it keeps where it was held (`hold`,
    // at the press).
    void hold(eng::Vec2 windowPoint);
    void beginDrag(eng::Vec2 windowPoint, bool fromButton);
    void dragTo(eng::Vec2 windowPoint);
    bool dragging() const { return dragging_; }
    void endDrag();
    // Puts the loupe away without taking a colour: the one before it comes back.
    void cancel();
    // Moves the loupe's centre onto a window point and samples there (a press that starts a pick).
    void moveTo(eng::Vec2 windowPoint);
    // The canvas pixel position under the loupe's centre.
    std::optional<eng::Vec2> loupePixel() const;

    // The loupe's picture: `span` x `span` canvas pixels around p's, `zoom` texels each, with a
    // line between them, the centre one framed; pixels with no paint (or off the picture) are
    // a checkerboard. Outside the round lens it is transparent.
    static constexpr int kSpan = 15, kZoom = 8;
    static eng::TexturePtr magnify(const PickerSnapshot& shot, eng::Vec2 p, eng::TexturePtr into = nullptr);

private:
    void sample();
    void refreshLoupe(eng::Vec2 p);
    eng::Vec2 centreOnScreen() const;
    eng::Vec2 grab_{};  // the loupe's centre from the pointer during a drag
    bool held_ = false;  // grab_ was taken at the press
    bool dragging_ = false;
    eng::TexturePtr magnified_;
    eng::Colour colourBefore_{};  // the current colour when the loupe opened
};
