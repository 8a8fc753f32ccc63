/*
 * Turns slider positions into a whole-number brush size and shows that size in the previews and
 * the on-canvas cursor. brushSize is the shared state: changeBrushSize writes it, update reads it
 * each frame while the cursor is visible, and updateSliderValue carries it back to a slider.
 */
#include "tools/BrushSize.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime.h"
#include "platform/ui/camera.h"
#include "platform/ui/root.h"
#include "platform/ui/slider.h"
#include "platform/ui/widget.h"
#include "tools/ToolManager.h"

// A value of 0.5 gives 35; 0.03 gives 2.1, rounds to 2 and is raised to 4. NaN and infinity are
// caught first because converting them to int is undefined.
int BrushSize::sizeForValue(float value) {
    if (!std::isfinite(value)) return min;
    return std::clamp(static_cast<int>(std::nearbyint(value * static_cast<float>(max))), min, max);
}

void BrushSize::setPreviewWidths() {
    const float s = static_cast<float>(brushSize);
    if (cursor) cursor->size = {s, s};
    if (line) line->size.x = s;
}

void BrushSize::start() {
    if (cursor) cursor->size = {static_cast<float>(brushSize), static_cast<float>(brushSize)};
    if (!root) root = eng::UIRoot::find(runtime());
    if (root) height = root->manualHeight;
    const eng::Vec2 screen = runtime().screenSize();
    // Needs the height taken from the root above. A screen without height gives a square layout
    // instead of a division by zero.
    width = screen.y > 0 ? screen.x / screen.y * height : height;
}

bool BrushSize::cursorShown() const { return cursorWeb && cursorWeb->node()->activeInHierarchy(); }

void BrushSize::update() {
    if (!cursorShown()) return;
    auto* cam = eng::UICamera::get(runtime());
    if (!cam) return;
    const eng::Vec2 screen = runtime().screenSize();
    if (screen.y <= 0) return;
    if (root) {
        // Through the root's own transform: its scale follows the shorter side, so a portrait
        // window maps as a landscape one does.
        const eng::Vec2 at = root->screenToWorld(cam->lastTouchPosition);
        cursorWeb->node()->localPosition = {at.x, at.y, 0};
    } else {
        const float aspect = screen.x / screen.y;
        const eng::Vec2 t = cam->lastTouchPosition * (height / screen.y);
        // Moves the origin from the screen's corner to its centre. At 1024 x 768 with height 768,
        // touch (512, 384) lands on (0, 0).
        cursorWeb->node()->localPosition = {t.x - aspect * height / 2, t.y - std::floor(height / 2), 0};
    }
    // A scale that is zero, negative or not finite counts as 1, so the cursor keeps a usable size.
    const float side = static_cast<float>(brushSize) * (std::isfinite(cursorScale) && cursorScale > 0 ? cursorScale : 1.f);
    cursorWeb->size = {side, side};
}

void BrushSize::changeBrushSize(float value, eng::Slider* slider) {
    brushSize = sizeForValue(value);
    setPreviewWidths();
    if (slider) slider->onDragFinished.add(this, "BrushSize.resetCursorMove", [this] { resetCursorMove(); });
}

void BrushSize::resetCursorMove() {
    // Moves the line preview back to its fixed place, and only while the line tool is selected.
    if (toolManager && toolManager->currentTool == "Line" && newLinePreview)
        newLinePreview->localPosition = {-855, 0, 0};
}

void BrushSize::updateSliderValue(eng::Slider* slider) {
    if (slider) startTask(updateValue(slider));
}

eng::Task BrushSize::updateValue(eng::Slider* slider) {
    co_await eng::endOfFrame();
    // Runs after the wait, so the slider must still exist at the end of the frame. Size 35 sets it
    // to 0.5.
    slider->setValueSilently(valueForSize(brushSize));
}

void BrushSize::ActivateCursor() {
    if (cursorWeb) cursorWeb->node()->setActive(true);
}

void BrushSize::DesactivateCursor() {
    if (cursorWeb) cursorWeb->node()->setActive(false);
}

void BrushSize::updateBrushSize() {
    // Takes the size back from the preview widget; the cast drops any fraction, and the 4 to 70
    // range is not applied here.
    if (cursor) brushSize = static_cast<int>(cursor->size.x);
}
