/*
 * Takes a colour from the composited livery view, either through a draggable loupe or by an Alt
 * press on the canvas. The loupe works on a frozen copy: createForPicker fills it and lends ppB a
 * pointer to it, open shows the loupe and runs InitPicker, and moves then sample under the loupe's
 * centre until endDrag or cancel. The Alt path reads the view's composite directly and holds the
 * paint tools off through popUpCanPaint. Both paths map window points with
 * DappleTool::windowToLayerPixel and index through pixelIndex, so they agree on which pixel a
 * point means.
 */
#include "tools/PickerBehavior.h"

#include <algorithm>
#include <cmath>

#include "canvas/NewLayerManager.h"
#include "platform/debug.h"
#include "platform/livery_view.h"
#include "platform/ui/root.h"
#include "platform/ui/sprite.h"
#include "platform/ui/widget.h"
#include "platform/ui/camera.h"
#include "tools/DappleTool.h"
#include "tools/PanelManager.h"
#include "tools/ToolManager.h"

namespace {
// InitPicker moves tmpSticker here instead of deactivating it, and endDrag puts it back at
// _baseTmpPos.
const eng::Vec3 kParked{2000, 0, 0};
}  // namespace

namespace {
// The index of the pixel under point p of a w x h picture. Each axis on its own: a point past the
// right edge must not read the next row.
std::optional<size_t> pixelIndex(int w, int h, eng::Vec2 p) {
    // NaN would slip through the range test below, since each comparison with it is false, and its
    // conversion to size_t is undefined.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    const double fx = std::floor(static_cast<double>(p.x)), fy = std::floor(static_cast<double>(p.y));
    if (fx < 0 || fy < 0 || fx >= w || fy >= h) return std::nullopt;
    // With w = 4 and h = 3, point (2.7, 1.2) gives 1 * 4 + 2 = 6. An x of 4 in that row would give
    // 8, the first pixel of row 2, which is why x is checked against w by itself.
    return static_cast<size_t>(fy) * static_cast<size_t>(w) + static_cast<size_t>(fx);
}
}  // namespace

std::optional<eng::Colour> PickerSnapshot::colourAt(eng::Vec2 p) const {
    const auto index = colors.empty() ? std::nullopt : pixelIndex(w, h, p);
    if (!index) return std::nullopt;
    eng::Colour c = colors[*index];
    if (c.a <= 0) return std::nullopt;  // no paint and no aircraft: nothing to take, not black
    // A half-transparent pixel yields its own straight colour at full opacity, blended with
    // nothing.
    c.a = 1;
    return c;
}

// With no composite, or an empty one, the result is an empty snapshot and *picture is left as it
// was.
PickerSnapshot PickerBehavior::snapshotOf(eng::LiveryView& view, eng::TexturePtr* picture) {
    const eng::TexturePtr shown = view.composite();
    PickerSnapshot s;
    if (!shown || shown->empty()) return s;
    // A copy: the view's picture changes with the next stroke.
    auto shot = eng::Texture::create(shown->width(), shown->height(), shown->pixels32());
    s.w = shot->width();
    s.h = shot->height();
    auto& px = shot->mutablePixels32();
    s.colors.resize(px.size());
    for (size_t i = 0; i < px.size(); ++i) {
        // The colour is stored before the picture's alpha is forced to 255. The other way round,
        // pixels without paint would look opaque to colourAt and could be picked.
        s.colors[i] = px[i].toColour();
        px[i].a = 255;
    }
    shot->apply();
    if (picture) *picture = shot;
    return s;
}

void PickerBehavior::createForPicker() {
    if (!AircraftHierarchyToCopy) return;
    colors = snapshotOf(*AircraftHierarchyToCopy, &croppedTexture);
    if (ppB) {
        ppB->croppedTexture = croppedTexture;
        // ppB borrows the address of this component's member, so refilling colors keeps the
        // pointer valid; clearRender withdraws it.
        ppB->_colors = &colors;
    }
}

void PickerBehavior::clearRender() {
    croppedTexture.reset();
    colors = {};
    if (ppB) {
        ppB->croppedTexture.reset();
        ppB->_colors = nullptr;
    }
}

