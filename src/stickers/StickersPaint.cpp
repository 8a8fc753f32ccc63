/*
 * Drives a preview sprite that the user drags, scales and turns over the canvas, then stamps the
 * chosen sticker into the current layer's texture. Gesture callbacks end in panBy, scaleBy and
 * rotateBy, which change only the preview node; a double tap runs placeStickerWithButton, which
 * reads that node back to build the stamp. scaleFactor and flipTexture are shared by the slider,
 * gesture and stamp code. EnableTool must have run first, since placing and the gestures do
 * nothing while isEnabled is false.
 */
#include "stickers/StickersPaint.h"

#include <algorithm>
#include <cmath>

#include "canvas/DragDropItem.h"
#include "canvas/NewLayerManager.h"
#include "platform/debug.h"
#include "platform/runtime.h"
#include "platform/ui/camera.h"
#include "platform/ui/gestures.h"
#include "platform/ui/root.h"
#include "platform/ui/sprite.h"
#include "stickers/StickerCore.h"
#include "storage/SaveHandler.h"
#include "tools/DappleTool.h"

// Static, so one switch covers all instances; panBy and scaleBy obey it, rotateBy does not.
bool StickersPaint::canMove = true;

namespace {
constexpr float kPi = 3.14159265358979323846f;
const eng::Vec3 kParked{2000, 0, 0};
}  // namespace

void StickersPaint::start() {
    createForGesture();
    // Gestures stay unregistered until EnableTool turns them on.
    registerGestures(false);
    if (tmpSticker) {
        tmpSticker->texture = stickerToApply;
        if (stickerToApply)
            tmpSticker->size = {static_cast<float>(stickerToApply->width()), static_cast<float>(stickerToApply->height())};
        tmpSticker->node()->localScale = {scaleFactor, scaleFactor, 1};
        parkPreview();
    }
}

// The gesture callbacks capture this, so they must be unregistered before the component goes.
void StickersPaint::onDestroy() { registerGestures(false); }

void StickersPaint::createForGesture() {
    gestures_.camera = eng::UICamera::get(runtime());
    gestures_.canvas = canvasObject;
    gestures_.onDoubleTap = [this] { placeStickerWithButton(); };
    gestures_.onPan = [this](eng::Vec2 d) { panBy(d); };
    gestures_.onScale = [this](float m) { scaleBy(m); };
    gestures_.onRotate = [this](float deg) { rotateBy(deg); };
    gestures_.create();
}

void StickersPaint::parkPreview() {
    if (tmpSticker) tmpSticker->node()->localPosition = kParked;
}

// Passing false does nothing; switching off goes through DisableForOtherTools. Placing is allowed
// again even when the tool is already enabled, but the preview is centred only on a real switch
// from off to on.
void StickersPaint::EnableTool(bool on) {
    if (!on) return;
    canPlaceStickers = true;
    DisableTool();
    if (isEnabled) return;
    if (!tmpSticker) {
        createForGesture();
    } else {
        // The middle of the canvas view.
        tmpSticker->node()->localPosition = reference ? reference->localPosition : eng::Vec3{};
        registerGestures(true);
    }
    isEnabled = true;
    if (stickerPanel) stickerPanel->setActive(true);
    setTmpTextureColor(layerManager ? layerManager->selectedColor : eng::Colour::white());
}

void StickersPaint::DisableTool() {}

void StickersPaint::DisableForOtherTools(const std::string& /*toolName*/) {
    canPlaceStickers = false;
    if (tmpSticker) {
        parkPreview();
        tmpSticker->node()->localScale = {0.5f, 0.5f, 0.5f};
        // Kept equal to the node's scale, because the stamp takes its size from scaleFactor and
        // not from the node.
        scaleFactor = 0.5f;
        registerGestures(false);
    }
    if (stickerPanel) stickerPanel->setActive(false);
    isEnabled = false;
}

// The preview is more transparent than the paint: an opaque colour shows at alpha 0.5.
void StickersPaint::setTmpTextureColor(const eng::Colour& c) {
    if (tmpSticker) tmpSticker->colour = {c.r, c.g, c.b, c.a - 0.5f};
}

// A null sticker is ignored and the previous one stays chosen.
void StickersPaint::setSticker(eng::TexturePtr sticker) {
    if (!sticker) return;
    stickerToApply = flipTexture ? StickerCore::FlipTexture(*sticker) : std::move(sticker);
    if (tmpSticker) {
        tmpSticker->texture = stickerToApply;
        tmpSticker->size = {static_cast<float>(stickerToApply->width()), static_cast<float>(stickerToApply->height())};
    }
}

void StickersPaint::setStickerSize(float value) {
    // Slider 0.3 gives 0.6; 0.1 or less stops at 0.2, and 0.5 or more at 1.
    scaleFactor = std::clamp(2 * value, 0.2f, 1.f);
    if (tmpSticker) tmpSticker->node()->localScale = {scaleFactor, scaleFactor, 0};
}

void StickersPaint::setStickerRotation(float value) {
    // Maps 0..1 to -180..180 degrees, so 0.5 is upright.
    if (tmpSticker) tmpSticker->node()->localRotation = value * 360 - 180;
}

