/*
 * Moves, turns and scales the canvas view, and can also shift or scale the paint of one layer.
 * EnableTool() registers handlers and raises a permission flag; DisableForOtherTools() lowers the
 * flag but leaves the handlers in place, so they check it on each event. Content work binds a
 * layer first, stores an undo step before writing pixels and unbinds at the end. The scale routes
 * of Zoom meet in applyScale(), which has Move pull the position back inside its limits.
 */
#include "tools/ViewTools.h"

#include <algorithm>
#include <cmath>

#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "platform/ui/camera.h"
#include "platform/ui/root.h"
#include "platform/ui/slider.h"
#include "platform/ui/sprite.h"
#include "storage/SaveHandler.h"
#include "tools/DappleTool.h"
#include "tools/ToolCores.h"

namespace {
// Handlers are added and removed by owner and key together, so the tools can share these keys.
const char* kDrag = "View.OnDrag";
const char* kDragStart = "View.OnDragStart";
const char* kDragEnd = "View.OnDragEnd";
const char* kScroll = "View.OnScroll";

void show(eng::Node* n, bool on) {
    if (n) n->setActive(on);
}
void showCheck(eng::Node* button, bool on) {
    if (!button) return;
    for (const auto& c : button->children())
        if (c->name == "Check") c->setActive(on);
}
}  // namespace

// ---- Move ----

void Move::EnableTool(bool isEnabled) {
    if (!isEnabled) return;
    // Withdrawing first keeps a second EnableTool() from registering the handlers twice.
    DisableTool();
    canMove = true;
    show(moveContentPanel, true);
    show(resetPanel, true);
    if (!listener) return;
    listener->onDragStart.add(this, kDragStart, [this] { onDragStart(); });
    listener->onDrag.add(this, kDrag, [this](eng::Vec2 d) { onDrag(d); });
    listener->onDragEnd.add(this, kDragEnd, [this] { onDragEnd(); });
}

void Move::DisableTool() {
    if (!listener) return;
    listener->onDragStart.remove(this, kDragStart);
    listener->onDrag.remove(this, kDrag);
    listener->onDragEnd.remove(this, kDragEnd);
}

void Move::DisableForOtherTools(const std::string& /*toolName*/) {
    canMove = false;
    show(moveContentPanel, false);
    // Closes a content drag that is still running when another tool takes over.
    onDragEnd();
}

void Move::moveContentCheck() {
    moveContent = !moveContent;
    showCheck(moveContentButton, moveContent);
}

void Move::clampToDragBounds() {
    if (!planeSprite) return;
    const eng::Vec3 s = planeSprite->localScale;
    eng::Vec3& p = planeSprite->localPosition;
    // The drag range grows with the square of the scale. At scale 1 both axes allow 120 either
    // way. At scale 2 the bound is 480, but y stops at -200 below. At scale 4 it is 1920, so x
    // ends at 1850 and y at 435.
    const float bx = 120 * s.x * s.x, by = 120 * s.y * s.y;
    p.x = std::clamp(p.x, -bx, std::min(bx, 1850.f));
    const float top = bx > 1850 ? 435.f : by;
    p.y = std::clamp(p.y, std::max(-by, -200.f), std::min(top, 600.f));
    p.z = 0;
}

void Move::pan(eng::Vec2 delta) {
    // std::clamp lets a NaN through, so a bad delta has to be stopped before it reaches the
    // position.
    if (!planeSprite || !std::isfinite(delta.x) || !std::isfinite(delta.y)) return;
    planeSprite->localPosition.x += delta.x / 1.5f;
    planeSprite->localPosition.y += delta.y / 1.5f;
    clampToDragBounds();
}

void Move::panByScreen(eng::Vec2 delta) {
    if (!planeSprite || !std::isfinite(delta.x) || !std::isfinite(delta.y)) return;
    eng::Node* parent = planeSprite->parent();
    const eng::UIRoot* root = eng::UIRoot::of(planeSprite);
    if (!parent || !root) return;
    // Subtracting the image of the screen origin leaves a pure offset. It is then turned into the
    // parent's space, so the view follows the finger one to one until it meets the bounds.
    const eng::Vec2 world = root->screenToWorld(delta) - root->screenToWorld({0, 0});
    const eng::Vec2 local = parent->worldMatrix().inverse().vector(world);
    planeSprite->localPosition.x += local.x;
    planeSprite->localPosition.y += local.y;
    clampToDragBounds();
}