// Relies on createForPicker having filled the snapshot. Without one, _colors is null and the loupe
// can still be moved, but sample takes nothing.
void PickerBehavior::open() {
    if (auto* p = colorPickerPanel ? eng::Panel::of(colorPickerPanel) : nullptr) p->alpha = 0;
    if (picker) picker->setActive(true);
    if (ppB) {
        ppB->croppedTexture = croppedTexture;
        ppB->_colors = colors.empty() ? nullptr : &colors;
        if (ppB->oldColor && lm) ppB->oldColor->colour = lm->selectedColor;
        ppB->InitPicker();
    }
}

// Restores only the panel and the loupe's visibility. What InitPicker did to the sticker or brush
// cursor is undone by pickerPanelBehavior::endDrag, which has to run first because it returns
// early once the loupe is inactive.
void PickerBehavior::endButtonDrag() {
    if (auto* p = colorPickerPanel ? eng::Panel::of(colorPickerPanel) : nullptr) p->alpha = 1;
    if (picker) picker->setActive(false);
}

void pickerPanelBehavior::InitPicker() {
    picked = false;
    if (lm) colourBefore_ = lm->selectedColor;
    const std::string tool = toolManager ? toolManager->current() : "";
    if (tool == "Sticker" && tmpSticker) {
        // Must be read before parking. A second InitPicker without an endDrag between would store
        // kParked as the place to return to.
        _baseTmpPos = tmpSticker->localPosition;
        tmpSticker->localPosition = kParked;
    } else if ((tool == "Brush" || tool == "Eraser") && toolManager && toolManager->brushCursor) {
        toolManager->brushCursor->setActive(false);
    }
    if (auto p = loupePixel()) refreshLoupe(*p);
}

std::optional<eng::Vec2> pickerPanelBehavior::loupePixel() const {
    if (!root || !reference || !node()->parent()) return std::nullopt;
    const eng::Vec2 world = node()->parent()->transformPoint({node()->localPosition.x, node()->localPosition.y});
    return DappleTool::windowToLayerPixel(*root, *reference, root->worldToScreen(world));
}

void pickerPanelBehavior::drag(eng::Vec2 screenDelta) {
    eng::Node* parent = node()->parent();
    if (!root || !parent) return;
    // screenToWorld maps points, so its offset has to cancel out of a delta. If world = screen *
    // 0.5 - 100, a delta of 10 gives (5 - 100) - (-100) = 5.
    const eng::Vec2 world = root->screenToWorld(screenDelta) - root->screenToWorld({0, 0});
    const eng::Vec2 d = parent->inverseTransformVector(world);
    node()->localPosition.x += d.x;
    node()->localPosition.y += d.y;
    sample();
}

eng::Vec2 pickerPanelBehavior::centreOnScreen() const {
    if (!root || !node()->parent()) return {};
    return root->worldToScreen(node()->parent()->transformPoint({node()->localPosition.x, node()->localPosition.y}));
}

void pickerPanelBehavior::hold(eng::Vec2 windowPoint) {
    // With the centre at (300, 200) and the pointer at (310, 195), grab_ is (-10, 5); a drag to
    // (400, 250) then puts the centre at (390, 255) and the loupe does not jump.
    grab_ = centreOnScreen() - windowPoint;
    held_ = true;
}

void pickerPanelBehavior::beginDrag(eng::Vec2 windowPoint, bool fromButton) {
    dragging_ = true;
    // A drag starts some way from its press: the press is where the loupe was held.
    if (fromButton) grab_ = {0, 0};
    else if (!held_) grab_ = centreOnScreen() - windowPoint;
    // A hold serves one drag. Left set, it would make a later drag without its own hold reuse this
    // offset.
    held_ = false;
    moveTo(windowPoint + grab_);
}

void pickerPanelBehavior::dragTo(eng::Vec2 windowPoint) {
    // Pointer moves that arrive after cancel or endDrag are ignored here.
    if (dragging_) moveTo(windowPoint + grab_);
}

// Sets an absolute position, unlike drag, which adds deltas, so errors do not build up over a long
// drag. The node's z is left alone.
void pickerPanelBehavior::moveTo(eng::Vec2 windowPoint) {
    eng::Node* parent = node()->parent();
    if (!root || !parent) return;
    const eng::Vec2 local = parent->inverseTransformPoint(root->screenToWorld(windowPoint));
    node()->localPosition.x = local.x;
    node()->localPosition.y = local.y;
    sample();
}

