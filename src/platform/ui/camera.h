#pragma once
// Pointer and keyboard input for the UI: box colliders, the hit test by depth, and dispatch of
// press, click, drag, scroll and hover to the components of the hit object.
#include <map>
#include <set>
#include <string>

#include "platform/event.h"
#include "platform/input.h"
#include "platform/math.h"
#include "platform/node.h"

namespace eng {

class Runtime;

// Components that take pointer events implement this (EventListener, Button, Slider, ...).
// The camera calls every such component of the hit node.
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual void handlePress(bool /*pressed*/) {}
    virtual void handleClick() {}
    virtual void handleDragStart() {}
    virtual void handleDrag(Vec2 /*deltaPixels*/) {}
    virtual void handleDragEnd() {}
    virtual void handleScroll(float /*delta*/) {}
    virtual void handleHover(bool /*over*/) {}
    // Pixels the pointer must move before a drag starts; < 0 uses the camera's default.
    virtual float dragThresholdPixels() const { return -1; }
};

class BoxCollider : public Component {
public:
    Vec2 size{0, 0};    // zero: the node's widget rect
    Vec2 center{0, 0};  // local offset of the box centre (when size is set)
    bool inputBlocker = false;  // takes the hit but dispatches nothing: swallows input
    // Pressing it leaves the keyboard focus where it was (a check box beside a text field that
    // Return should still submit).
    bool takesFocus = true;

    Rect localRect() const;
    bool containsWorld(Vec2 world) const;
    void onDestroy() override;  // the camera forgets the node
};

class UICamera {
public:
    explicit UICamera(Runtime& rt);  // listens to the runtime's input
    ~UICamera();
    UICamera(const UICamera&) = delete;
    UICamera& operator=(const UICamera&) = delete;
    static UICamera& ensure(Runtime& rt);
    static UICamera* get(Runtime& rt);

    // State of the last pointer event (set by the camera).
    Node* lastHit = nullptr;          // object hit by the last press or scroll
    Vec2 lastTouchPosition{};         // screen pixels, bottom-up
    Vec3 lastWorldPosition{};         // UI units
    Node* hoveredObject = nullptr;
    Node* selectedObject = nullptr;   // the last pressed object (keyboard focus)
    int currentTouchId = -1;          // pointer id of the event being handled
    bool isDragging = false;          // the current pointer's drag has started
    int touchCount = 0;               // pointers now down

    float mouseDragThreshold = 4;   // pixels
    float touchDragThreshold = 10;  // pixels, fingers (ids >= 10)
    bool acceptInput = true;

    Event<const std::string&> onKey;     // key down, by key name
    Event<const std::string&> onKeyUp;
    Event<const std::string&> onText;    // typed text (UTF-8)
    Event<const std::string&> onFileDrop;

    bool isKeyHeld(const std::string& key) const { return heldKeys_.count(key) > 0; }
    // Topmost active, enabled collider under a screen point (blockers included), or null.
    Node* raycast(Vec2 screenPixels) const;
    Vec2 screenToWorld(Vec2 screenPixels) const;
    // The object a pointer pressed, while it is down.
    Node* pressedObject(int pointerId) const;
    bool isDown(int pointerId) const { return pointers_.count(pointerId) > 0; }

    // Normally fed by the runtime's input phase.
    void handle(const InputEvent& e);
    // Drops every reference to a node (it is being destroyed).
    void forget(const Node* n);

private:
    struct Pointer {
        Node* pressed = nullptr;
        Vec2 start{}, last{};
        bool dragStarted = false;
        float threshold = 4;
    };
    void setPointerState(const InputEvent& e);
    void down(const InputEvent& e);
    void move(const InputEvent& e);
    void up(const InputEvent& e);
    void hover(Node* over);
    static bool blocks(const Node* n);

    Runtime& rt_;
    int listener_ = 0;
    std::map<int, Pointer> pointers_;
    std::set<std::string> heldKeys_;
};

// Per-object events, for code that wires handlers instead of writing a component.
class EventListener : public Component, public PointerHandler {
public:
    Event<bool> onPress;
    Event<> onClick;
    Event<> onDragStart;
    Event<Vec2> onDrag;  // movement since the last event, screen pixels
    Event<> onDragEnd;
    Event<float> onScroll;
    Event<bool> onHover;
    float dragThreshold = -1;  // < 0: the camera's default; 0: drag on the first movement

    // The node's listener, added when missing.
    static EventListener* Get(Node* n);

    void handlePress(bool pressed) override { onPress.invoke(pressed); }
    void handleClick() override { onClick.invoke(); }
    void handleDragStart() override { onDragStart.invoke(); }
    void handleDrag(Vec2 d) override { onDrag.invoke(d); }
    void handleDragEnd() override { onDragEnd.invoke(); }
    void handleScroll(float d) override { onScroll.invoke(d); }
    void handleHover(bool over) override { onHover.invoke(over); }
    float dragThresholdPixels() const override { return dragThreshold; }
};

}  // namespace eng
