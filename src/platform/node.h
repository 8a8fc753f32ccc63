#pragma once
// Scene graph: named nodes with a 2-D transform (position, scale, z rotation) and components.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "math.h"
#include "task.h"

namespace eng {

class Runtime;
class Node;

class Component {
public:
    virtual ~Component() = default;
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Node* node() const { return node_; }
    Runtime& runtime() const { return *runtime_; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isActiveAndEnabled() const;
    bool started() const { return started_; }
    bool destroyed() const { return destroyed_; }

    // Lifecycle hooks.
    virtual void awake() {}      // once, when added
    virtual void onEnable() {}   // when it becomes active and enabled
    virtual void start() {}      // before the first update
    // Every frame while active and enabled. One that keeps this empty default is called once
    // and then passed over (a screen holds many components that never update).
    virtual void update() { updates_ = false; }
    virtual void onDisable() {}  // when it stops being active and enabled
    virtual void onDestroy() {}  // once, before it is deleted

    // Frame tasks owned by this component: the first step runs at once.
    TaskHandle startTask(Task task);
    void stopTask(TaskHandle handle);
    void stopAllTasks();

    template <class T>
    T* getComponent() const;

private:
    friend class Node;
    friend class Runtime;
    Node* node_ = nullptr;
    Runtime* runtime_ = nullptr;
    bool enabled_ = true;
    bool started_ = false;
    bool destroyed_ = false;
    bool liveState_ = false;  // last notified active-and-enabled state
    bool updates_ = true;     // false once the empty default update has run
};

class Node {
public:
    Node(Runtime* rt, std::string name);
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    std::string name;
    std::string tag;
    int renderLayer = 0;

    // Transform.
    Vec3 localPosition{};
    Vec3 localScale{1, 1, 1};
    float localRotation = 0;  // degrees about the viewing axis

    Affine2 localMatrix() const;
    Affine2 worldMatrix() const;
    Vec3 position() const;                  // world position
    void setPosition(Vec3 world);
    float worldRotation() const;            // degrees
    Vec2 lossyScale() const;
    Vec2 transformPoint(Vec2 local) const;
    Vec2 transformVector(Vec2 local) const;
    Vec2 inverseTransformPoint(Vec2 world) const;
    Vec2 inverseTransformVector(Vec2 world) const;

    // Activity.
    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void setActive(bool on);

    // Hierarchy.
    Node* parent() const { return parent_; }
    const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
    size_t childCount() const { return children_.size(); }
    Node* child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
    Node* addChild(std::string childName);
    // Moves this node under `newParent` (nullptr: a scene root). keepWorld keeps the world transform.
    void setParent(Node* newParent, bool keepWorld = false);
    int siblingIndex() const;
    void setSiblingIndex(int index);
    bool isDescendantOf(const Node* other) const;
    // Direct child by name, or a path of names separated by '/'.
    Node* find(std::string_view path) const;
    // First node of this subtree (depth first, this one included) with that name.
    Node* findDeep(std::string_view nodeName);

    // Components.
    template <class T, class... Args>
    T* addComponent(Args&&... args);
    template <class T>
    T* getComponent() const;
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* getComponentInParent() const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Destroyed at the end of the frame, with its subtree.
    void destroy();
    bool destroyPending() const { return destroyPending_; }
    // Survives loadScreen (only meaningful on scene roots).
    void keepAcrossScreens() { keep_ = true; }
    bool kept() const { return keep_; }

    Runtime& runtime() const { return *runtime_; }
    std::string path() const;

private:
    friend class Runtime;
    void attachComponent(Component* c);
    void notifyActiveChanged();
    Runtime* runtime_;
    Node* parent_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    bool active_ = true;
    bool destroyPending_ = false;
    bool keep_ = false;
};

template <class T, class... Args>
T* Node::addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    components_.push_back(std::move(c));
    attachComponent(raw);
    return raw;
}

template <class T>
T* Node::getComponent() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) return t;
    return nullptr;
}

template <class T>
T* Node::getComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* t = getComponent<T>()) return t;
    for (auto& ch : children_)
        if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> Node::getComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy()) return out;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) out.push_back(t);
    for (auto& ch : children_) {
        auto sub = ch->getComponentsInChildren<T>(includeInactive);
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}

template <class T>
T* Node::getComponentInParent() const {
    for (const Node* n = this; n; n = n->parent_)
        if (auto* t = n->getComponent<T>()) return t;
    return nullptr;
}

template <class T>
T* Component::getComponent() const {
    return node_ ? node_->getComponent<T>() : nullptr;
}

}  // namespace eng