void StickersPaint::flipOrNot() {
    flipTexture = !flipTexture;
    if (tmpSticker) {
        float& x = tmpSticker->node()->localScale.x;
        x = -x;
        const bool negative = x < 0;
        // Makes the sign of x follow flipTexture whatever it was before: if x was already negative
        // when flipping on, the first negation made it positive and this one restores it.
        if (negative != flipTexture) x = -x;
    }
    if (stickerToApply) stickerToApply = StickerCore::FlipTexture(*stickerToApply);
    // The preview shows the chosen sticker unmirrored; its negative scale mirrors it.
}

void StickersPaint::panBy(eng::Vec2 screenDelta) {
    if (!tmpSticker || !canMove || !isEnabled) return;
    eng::Node* n = tmpSticker->node();
    eng::Node* parent = n->parent();
    const eng::UIRoot* root = eng::UIRoot::of(n);
    if (!parent || !root) return;
    // Subtracting the converted origin leaves a pure displacement, without the root's offset.
    const eng::Vec2 world = root->screenToWorld(screenDelta) - root->screenToWorld({0, 0});
    const eng::Vec2 d = parent->worldMatrix().inverse().vector(world);
    n->localPosition.x += d.x;
    n->localPosition.y += d.y;
    // The centre never leaves the screen.
    const eng::Vec2 screen = runtime().screenSize();
    const eng::Affine2 toWorld = parent->worldMatrix();
    const eng::Vec2 lo = toWorld.inverse().point(root->screenToWorld({0, 0}));
    const eng::Vec2 hi = toWorld.inverse().point(root->screenToWorld(screen));
    // A turned or mirrored parent can swap the corners, and std::clamp needs its lower bound
    // first.
    n->localPosition.x = std::clamp(n->localPosition.x, std::min(lo.x, hi.x), std::max(lo.x, hi.x));
    n->localPosition.y = std::clamp(n->localPosition.y, std::min(lo.y, hi.y), std::max(lo.y, hi.y));
    n->localPosition.z = 0;
}

void StickersPaint::scaleBy(float m) {
    if (!tmpSticker || !canMove || !isEnabled || !std::isfinite(m) || m <= 0) return;
    eng::Vec3& s = tmpSticker->node()->localScale;
    const float vx = reference ? reference->localScale.x : 1.f;
    float x;
    if (flipTexture) {
        // Mirrored x is negative, so the bounds are too: with vx 1, x -0.5 and m 3, -1.5 stops at
        // -1. Y and z take the magnitude, so only x mirrors.
        x = std::clamp(s.x * m, -vx, -0.1f * vx);
        s = {x, std::fabs(x), std::fabs(x)};
    } else {
        s.x = std::clamp(s.x * m, 0.08f * vx, vx);
        s.y = std::clamp(s.y * m, 0.08f * vx, vx);
        s.z = std::clamp(s.z * m, 0.08f, 1.f);
        x = s.x;
    }
    // Magnitude only; the mirroring reaches the stamp through the flipped pixels of
    // stickerToApply.
    scaleFactor = std::fabs(x);
}

void StickersPaint::rotateBy(float degrees) {
    if (!tmpSticker || !isEnabled || !std::isfinite(degrees)) return;
    // Turns in whole degrees and wraps into 0..360: 350 plus 14.6 becomes 365, then 5; 10 minus 20
    // becomes -10, then 350.
    float r = std::fmod(tmpSticker->node()->localRotation + std::nearbyint(degrees), 360.f);
    if (r < 0) r += 360.f;
    tmpSticker->node()->localRotation = r;
}

eng::Vec2 StickersPaint::stampPosition() const {
    if (!tmpSticker || !reference) return {};
    const eng::Vec3 p = tmpSticker->node()->localPosition;
    // Undoes the view's pan, zoom and rotation, then moves the origin from the centre to a corner:
    // a preview lying exactly on reference gives half the mask size. Both nodes must share a
    // parent for this to hold.
    return reference->localMatrix().inverse().point({p.x, p.y}) + DappleTool::aircraftMaskSize() * 0.5f;
}

eng::Task StickersPaint::flash() {
    co_await eng::seconds(0.1);
    setTmpTextureColor(layerManager ? layerManager->selectedColor : eng::Colour::white());
}

void StickersPaint::placeStickerWithButton() {
    if (!canPlaceStickers || !popUpAllows() || !isEnabled || !tmpSticker || !stickerToApply) return;
    SaveHandler::needNewPreview = true;
    // Darkens the preview as feedback; flash restores the colour after 0.1 seconds, even when no
    // paintable layer is found below.
    tmpSticker->colour = tmpSticker->colour * eng::Colour{0.5f, 0.5f, 0.5f, 1};
    startTask(flash());
    DragDropItem* row = paintableLayer();
    if (!row) return;
    bind(row);
    // Must come before the stamp, so that undo holds the pixels as they were.
    storeUndo();
    StickerCore::Stamp s;
    s.pos = stampPosition();
    const float viewRot = reference ? reference->localRotation : 0.f;
    float angle = tmpSticker->node()->localRotation - viewRot;
    // Relative to the turned view; fmod keeps the sign, so 30 - 350 stays -320.
    angle = std::fmod(angle, 360.f);
    s.angle = angle;
    s.viewScale = reference ? eng::Vec2{reference->localScale.x, reference->localScale.y} : eng::Vec2{1, 1};
    s.scaleFactor = scaleFactor;
    s.colour = layerManager->selectedColor;
    s.pixelLocked = row->lockedPixels;
    StickerCore::stamp(*boundTexture(), *stickerToApply, s);
    unbind();
    changed();
}
