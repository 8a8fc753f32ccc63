/*
 * Turns a drag on the canvas into one painted line. The press records the start pixel, the drag
 * start binds the selected layer and stores undo, each move only repositions the preview, and the
 * drag end paints into the bound texture. Those steps share isCreatingLine and the binding, and
 * cancel clears both, whether the line was painted, the layers are changing or another tool takes
 * over. The start pixel has to be recorded before the drag start, which does nothing without it.
 */
#include "tools/DrawLine.h"

#include <cmath>

#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "platform/debug.h"
#include "platform/ui/camera.h"
#include "platform/ui/slider.h"
#include "platform/ui/widget.h"
#include "storage/SaveHandler.h"
#include "tools/BrushSize.h"
#include "tools/DappleTool.h"
#include "tools/ToolCores.h"

namespace {
// Each key must be the same when a handler is added and removed, as DisableTool finds its handlers
// by them.
const char* kPointer = "DrawLine.OnPointer";
const char* kDragStart = "DrawLine.OnDragStart";
const char* kDrag = "DrawLine.OnDrag";
const char* kDragEnd = "DrawLine.OnDragEnd";
constexpr float kPi = 3.14159265358979323846f;
}  // namespace

void DrawLine::start() {
    hidePreview();
    // Loading, deleting or replacing layers drops a line in progress.
    if (layerManager) layerManager->onLayersChanging.add(this, "DrawLine.cancel", [this] { cancel(); });
}

void DrawLine::onDestroy() {
    if (layerManager) layerManager->onLayersChanging.remove(this, "DrawLine.cancel");
}

void DrawLine::EnableTool(bool isEnabled) {
    if (!isEnabled) return;
    // Handlers from an earlier call are removed first, so enabling twice doesn't leave the tool
    // subscribed twice.
    DisableTool();
    if (bs) bs->updateSliderValue(brushSlider);
    canDrawLine = true;
    if (!listener) return;
    listener->onPress.add(this, kPointer, [this](bool pressed) { Listener_OnPointer(pressed); });
    listener->onDragStart.add(this, kDragStart, [this] { Listener_OnDragStart(); });
    listener->onDrag.add(this, kDrag, [this](eng::Vec2) { Listener_OnDrag(); });
    listener->onDragEnd.add(this, kDragEnd, [this] { Listener_OnDragEnd(); });
}

void DrawLine::DisableTool() {
    // Only unsubscribes; a line in progress and canDrawLine are left to DisableForOtherTools.
    if (!listener) return;
    listener->onPress.remove(this, kPointer);
    listener->onDragStart.remove(this, kDragStart);
    listener->onDrag.remove(this, kDrag);
    listener->onDragEnd.remove(this, kDragEnd);
}

void DrawLine::DisableForOtherTools(const std::string& /*toolName*/) {
    canDrawLine = false;
    cancel();
    DisableTool();
}

void DrawLine::cancel() {
    isCreatingLine = false;
    press_.reset();
    unbind();
    hidePreview();
}

void DrawLine::Listener_OnPointer(bool pressed) {
    // Releases are ignored, and so is a second finger put down during a line, which would
    // otherwise move the start.
    if (!pressed || isCreatingLine) return;
    // The line starts where the pointer went down, not where the drag threshold was crossed.
    press_ = touchPosition();
}

void DrawLine::Listener_OnDragStart() {
    // These silent checks come before paintableLayer, which may show a warning; a pan or a blocked
    // pop-up must not trigger it.
    if (!canDrawLine || isCreatingLine || !popUpAllows() || !paintingPointer() || !press_) return;
    DragDropItem* row = paintableLayer();
    if (!row) return;
    bind(row);
    isCreatingLine = true;
    firstClick = *press_;
    const float s = reference ? reference->localScale.x : 1.f;
    // The hardness is fixed here for the whole drag, while the radius is worked out again from the
    // brush size for the preview and the paint. 35 stands in when no BrushSize is set.
    lineHardness = ToolCores::lineParams(bs ? bs->brushSize : 35, s).hardness;
    setPreviewColor(layerManager->selectedColor);
    placePreview(firstClick, firstClick);
    // Needs the binding made above, and must run before the drag end changes the pixels.
    storeUndo();
}

eng::Vec2 DrawLine::endFor(eng::Vec2 to) const {
    return shifted ? ToolCores::constrainedEnd(firstClick, to) : to;
}