// Called after each scale change with limits that grow linearly: at scale 2 it allows 240 either
// way where dragging allows 480, so zooming can pull a far-panned view back.
void Move::refreshPos() {
    if (!planeSprite) return;
    const eng::Vec3 s = planeSprite->localScale;
    eng::Vec3& p = planeSprite->localPosition;
    p.x = std::clamp(p.x, -120 * std::fabs(s.x), 120 * std::fabs(s.x));
    p.y = std::clamp(p.y, -120 * std::fabs(s.y), 120 * std::fabs(s.y));
    p.z = 0;
}

void Move::onDragStart() {
    if (!canMove || !moveContent || !paintingPointer() || !popUpAllows()) return;
    DragDropItem* row = paintableLayer();
    if (!row) return;
    bind(row);
    // shiftContent() moves this snapshot, not the texture, and renews it after each step.
    layerColorArray = boundTexture()->pixels32();
    shiftStarted_ = false;
}

void Move::onDragEnd() {
    // A drag that moved no paint reports no change.
    if (shiftStarted_) changed();
    shiftStarted_ = false;
    unbind();
}

void Move::onDrag(eng::Vec2 delta) {
    if (!canMove) return;
    if (!moveContent) {
        pan(delta);
        return;
    }
    if (!boundAlive() || !std::isfinite(delta.x) || !std::isfinite(delta.y)) return;
    // Converting a float beyond int's range is undefined, and the limit of 1048576 also keeps x +
    // ox from overflowing. Fractions are cut off, so a delta of 3.7 shifts by 3.
    const float lim = 1 << 20;
    shiftContent(static_cast<int>(std::clamp(delta.x, -lim, lim)), static_cast<int>(std::clamp(delta.y, -lim, lim)));
}

bool Move::shiftContent(int ox, int oy) {
    if (!boundAlive() || (ox == 0 && oy == 0)) return false;
    eng::Texture& tex = *boundTexture();
    const int W = tex.width(), H = tex.height();
    if (layerColorArray.size() != tex.pixels32().size()) layerColorArray = tex.pixels32();
    std::vector<eng::Colour32> out(layerColorArray.size(), resetColor);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const eng::Colour32 c = layerColorArray[static_cast<size_t>(y) * W + x];
            if (c.a == 0) continue;
            const int tx = x + ox, ty = y + oy;
            // One visible pixel over the edge refuses the whole step. With W = 100, paint at x =
            // 98 and ox = 3 gives 101, and the layer stays untouched because the result is still
            // in out.
            if (tx < 0 || tx >= W || ty < 0 || ty >= H) return false;  // paint would leave the layer
            out[static_cast<size_t>(ty) * W + tx] = c;
        }
    if (!shiftStarted_) {
        // Must come before setPixels32(), while the layer still holds its old paint.
        storeUndo();  // one step for the whole drag
        shiftStarted_ = true;
    }
    tex.setPixels32(out);
    tex.apply();
    // The result becomes the next start, so the deltas of one drag add up.
    layerColorArray = std::move(out);
    SaveHandler::needNewPreview = true;
    return true;
}

// ---- Rotate ----

void Rotate::EnableTool(bool isEnabled) {
    if (!isEnabled) return;
    DisableTool();
    canRotate = true;
    show(resetPanel, true);
    if (listener) listener->onDrag.add(this, kDrag, [this](eng::Vec2 d) {
        if (canRotate) turn(d.y * degreesPerPixel);
    });
}

void Rotate::DisableTool() {
    if (listener) listener->onDrag.remove(this, kDrag);
}

void Rotate::DisableForOtherTools(const std::string& /*toolName*/) { canRotate = false; }

