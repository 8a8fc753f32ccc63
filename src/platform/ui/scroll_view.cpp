/*
 * Moves a content node by an offset held between 0 and maxOffset, and keeps the scroll-bar thumb
 * in step. Wheel, content drags and thumb drags all end in setOffset, which clamps and calls
 * apply; update does the same again, so a change of content or viewport size cannot leave the
 * offset out of range.
 */
#include "scroll_view.h"

#include <algorithm>

#include "camera.h"
#include "root.h"

namespace eng {

float ScrollView::viewportHeight() const {
    if (auto* w = getComponent<Widget>()) return w->size.y;
    return 0;
}

// In the viewport's units: a grid may be scaled in it.
float ScrollView::resolvedContentHeight() const {
    // A grid 1000 units high at scale 0.5 counts as 500. The inset is added to real content only,
    // so an empty view does not scroll.
    const float h = grid ? grid->contentHeight() * grid->node()->localScale.y : contentHeight;
    return h > 0 ? h + std::max(0.f, bottomInset) : 0;
}

float ScrollView::maxOffset() const { return std::max(0.f, resolvedContentHeight() - viewportHeight()); }

float ScrollView::pixelsPerUnit() const {
    const UIRoot* root = UIRoot::of(node());
    const float s = root ? root->scale() : 1.f;
    return s > 0 ? s : 1.f;
}

void ScrollView::setOffset(float v) {
    offset_ = std::clamp(v, 0.f, maxOffset());
    apply();
}

void ScrollView::apply() {
    if (content) content->localPosition.y = offset_;
    if (!scrollBar || !thumb) return;
    const float total = resolvedContentHeight(), view = viewportHeight();
    const Rect track = scrollBar->localRect();
    const bool needed = total > view && view > 0;
    thumb->node()->setActive(needed);
    if (!needed) return;
    // The thumb takes the visible share of the track: 300 of 1200 units on a 400 track gives 100.
    // Long content stops at 44, or at the track's height if that is less.
    const float h = std::max(track.h * view / total, std::min(44.f, track.h));
    thumb->size = {thumbWidth > 0 ? std::min(thumbWidth, track.w) : track.w, h};
    thumb->pivot = {0.5f, 0.5f};
    if (auto* area = thumb->getComponent<BoxCollider>()) area->size = {track.w, h};
    const float travel = track.h - h, m = maxOffset();
    // The thumb's centre when its upper edge meets the track's; the offset moves it down from
    // there.
    const float top = track.y + track.h - h * 0.5f;
    // The thumb is a child of the track, placed in the track's local space.
    thumb->node()->localPosition = {track.x + track.w * 0.5f, top - (m > 0 ? travel * offset_ / m : 0), 0};
}

void ScrollView::dragThumb(float deltaUnits) {
    if (!scrollBar || !thumb) return;
    const float travel = scrollBar->localRect().h - thumb->size.y;
    // With travel 300 and maxOffset 900, a thumb moved by -10 adds 30 to the offset. No travel
    // would mean dividing by zero.
    if (travel <= 0) return;
    // Moving the thumb down (negative y) moves further into the content.
    setOffset(offset_ - deltaUnits * maxOffset() / travel);
}

void ScrollView::awake() {
    if (auto* w = getComponent<Widget>()) {
        auto* panel = getComponent<Panel>();
        if (!panel) panel = node()->addComponent<Panel>();
        // A clip that was set beforehand is kept.
        if (!panel->clipRect) panel->clipRect = w->localRect();
    }
}

void ScrollView::update() {
    offset_ = std::clamp(offset_, 0.f, maxOffset());
    apply();
}

void ScrollView::handleScroll(float delta) { setOffset(offset_ - delta * wheelStep); }

// The content follows the pointer: 20 pixels up at 2 pixels per unit add 10 units.
void ScrollView::handleDrag(Vec2 deltaPixels) { setOffset(offset_ + deltaPixels.y / pixelsPerUnit()); }

ScrollView* DragScrollForwarder::target() const {
    if (scrollView) return scrollView;
    // The search starts at the parent, so a ScrollView on this same node is not found.
    for (Node* n = node()->parent(); n; n = n->parent())
        if (auto* s = n->getComponent<ScrollView>()) return s;
    return nullptr;
}

void DragScrollForwarder::handleScroll(float delta) {
    if (auto* s = target()) s->handleScroll(delta);
}
void DragScrollForwarder::handleDragStart() {
    if (auto* s = target()) s->handleDragStart();
}
void DragScrollForwarder::handleDrag(Vec2 d) {
    if (auto* s = target()) s->handleDrag(d);
}
void DragScrollForwarder::handleDragEnd() {
    if (auto* s = target()) s->handleDragEnd();
}

void ScrollBarThumb::handleDrag(Vec2 deltaPixels) {
    if (!scrollView) return;
    const UIRoot* root = UIRoot::of(node());
    const float s = root && root->scale() > 0 ? root->scale() : 1.f;
    scrollView->dragThumb(deltaPixels.y / s);
}

}  // namespace eng
