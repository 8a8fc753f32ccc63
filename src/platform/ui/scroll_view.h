#pragma once
// A vertical scroll view: a clipped viewport (the node's widget rect) over a content node that
// moves up as the view scrolls. Mouse wheel, pointer drags on the content (children forward them
// with DragScrollForwarder) and a scroll bar with a draggable thumb all move it; the offset stays
// within the content.
#include "camera.h"
#include "grid.h"
#include "widget.h"

namespace eng {

class ScrollView : public Component, public PointerHandler {
public:
    Node* content = nullptr;   // moved by the offset; its rest position is y = 0
    UIGrid* grid = nullptr;    // when set, the content height is the grid's
    float contentHeight = 0;   // used without a grid, UI units
    float wheelStep = 80;      // UI units per wheel step
    // Units at the bottom of the viewport that something lies over (a panel): the content
    // scrolls on that much further, so its end comes clear of it.
    float bottomInset = 0;
    Widget* scrollBar = nullptr;  // the track (its rect); null: no bar
    Widget* thumb = nullptr;      // moved and sized along the track
    // The thumb's drawn width; 0: the track's. Its touch area (a BoxCollider on it) keeps the
    // track's width, so a slim thumb stays easy to grab.
    float thumbWidth = 0;

    // 0 at the start (top); grows as the content moves up.
    float offset() const { return offset_; }
    void setOffset(float v);
    float maxOffset() const;
    float viewportHeight() const;
    // Back to the start.
    void resetPosition() { setOffset(0); }
    // Scroll-bar thumb position: the offset for a thumb moved by `deltaUnits` along the track.
    void dragThumb(float deltaUnits);
    // Whether a drag moved the view since the last press (so a card under it takes no click).
    bool dragging() const { return dragging_; }

    void awake() override;
    void update() override;  // keeps the offset valid while the content or the viewport change

    void handleScroll(float delta) override;
    void handleDragStart() override { dragging_ = true; }
    void handleDrag(Vec2 deltaPixels) override;
    void handleDragEnd() override { dragging_ = false; }

private:
    float resolvedContentHeight() const;
    float pixelsPerUnit() const;
    void apply();
    float offset_ = 0;
    bool dragging_ = false;
};

// On a child of the content: wheel turns and drags that start on it scroll the view above.
class DragScrollForwarder : public Component, public PointerHandler {
public:
    ScrollView* scrollView = nullptr;  // null: the nearest one above
    void handleScroll(float delta) override;
    void handleDragStart() override;
    void handleDrag(Vec2 deltaPixels) override;
    void handleDragEnd() override;

private:
    ScrollView* target() const;
};

// On the scroll bar's thumb: dragging it scrolls the view.
class ScrollBarThumb : public Component, public PointerHandler {
public:
    ScrollView* scrollView = nullptr;
    void handleDrag(Vec2 deltaPixels) override;
    float dragThresholdPixels() const override { return 0; }
};

}  // namespace eng