void Rotate::turn(float degrees) {
    if (!planeSprite || !std::isfinite(degrees)) return;
    // fmod keeps the sign, hence the correction below: 350 + 20 gives 10, and 10 - 30 gives -20,
    // which becomes 340.
    float r = std::fmod(planeSprite->localRotation + degrees, 360.f);
    if (r < 0) r += 360.f;
    planeSprite->localRotation = r;
}

// ---- Zoom ----

void Zoom::EnableTool(bool isEnabled) {
    if (!isEnabled) return;
    DisableTool();
    canZoom = true;
    show(resetPanel, true);
    show(zoomSlider ? zoomSlider->node() : nullptr, true);
    show(zoomButton, true);
    if (!listener) return;
    listener->onDrag.add(this, kDrag, [this](eng::Vec2 d) {
        // Dragging moves just the content preview, and just while a content scale is pending; the
        // view itself stays.
        if (!canZoom || !editMode || !test) return;
        test->node()->localPosition.x += d.x / 1.5f;
        test->node()->localPosition.y += d.y / 1.5f;
    });
}

void Zoom::DisableTool() {
    if (listener) {
        listener->onDrag.remove(this, kDrag);
        listener->onScroll.remove(this, kScroll);
    }
}

void Zoom::DisableForOtherTools(const std::string& /*toolName*/) {
    canZoom = false;
    show(zoomSlider ? zoomSlider->node() : nullptr, false);
    show(zoomButton, false);
    showCheck(zoomButton, false);
    show(zoomSliderEditMode ? zoomSliderEditMode->node() : nullptr, false);
    // A pending content scale is dropped.
    editMode = zoomContent = false;
    hideContent();
    unbind();
}

void Zoom::hideContent() {
    if (!test) return;
    test->texture = nullptr;
    test->colour = eng::Colour::white();
    test->node()->setActive(false);
    test->node()->localPosition = {};
    test->node()->localScale = {1, 1, 1};
}

// A step of 0 keeps the scale but runs it through applyScale(), which renews the clamp, position
// and slider.
void Zoom::resetView() { zoomFnc(0); }

void Zoom::applyScale(float s) {
    if (!planeSprite || !std::isfinite(s)) return;
    s = std::clamp(s, min, max);
    planeSprite->localScale = {s, s, planeSprite->localScale.z};
    // refreshPos() reads the plane's scale, so the new one must already be set.
    if (move) move->refreshPos();
    if (zoomSlider) zoomSlider->setValueSilently(s / max);
}

void Zoom::zoomFnc(float scrollDelta) {
    // The view's scale is held while content is being scaled, because moveContentCheck() divides
    // by it at the end.
    if (zoomContent || !planeSprite) return;
    applyScale(planeSprite->localScale.x + sensitivity * scrollDelta);
}

void Zoom::zoomAt(float scrollDelta, eng::Vec2 screenPoint) {
    if (zoomContent || !planeSprite || !std::isfinite(scrollDelta)) return;
    eng::Node* parent = planeSprite->parent();
    const eng::UIRoot* root = eng::UIRoot::of(planeSprite);
    const float before = planeSprite->localScale.x;
    // Clamped before the ratio is taken, so at a zoom limit k is 1 and the view does not creep.
    const float after = std::clamp(before + sensitivity * scrollDelta, min, max);
    if (parent && root && before > 0) {
        // The point under the cursor, in the view's parent space, stays put.
        const eng::Vec2 c = parent->worldMatrix().inverse().point(root->screenToWorld(screenPoint));
        eng::Vec3& p = planeSprite->localPosition;
        const float k = after / before;
        // Going from scale 1 to 2 with the cursor at 100 and the view at 40 gives 100 - 60 * 2 =
        // -20; the point 60 units into the view is still at 100. applyScale() may then clamp the
        // position.
        p.x = c.x + (p.x - c.x) * k;
        p.y = c.y + (p.y - c.y) * k;
    }
    applyScale(after);
}

void Zoom::zoomFncSlider(float value) {
    if (zoomContent) return;
    value = std::clamp(value, 0.25f, 1.f);
    if (zoomSlider && zoomSlider->value() != value) zoomSlider->setValueSilently(value);
    // The inverse of the s / max that applyScale() writes to the slider: 0.5 means half of max.
    applyScale(std::clamp(max * value, min, max));
}

