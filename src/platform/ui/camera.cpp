/*
 * Turns the runtime's input events into calls on the components of the node under the pointer.
 * Each pointer event is mapped from screen pixels to UI units and hit-tested against the box
 * colliders under the enabled UI roots. A press stores its node per pointer id, and later moves
 * and the release go to that stored node, whatever lies under the pointer by then. Key, text and
 * file-drop events skip the hit test and go out as events. The camera keeps plain node pointers,
 * so a collider being destroyed tells it to drop them.
 */
#include "camera.h"

#include <vector>

#include "platform/runtime.h"
#include "root.h"
#include "scene_drawer.h"
#include "widget.h"

namespace eng {

// ---- BoxCollider ----

Rect BoxCollider::localRect() const {
    // With no size set, center is ignored and the widget's rect is used. Otherwise center is the
    // middle of the box: center (10, 0) with size (40, 20) gives x -10, y -10, w 40, h 20.
    if (size.x == 0 && size.y == 0) {
        if (auto* w = getComponent<Widget>()) return w->localRect();
        return {center.x, center.y, 0, 0};
    }
    return {center.x - size.x * 0.5f, center.y - size.y * 0.5f, size.x, size.y};
}

bool BoxCollider::containsWorld(Vec2 world) const {
    const Rect r = localRect();
    // A box with no area takes no hits, which covers a collider with neither size nor widget and
    // one with a single side set.
    if (r.w <= 0 || r.h <= 0) return false;
    return r.contains(node()->inverseTransformPoint(world));
}

void BoxCollider::onDestroy() {
    // Uses get rather than ensure, so destroying a collider does not create a camera.
    if (auto* cam = UICamera::get(runtime())) cam->forget(node());
}

// ---- UICamera ----

UICamera::UICamera(Runtime& rt) : rt_(rt) {
    // The callback captures this, so the destructor has to remove it before the object goes away.
    listener_ = rt_.addInputListener([this](const InputEvent& e) { handle(e); });
}

UICamera::~UICamera() { rt_.removeInputListener(listener_); }

UICamera& UICamera::ensure(Runtime& rt) {
    if (auto* c = rt.platform().get<UICamera>()) return *c;
    auto c = std::make_shared<UICamera>(rt);
    rt.platform().set<UICamera>(c);
    return *c;
}

UICamera* UICamera::get(Runtime& rt) { return rt.platform().get<UICamera>(); }

Vec2 UICamera::screenToWorld(Vec2 px) const {
    if (const UIRoot* root = UIRoot::find(rt_)) return root->screenToWorld(px);
    return uiViewTransform(rt_.screenSize(), 768).worldToPixels.inverse().point(px);
}

namespace {
void findRoots(Node& n, std::vector<Node*>& out) {
    if (!n.activeSelf() || n.destroyPending()) return;
    // The search stops at an enabled root, so a root nested inside it is not listed a second time.
    // Below a disabled root it goes on.
    if (auto* r = n.getComponent<UIRoot>(); r && r->enabled()) {
        out.push_back(&n);
        return;
    }
    for (size_t i = 0; i < n.childCount(); ++i) findRoots(*n.child(i), out);
}

template <class F>
void dispatch(Node* n, F&& f) {
    if (!n) return;
    // Handlers are gathered before the first call, so one that adds a component does not disturb
    // the walk over the node's components.
    std::vector<PointerHandler*> handlers;
    for (auto& c : n->components()) {
        if (!c->enabled() || c->destroyed()) continue;
        if (auto* h = dynamic_cast<PointerHandler*>(c.get())) handlers.push_back(h);
    }
    for (auto* h : handlers) f(*h);
}
}  // namespace

Node* UICamera::raycast(Vec2 screenPixels) const {
    const Vec2 world = screenToWorld(screenPixels);
    std::vector<Node*> roots;
    for (auto& r : rt_.roots()) findRoots(*r, roots);
    Node* best = nullptr;
    size_t bestRoot = 0;
    UiOrder bestOrder;
    for (size_t ri = 0; ri < roots.size(); ++ri) {
        walkShownUi(*roots[ri], [&](Node& n, const UiContext& ctx) {
            auto* col = n.getComponent<BoxCollider>();
            if (!col || !col->enabled()) return;
            // Parts of a collider outside the clip area take no hits, even where the box itself
            // contains the point.
            if (ctx.clip && !ctx.clip->contains(world)) return;
            if (!col->containsWorld(world)) return;
            UiOrder order;
            // The order compares the enclosing panels' depths with the node's own widget depth
            // appended; a node without a widget counts as depth 0.
            order.key = ctx.panelDepths;
            auto* w = n.getComponent<Widget>();
            order.key.push_back(w ? w->depth : 0);
            order.treeIndex = ctx.treeIndex;
            // Later roots and higher orders are on top; ties go to the later node.
            if (!best || ri > bestRoot || !(order < bestOrder)) {
                best = &n;
                bestRoot = ri;
                bestOrder = std::move(order);
            }
        });
    }
    return best;
}

// Null can mean that the pointer is up, or that it is down over nothing or over a blocker; isDown
// tells these apart.
Node* UICamera::pressedObject(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it == pointers_.end() ? nullptr : it->second.pressed;
}

bool UICamera::blocks(const Node* n) {
    if (!n) return false;
    auto* col = n->getComponent<BoxCollider>();
    return col && col->inputBlocker;
}

void UICamera::setPointerState(const InputEvent& e) {
    currentTouchId = e.pointerId;
    lastTouchPosition = e.position;
    lastWorldPosition = Vec3(screenToWorld(e.position));
}

void UICamera::handle(const InputEvent& e) {
    switch (e.type) {
        case InputType::PointerDown:
            if (acceptInput) down(e);
            break;
        case InputType::PointerMove:
            if (acceptInput) move(e);
            break;
        case InputType::PointerUp:
            up(e);  // always, so a press never stays stuck
            break;
        case InputType::Scroll: {
            if (!acceptInput) break;
            setPointerState(e);
            Node* hit = raycast(e.position);
            lastHit = hit;
            if (!blocks(hit)) {
                // Handlers get one number: the vertical step, or the horizontal one when the
                // vertical is zero.
                const float d = e.scroll.y != 0 ? e.scroll.y : e.scroll.x;
                dispatch(hit, [&](PointerHandler& h) { h.handleScroll(d); });
            }
            break;
        }
        case InputType::KeyDown:
            // Updated before the event goes out, so listeners already see this key as held.
            heldKeys_.insert(e.key);
            onKey.invoke(e.key);
            break;
        case InputType::KeyUp:
            heldKeys_.erase(e.key);
            onKeyUp.invoke(e.key);
            break;
        case InputType::Text:
            onText.invoke(e.text);
            break;
        case InputType::FileDrop:
            onFileDrop.invoke(e.text);
            break;
        case InputType::Quit:
            break;
    }
}

void UICamera::down(const InputEvent& e) {
    setPointerState(e);
    Node* hit = raycast(e.position);
    lastHit = hit;
    const auto* collider = hit ? hit->getComponent<BoxCollider>() : nullptr;
    // A press on empty space clears the focus, and a press on a blocker moves it there unless
    // takesFocus is off.
    if (!collider || collider->takesFocus) selectedObject = hit;
    if (e.pointerId < 10 && pointers_.empty()) hover(hit);  // the mouse may press without moving first
    Pointer p;
    // A press on a blocker or on nothing is still tracked, with a null node, so it counts in
    // touchCount while its events reach nobody.
    p.pressed = blocks(hit) ? nullptr : hit;
    p.start = p.last = e.position;
    p.threshold = e.pointerId >= 10 ? touchDragThreshold : mouseDragThreshold;
    // Handlers can lower the threshold but not raise it: with the mouse default of 4, a handler
    // asking for 10 leaves 4 and one asking for 0 gives 0.
    dispatch(p.pressed, [&](PointerHandler& h) {
        if (const float t = h.dragThresholdPixels(); t >= 0) p.threshold = std::min(p.threshold, t);
    });
    // Stored before handlePress runs, so handlers can already query pressedObject and touchCount.
    pointers_[e.pointerId] = p;
    touchCount = static_cast<int>(pointers_.size());
    isDragging = false;
    Node* target = p.pressed;
    dispatch(target, [](PointerHandler& h) { h.handlePress(true); });
}

void UICamera::move(const InputEvent& e) {
    setPointerState(e);
    auto it = pointers_.find(e.pointerId);
    if (it == pointers_.end()) {
        // Hover follows ids below 10 while no pointer is down; during a press it stays frozen
        // until the release.
        if (e.pointerId < 10 && pointers_.empty()) hover(raycast(e.position));
        return;
    }
    Pointer& p = it->second;
    const Vec2 delta = e.position - p.last;
    p.last = e.position;
    if (!p.dragStarted) {
        const float moved = Vec2::distance(e.position, p.start);
        // A threshold of 0 starts the drag on the first real movement. Movement before the start
        // is not handed on: with threshold 4 and two moves of 3 pixels the same way, the drag
        // starts at 6 and handleDrag gets 3.
        if (p.threshold <= 0 ? moved > 0 : moved > p.threshold) {
            p.dragStarted = true;
            isDragging = true;
            dispatch(p.pressed, [](PointerHandler& h) { h.handleDragStart(); });
        }
    }
    isDragging = p.dragStarted;
    if (p.dragStarted && (delta.x != 0 || delta.y != 0))
        dispatch(p.pressed, [&](PointerHandler& h) { h.handleDrag(delta); });
}

void UICamera::up(const InputEvent& e) {
    auto it = pointers_.find(e.pointerId);
    if (it == pointers_.end()) return;
    setPointerState(e);
    const Pointer p = it->second;
    // Hit-tested before the handlers run, since they may change what lies under the pointer.
    Node* now = raycast(e.position);
    // The pressed node is read from the map again for each call, not from the copy p, because a
    // handler may lead to forget() clearing it.
    if (p.dragStarted) dispatch(pointers_[e.pointerId].pressed, [](PointerHandler& h) { h.handleDragEnd(); });
    dispatch(pointers_[e.pointerId].pressed, [](PointerHandler& h) { h.handlePress(false); });
    // A drag that comes back still clicks: with threshold 4, moving 5 pixels away and releasing 2
    // from the start over the same node ends the drag and then clicks. The minimum of 1 leaves
    // some room when the threshold is 0.
    const bool click =
        !p.dragStarted || (now == p.pressed && Vec2::distance(e.position, p.start) < std::max(p.threshold, 1.f));
    if (click) dispatch(pointers_[e.pointerId].pressed, [](PointerHandler& h) { h.handleClick(); });
    pointers_.erase(e.pointerId);
    touchCount = static_cast<int>(pointers_.size());
    isDragging = false;
    if (e.pointerId < 10 && pointers_.empty()) hover(now);
}

void UICamera::hover(Node* over) {
    if (over == hoveredObject) return;
    Node* old = hoveredObject;
    // Set before the calls, so handlers see the new node. A blocker is recorded here but gets no
    // hover calls.
    hoveredObject = over;
    if (old && !blocks(old)) dispatch(old, [](PointerHandler& h) { h.handleHover(false); });
    if (over && !blocks(over)) dispatch(over, [](PointerHandler& h) { h.handleHover(true); });
}

void UICamera::forget(const Node* n) {
    if (lastHit == n) lastHit = nullptr;
    if (hoveredObject == n) hoveredObject = nullptr;
    if (selectedObject == n) selectedObject = nullptr;
    // The pointer entry stays, with a null node, so its release is still processed and touchCount
    // stays right.
    for (auto& [id, p] : pointers_)
        if (p.pressed == n) p.pressed = nullptr;
}

// ---- EventListener ----

EventListener* EventListener::Get(Node* n) {
    if (!n) return nullptr;
    // Repeated calls return the same listener, so separate callers add to the same events.
    if (auto* l = n->getComponent<EventListener>()) return l;
    return n->addComponent<EventListener>();
}

}  // namespace eng
