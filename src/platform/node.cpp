/*
 * Implements the node tree: world transforms, name lookup, reparenting, and the enable and disable
 * notices to components. World values are worked out anew on each call by walking parent_ up to
 * the root, so no cache needs refreshing after a field changes. A node is owned by its parent's
 * children_ or by the runtime's roots_, and reparenting moves its unique_ptr between those lists.
 * A component's liveState_ remembers what it was last told, so hooks run on changes only.
 */
#include "node.h"

#include <algorithm>

#include "runtime.h"

namespace eng {

// ---- Component ----

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && node_ && node_->activeInHierarchy();
}

// Hooks run only if the effective state changes, so under an inactive node this just stores the
// flag. Tasks already started go on after a disable here, unlike in notifyActiveChanged.
void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    const bool live = isActiveAndEnabled();
    if (live != liveState_) {
        liveState_ = live;
        if (live) onEnable();
        else onDisable();
    }
}

TaskHandle Component::startTask(Task task) { return runtime_->startTask(this, std::move(task)); }
void Component::stopTask(TaskHandle handle) { runtime_->stopTask(handle); }
void Component::stopAllTasks() { runtime_->stopTasksOf(this); }

// ---- Node ----

Node::Node(Runtime* rt, std::string n) : name(std::move(n)), runtime_(rt) {}

Node::~Node() {
    // Children first, then own components, newest first.
    children_.clear();
    while (!components_.empty()) components_.pop_back();
}

Affine2 Node::localMatrix() const {
    return Affine2::trs(localPosition.xy(), localRotation, {localScale.x, localScale.y});
}

Affine2 Node::worldMatrix() const {
    Affine2 m = localMatrix();
    // Each ancestor goes on the left, giving root * ... * parent * local.
    for (const Node* p = parent_; p; p = p->parent_) m = p->localMatrix() * m;
    return m;
}

Vec3 Node::position() const {
    Vec2 p = parent_ ? parent_->worldMatrix().point(localPosition.xy()) : localPosition.xy();
    return {p.x, p.y, localPosition.z};
}

void Node::setPosition(Vec3 world) {
    // A parent scaled to zero has the all-zero inverse, so the local position becomes (0, 0).
    Vec2 p = parent_ ? parent_->worldMatrix().inverse().point(world.xy()) : world.xy();
    localPosition = {p.x, p.y, world.z};
}

float Node::worldRotation() const {
    float r = localRotation;
    for (const Node* p = parent_; p; p = p->parent_) r += p->localRotation;
    return r;
}

Vec2 Node::lossyScale() const {
    Vec2 s{localScale.x, localScale.y};
    for (const Node* p = parent_; p; p = p->parent_) s = {s.x * p->localScale.x, s.y * p->localScale.y};
    return s;
}

Vec2 Node::transformPoint(Vec2 local) const { return worldMatrix().point(local); }
Vec2 Node::transformVector(Vec2 local) const { return worldMatrix().vector(local); }
Vec2 Node::inverseTransformPoint(Vec2 world) const { return worldMatrix().inverse().point(world); }
Vec2 Node::inverseTransformVector(Vec2 world) const { return worldMatrix().inverse().vector(world); }

bool Node::activeInHierarchy() const {
    for (const Node* n = this; n; n = n->parent_)
        if (!n->active_) return false;
    return true;
}

void Node::notifyActiveChanged() {
    for (auto& c : components_) {
        if (c->destroyed_) continue;
        const bool live = c->isActiveAndEnabled();
        if (live != c->liveState_) {
            c->liveState_ = live;
            if (live) {
                c->onEnable();
            } else {
                runtime_->stopTasksOf(c.get());
                c->onDisable();
            }
        }
    }
    for (auto& ch : children_) ch->notifyActiveChanged();
}

void Node::setActive(bool on) {
    if (active_ == on) return;
    active_ = on;
    notifyActiveChanged();
}

Node* Node::addChild(std::string childName) { return runtime_->createNode(std::move(childName), this); }