void pickerPanelBehavior::sample() {
    const auto p = loupePixel();
    if (!p) return;
    eng::Debug::Log("RectCoords : (" + std::to_string(p->x) + ", " + std::to_string(p->y) + ")");
    if (!_colors) return;
    // Runs before the colour test so that the loupe and its label follow even where there is
    // nothing to take.
    refreshLoupe(*p);
    const auto c = _colors->colourAt(*p);
    // An earlier pick also stays: picked remains true, so ending the drag over an empty spot
    // selects the last colour found.
    if (!c) return;  // the colour stays as it is
    eng::Debug::Log("Index : " + std::to_string(static_cast<long long>(std::floor(p->y)) * _colors->w +
                                                static_cast<long long>(std::floor(p->x))));
    _colorToSet = *c;
    picked = true;
    if (lm) lm->selectedColor = *c;
    if (newColor) newColor->colour = *c;
    if (setPickerColour) setPickerColour(*c);
}

eng::TexturePtr pickerPanelBehavior::magnify(const PickerSnapshot& shot, eng::Vec2 p, eng::TexturePtr into) {
    constexpr int side = kSpan * kZoom, mid = kSpan / 2;
    // A texture of the right size, 15 * 8 = 120 texels a side, is reused and wholly overwritten;
    // otherwise a new one is made.
    if (!into || into->width() != side || into->height() != side) into = eng::Texture::create(side, side);
    const int cx = static_cast<int>(std::floor(p.x)), cy = static_cast<int>(std::floor(p.y));
    eng::Colour32 cells[kSpan * kSpan];
    for (int j = 0; j < kSpan; ++j)
        for (int i = 0; i < kSpan; ++i) {
            // For p.x = 100.6, cx is 100 and the cells sample x = 93.5 to 107.5, with 100.5 in the
            // middle cell. The half keeps each sample inside its pixel when colourAt floors it.
            const auto c = shot.colourAt({static_cast<float>(cx - mid + i) + 0.5f, static_cast<float>(cy - mid + j) + 0.5f});
            // Nothing to take: the checkerboard that means "transparent", one square a pixel.
            const std::uint8_t check = (i + j) % 2 ? 226 : 176;
            cells[j * kSpan + i] = c ? c->to32() : eng::Colour32{check, check, check, 255};
        }
    auto& out = into->mutablePixels32();
    const float r = side / 2.f - 1, centre = side / 2.f;
    // Here 56 and 63: the white ring lies on those texels and the dark one just outside, on 55 and
    // 64.
    const int c0 = mid * kZoom, c1 = c0 + kZoom - 1;  // the centre pixel's first and last texels
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            eng::Colour32 px = cells[(y / kZoom) * kSpan + x / kZoom];
            // A faint line between pixels shows them as pixels, even over one flat colour.
            if (x % kZoom == 0 || y % kZoom == 0) {
                // Weighted brightness on a 0 to 255 scale. Light cells get a darker line and dark
                // ones a lighter line, so black rises to 51 instead of staying invisible.
                const bool light = (px.r * 299 + px.g * 587 + px.b * 114) / 1000 > 60;
                auto shade = [light](std::uint8_t v) {
                    return static_cast<std::uint8_t>(light ? v * 0.86f : v + (255 - v) * 0.2f);
                };
                px = {shade(px.r), shade(px.g), shade(px.b), 255};
            }
            // The centre pixel framed white inside, dark outside, readable over any colour.
            const bool inX = x >= c0 - 1 && x <= c1 + 1, inY = y >= c0 - 1 && y <= c1 + 1;
            // Comes after the grid lines, which would otherwise cut through the frame at texels 56
            // and 64.
            if (inX && inY) {
                const bool outer = x == c0 - 1 || x == c1 + 1 || y == c0 - 1 || y == c1 + 1;
                const bool inner = !outer && (x == c0 || x == c1 || y == c0 || y == c1);
                if (outer) px = {20, 20, 20, 255};
                else if (inner) px = {255, 255, 255, 255};
            }
            const float d = std::hypot(x + 0.5f - centre, y + 0.5f - centre);
            // Fades the lens edge over one texel: with r = 59, alpha is full up to d = 58.5, 127
            // at 59 and zero from 59.5.
            px.a = static_cast<std::uint8_t>(255 * std::clamp(r - d + 0.5f, 0.f, 1.f));
            out[static_cast<size_t>(y) * side + x] = px;
        }
    into->apply();
    return into;
}

void pickerPanelBehavior::refreshLoupe(eng::Vec2 p) {
    if (!_colors || _colors->empty()) return;
    magnified_ = magnify(*_colors, p, magnified_);
    if (loupeView) loupeView->texture = magnified_;
    // Uses the same test as sample, so the label shows exactly when the centre yields no colour.
    if (noPaintLabel) noPaintLabel->setActive(!_colors->colourAt(p));
}