void Zoom::pinch(float multiplier) {
    if (!planeSprite || !std::isfinite(multiplier) || multiplier <= 0) return;
    if (editMode && test) {
        const float s = std::clamp(test->node()->localScale.x * multiplier, 0.1f, max);
        test->node()->localScale = {s, s, 1};
        return;
    }
    if (!zoomContent) applyScale(planeSprite->localScale.x * multiplier);
}

// The first press lays the preview over the layer, the second writes the result back.
void Zoom::moveContentCheck() {
    if (!canZoom) return;
    if (!zoomContent) {
        DragDropItem* row = paintableLayer();
        if (!row || !test || !planeSprite) return;
        bind(row);
        zoomContent = editMode = true;
        showCheck(zoomButton, true);
        show(zoomSlider ? zoomSlider->node() : nullptr, false);
        if (zoomSliderEditMode) {
            zoomSliderEditMode->node()->setActive(true);
            // The middle stands for unchanged size, since setContentScale() doubles the value.
            zoomSliderEditMode->setValueSilently(0.5f);
        }
        // The content preview lies exactly over the layer, half transparent.
        test->texture = boundTexture();
        test->size = {static_cast<float>(boundTexture()->width()), static_cast<float>(boundTexture()->height())};
        test->colour = {1, 1, 1, 0.5f};
        eng::Node* n = test->node();
        n->setActive(true);
        n->localPosition = planeSprite->localPosition;
        n->localRotation = planeSprite->localRotation;
        n->localScale = planeSprite->localScale;
        return;
    }
    // With the view at scale 2 and the preview at 3, the paint grows by 1.5.
    const float m = test && planeSprite ? test->node()->localScale.x / planeSprite->localScale.x : 1.f;
    // Has to run before hideContent() and unbind(), which clear the preview's position and the
    // layer it needs.
    setScale(m);
    zoomContent = editMode = false;
    showCheck(zoomButton, false);
    show(zoomSlider ? zoomSlider->node() : nullptr, true);
    show(zoomSliderEditMode ? zoomSliderEditMode->node() : nullptr, false);
    hideContent();
    unbind();
}

void Zoom::setContentScale(float value) {
    if (!editMode || !test || !planeSprite) return;
    // At view scale 2, a value of 0.75 gives 1.5 * 2 = 3.
    const float s = std::clamp(2 * value, 0.1f, max) * planeSprite->localScale.x;
    test->node()->localScale = {s, s, 1};
}

void Zoom::setScale(float m) {
    if (!boundAlive() || !test || !planeSprite || !std::isfinite(m)) return;
    // Where the preview's centre lies over the layer, in layer pixels.
    const eng::Affine2 inv = planeSprite->localMatrix().inverse();
    const eng::Vec3 tp = test->node()->localPosition;
    // The inverse gives an offset from the layer's middle, and half the mask size moves the origin
    // to its corner. With an unrotated view at x = 10 and scale 2, a preview at x = 50 lies 20
    // pixels right of the middle. Both positions are read as lying in the same parent space.
    const eng::Vec2 centre = inv.point({tp.x, tp.y}) + DappleTool::aircraftMaskSize() * 0.5f;
    const eng::Vec2 unmoved = DappleTool::aircraftMaskSize() * 0.5f;
    // Unchanged size and less than half a pixel of movement leave no undo step and no write.
    if (m == 1 && std::fabs(centre.x - unmoved.x) < 0.5f && std::fabs(centre.y - unmoved.y) < 0.5f) return;
    storeUndo();
    // The layer's own copy: the write-back clears the layer first.
    const auto content = eng::Texture::create(boundTexture()->width(), boundTexture()->height(),
                                              boundTexture()->pixels32());
    ToolCores::EditPlacement p;
    p.copyScale = {m, m};
    p.centre = centre;
    ToolCores::writeBackEdit(*boundTexture(), *content, p);
    if (layerManager) layerManager->writeInLayerArray({0, 0}, eng::kLiveryWidth, eng::kLiveryHeight);
    SaveHandler::needNewPreview = true;
    changed();
}