void Node::setParent(Node* newParent, bool keepWorld) {
    // Moving a node under itself or its own descendant would form a loop cut off from the roots,
    // so such calls do nothing.
    if (newParent == parent_ || newParent == this || (newParent && newParent->isDescendantOf(this))) return;
    // World values are taken before parent_ changes; afterwards they would be measured against the
    // new parent.
    const bool wasActive = activeInHierarchy();
    Affine2 world = worldMatrix();
    float worldRot = worldRotation();
    Vec2 worldScale = lossyScale();
    std::unique_ptr<Node> self;
    auto& from = parent_ ? parent_->children_ : runtime_->roots_;
    for (auto it = from.begin(); it != from.end(); ++it)
        if (it->get() == this) {
            // Ownership is held here during the move; erasing the entry without it would delete
            // this node.
            self = std::move(*it);
            from.erase(it);
            break;
        }
    if (!self) return;
    parent_ = newParent;
    (newParent ? newParent->children_ : runtime_->roots_).push_back(std::move(self));
    if (keepWorld) {
        // For a world x of 10 and an unrotated new parent at x = 4 with scale 2, the local x is
        // (10 - 4) / 2 = 3.
        Vec2 p = newParent ? newParent->worldMatrix().inverse().point({world.tx, world.ty}) : Vec2{world.tx, world.ty};
        localPosition = {p.x, p.y, localPosition.z};
        localRotation = worldRot - (newParent ? newParent->worldRotation() : 0.f);
        Vec2 ps = newParent ? newParent->lossyScale() : Vec2{1, 1};
        // World scale 2 under a parent scale of 4 gives 0.5; a zero parent scale gives 0 instead
        // of dividing.
        localScale = {ps.x != 0 ? worldScale.x / ps.x : 0.f, ps.y != 0 ? worldScale.y / ps.y : 0.f, localScale.z};
    }
    // Compares the effective state, so a move between two active parents raises no hooks.
    if (wasActive != activeInHierarchy()) notifyActiveChanged();
}

int Node::siblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : runtime_->roots_;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return static_cast<int>(i);
    return -1;
}

void Node::setSiblingIndex(int index) {
    auto& list = parent_ ? parent_->children_ : runtime_->roots_;
    int cur = siblingIndex();
    if (cur < 0) return;
    index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
    auto self = std::move(list[cur]);
    list.erase(list.begin() + cur);
    // The index counts positions after the removal: in A B C D, moving B to 2 leaves A C D and
    // then gives A C B D.
    list.insert(list.begin() + index, std::move(self));
}

bool Node::isDescendantOf(const Node* other) const {
    for (const Node* p = parent_; p; p = p->parent_)
        if (p == other) return true;
    return false;
}

// Takes the first match at each level and never backtracks, so a later sibling of the same name is
// not tried. An empty path returns this node.
Node* Node::find(std::string_view path) const {
    const Node* cur = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Node* next = nullptr;
        for (auto& ch : cur->children_)
            if (ch->name == part && !ch->destroyPending_) {
                next = ch.get();
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Node*>(cur);
}

Node* Node::findDeep(std::string_view nodeName) {
    if (name == nodeName && !destroyPending_) return this;
    for (auto& ch : children_)
        if (Node* f = ch->findDeep(nodeName)) return f;
    return nullptr;
}

void Node::attachComponent(Component* c) {
    c->node_ = this;
    c->runtime_ = runtime_;
    runtime_->registerComponent(c);
    c->awake();
    // awake may itself have toggled enabled_ and so caused onEnable already; liveState_ prevents a
    // second call.
    if (c->isActiveAndEnabled() && !c->liveState_) {
        c->liveState_ = true;
        c->onEnable();
    }
}

// Only marks and queues the node, which remains in the tree until Runtime::cleanup deletes it. The
// flag keeps repeated calls from queuing it twice.
void Node::destroy() {
    if (destroyPending_) return;
    destroyPending_ = true;
    runtime_->scheduleDestroy(this);
}

std::string Node::path() const {
    std::string p = name;
    for (const Node* n = parent_; n; n = n->parent_) p = n->name + "/" + p;
    return p;
}

}  // namespace eng