void DrawLine::Listener_OnDrag() {
    if (!isCreatingLine || !canDrawLine || !popUpAllows()) return;
    const auto p = touchPosition();
    if (!p) return;
    // Set before endFor, which reads it, so pressing or releasing Shift during the drag takes
    // effect at the next move.
    shifted = keyHeld("Left Shift", "Right Shift");
    placePreview(firstClick, endFor(*p));
}

void DrawLine::Listener_OnDragEnd() {
    if (!isCreatingLine) return;
    const auto p = touchPosition();
    const bool alive = boundAlive();
    // If the pointer has no position, the layer is gone or a pop-up blocks painting, nothing is
    // painted, but cancel below still ends the line.
    if (p && alive && canDrawLine && popUpAllows()) {
        shifted = keyHeld("Left Shift", "Right Shift");
        secondClick = endFor(*p);
        eng::Debug::Log("first click : (" + std::to_string(firstClick.x) + ", " + std::to_string(firstClick.y) +
                        ") second click : (" + std::to_string(secondClick.x) + ", " +
                        std::to_string(secondClick.y) + ")");
        const float s = reference ? reference->localScale.x : 1.f;
        const auto lp = ToolCores::lineParams(bs ? bs->brushSize : 35, s);
        ToolCores::PaintLine(firstClick, secondClick, lp.rad, layerManager->selectedColor, lineHardness,
                             *boundTexture(), s, boundRow()->lockedPixels);
        SaveHandler::needNewPreview = true;
        changed();
    }
    // Comes last because it unbinds the row and texture that the painting above uses.
    cancel();
}

// ---- preview ----

void DrawLine::setPreviewColor(const eng::Colour& c) {
    // Alpha is forced to 1, so the preview stays opaque whatever the chosen colour's alpha.
    for (eng::Widget* w : {newLinePreview, top, bot})
        if (w) w->colour = {c.r, c.g, c.b, 1};
}

void DrawLine::hidePreview() {
    for (eng::Widget* w : {newLinePreview, top, bot})
        if (w) w->node()->setActive(false);
}

// The bar from one layer pixel to another, in the preview's own space, as wide as the line.
void DrawLine::placePreview(eng::Vec2 fromPixel, eng::Vec2 toPixel) {
    if (!newLinePreview || !reference) return;
    eng::Node* parent = newLinePreview->node()->parent();
    if (!parent) return;
    const eng::Vec2 half = DappleTool::aircraftMaskSize() * 0.5f;
    // Goes from the canvas view through the world into the space of the bar's parent, so the
    // preview follows pan, zoom and rotation even if the two sit under different parents.
    const eng::Affine2 toParent = parent->worldMatrix().inverse() * reference->worldMatrix();
    // Half the mask is taken off because the view's local origin is its centre: on a 900 x 260
    // mask, pixel (450, 130) becomes (0, 0).
    const eng::Vec2 a = toParent.point(fromPixel - half), b = toParent.point(toPixel - half);
    const float s = reference->localScale.x;
    // Twice the radius in layer pixels, scaled by how long one pixel step along x is in the
    // parent's space.
    const float width = 2 * ToolCores::lineParams(bs ? bs->brushSize : 35, s).rad * toParent.vector({1, 0}).length();
    const eng::Vec2 d = b - a;
    const float len = d.length();
    eng::Node* bar = newLinePreview->node();
    bar->setActive(true);
    // The bar is placed by its midpoint and turned to fit: from (0, 0) to (0, 10) it sits at (0,
    // 5), turned 90 degrees. At the drag start both ends coincide and the angle is 0.
    bar->localPosition = {(a.x + b.x) / 2, (a.y + b.y) / 2, 0};
    bar->localRotation = len > 0 ? std::atan2(d.y, d.x) * 180.f / kPi : 0;
    newLinePreview->size = {len, std::max(width, 1.f)};
    // The top cap marks the moving end and the bottom cap the start; each is 2 units larger than
    // the line's width.
    for (auto [cap, at] : {std::pair{top, b}, std::pair{bot, a}}) {
        if (!cap) continue;
        cap->node()->setActive(true);
        cap->node()->localPosition = {at.x, at.y, 0};
        cap->size = {width + 2, width + 2};
    }
}