void pickerPanelBehavior::cancel() {
    if (!node()->activeSelf()) return;
    if (picked) {
        if (lm) lm->selectedColor = colourBefore_;
        if (newColor) newColor->colour = colourBefore_;
        if (setPickerColour) setPickerColour(colourBefore_);
    }
    // Cleared before endDrag, which would otherwise pass the rejected colour to
    // selectPickerColour.
    picked = false;
    endDrag();
}

void pickerPanelBehavior::endDrag() {
    // Both flags drop before the active check, so a drag that outlives the loupe cannot go on
    // moving it.
    dragging_ = false;
    held_ = false;
    // A drag from the button ends here too after Escape put the loupe away.
    if (!node()->activeSelf()) return;
    if (auto* p = colorPickerPanel ? eng::Panel::of(colorPickerPanel) : nullptr) p->alpha = 1;
    const std::string tool = toolManager ? toolManager->current() : "";
    if (tool == "Sticker" && tmpSticker) tmpSticker->localPosition = _baseTmpPos;
    else if ((tool == "Brush" || tool == "Eraser") && toolManager && toolManager->brushCursor)
        toolManager->brushCursor->setActive(true);
    if (picked && selectPickerColour) selectPickerColour(_colorToSet);
    // Deactivating last makes a repeated endDrag stop at the check above, so the colour is
    // selected once.
    node()->setActive(false);
}

// ---- Alt + click ----

bool AltPicker::active() const {
    auto* cam = eng::UICamera::get(runtime());
    if (!cam || !(cam->isKeyHeld("Left Alt") || cam->isKeyHeld("Right Alt")) || !toolManager) return false;
    const std::string& tool = toolManager->current();
    return tool == "Brush" || tool == "Eraser" || tool == "Line" || tool == "Fill";
}

void AltPicker::start() {
    if (!canvasInput) return;
    canvasInput->onPress.add(this, "altpick.press", [this](bool down) {
        // Decided at the press and kept until the next press event: releasing Alt during the drag
        // does not stop the picking, and pressing Alt during an ordinary stroke does not start it.
        pressed_ = down && active();
        if (pressed_)
            if (auto* cam = eng::UICamera::get(runtime())) pickAt(cam->lastTouchPosition);
    });
    canvasInput->onDrag.add(this, "altpick.drag", [this](eng::Vec2) {
        if (pressed_)
            if (auto* cam = eng::UICamera::get(runtime())) pickAt(cam->lastTouchPosition);
    });
}

void AltPicker::onDestroy() {
    if (canvasInput) {
        canvasInput->onPress.remove(this, "altpick.press");
        canvasInput->onDrag.remove(this, "altpick.drag");
    }
    // Without this, destroying the component while Alt is held would leave painting forbidden.
    if (holding_ && panelManager) panelManager->popUpCanPaint = true;
}

void AltPicker::update() {
    // While Alt is held the paint tools hold off, as behind a pop-up; only what we held is let go.
    const bool on = active();
    // The hold is claimed only if painting was allowed. When a pop-up has already cleared the
    // flag, holding_ stays false and releasing Alt does not reopen painting behind it.
    if (on && !holding_ && panelManager && panelManager->popUpCanPaint) {
        panelManager->popUpCanPaint = false;
        holding_ = true;
    } else if (!on && holding_ && !pressed_) {
        // Reached only once the press has ended too, so letting go of Alt during a pick does not
        // turn the rest of that drag into paint.
        if (panelManager) panelManager->popUpCanPaint = true;
        holding_ = false;
    }
}

bool AltPicker::pickAt(eng::Vec2 windowPoint) {
    if (!view || !root || !reference) return false;
    const auto p = DappleTool::windowToLayerPixel(*root, *reference, windowPoint);
    if (!p) return false;
    // Reads the composite at the moment of the pick, without a copy, since just one pixel is
    // needed.
    const eng::TexturePtr shown = view->composite();
    const auto index = shown ? pixelIndex(shown->width(), shown->height(), *p) : std::nullopt;
    if (!index) return false;
    eng::Colour c = shown->pixels32()[*index].toColour();
    if (c.a <= 0) return false;  // no paint there: the colour stays
    c.a = 1;
    if (pick) pick(c);
    return true;
}
