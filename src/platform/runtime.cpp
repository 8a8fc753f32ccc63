/*
 * Drives the application one frame at a time: it advances the clock, delivers input, updates
 * components, resumes waiting coroutines, runs the hooks of each phase and finally deletes what
 * was scheduled for destruction. Tasks live in a map by id, and a suspended one records what it
 * waits for, which the task pass compares with the frame count and time. Callbacks may start,
 * stop, add or remove things while a list is being walked, so the loops work on copies, ids or
 * indices and blank entries instead of erasing them. Node deletion and screen changes normally
 * wait for the cleanup at the end of the frame.
 */
#include "runtime.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <unordered_set>

namespace eng {

namespace detail {
// Stores what a task waits for and where to continue. The leaf is the coroutine that awaited,
// possibly nested below the root, and it is the one resumed later.
void suspendOn(TaskRecord* rec, std::coroutine_handle<> leaf, WaitKind kind, double secs,
               std::function<bool()> cond) {
    if (!rec || !rec->runtime) throw std::logic_error("frame task awaited outside a runtime-started task");
    Runtime& rt = *rec->runtime;
    rec->leaf = leaf;
    rec->wait = kind;
    rec->condition = std::move(cond);
    // A task is due once this number is below the current frame count. An end-of-frame wait begun
    // during the updates of frame 10 stores 9 and resumes at the end of frame 10; begun in the
    // end-of-frame phase it stores 10 and resumes in frame 11.
    rec->suspendedFrame = rt.time().frameCount;
    rec->resumeAt = rt.time().time + secs;
    // Awaiting the end of the frame during the end-of-frame phase means the next frame's end.
    if (kind == WaitKind::EndOfFrame && rt.phase_ == Phase::EndOfFrame) rec->suspendedFrame = rt.time().frameCount;
    else if (kind == WaitKind::EndOfFrame) rec->suspendedFrame = rt.time().frameCount - 1;
}
}  // namespace detail

Runtime::Runtime(std::unique_ptr<Clock> clock) : clock_(std::move(clock)) {
    // Both start equal, so the first frame's delta counts from construction.
    startTime_ = lastNow_ = clock_->now();
    onTaskException = [](const std::exception_ptr& e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            std::fprintf(stderr, "frame task failed: %s\n", ex.what());
        } catch (...) {
            std::fprintf(stderr, "frame task failed\n");
        }
    };
}

Runtime::~Runtime() {
    tearingDown_ = true;
    // Tasks first (their frames may refer to components), then the scene, newest root first.
    while (!tasks_.empty()) {
        auto it = tasks_.begin();
        // The record leaves the map before its coroutine is destroyed, so a destructor in that
        // frame that stops tasks cannot reach it again.
        auto rec = std::move(it->second);
        tasks_.erase(it);
        if (rec->root) rec->root.destroy();
    }
    while (!roots_.empty()) destroyNodeNow(roots_.back().get());
    // Services go last, so components can still reach them from onDestroy.
    platform_.clear();
}

Node* Runtime::createNode(std::string name, Node* parent) {
    auto n = std::make_unique<Node>(this, std::move(name));
    Node* raw = n.get();
    raw->parent_ = parent;
    (parent ? parent->children_ : roots_).push_back(std::move(n));
    return raw;
}

// With a slash, the first segment must name a root and the rest is looked up below it:
// "Root/Panel/Button" searches "Panel/Button" under "Root". Roots may share a name, so a miss
// under one moves on to the next. Without a slash, the first match in root order wins.
Node* Runtime::findNode(std::string_view path) const {
    if (path.find('/') != std::string_view::npos) {
        auto slash = path.find('/');
        std::string_view first = path.substr(0, slash);
        for (auto& r : roots_)
            if (r->name == first && !r->destroyPending_)
                if (Node* f = r->find(path.substr(slash + 1))) return f;
        return nullptr;
    }
    for (auto& r : roots_)
        if (Node* f = r->findDeep(path)) return f;
    return nullptr;
}

void Runtime::registerComponent(Component* c) { components_.push_back(c); }

void Runtime::scheduleDestroy(Node* n) { pendingDestroy_.push_back(n); }

void Runtime::registerScreen(int index, std::function<void(Runtime&)> builder) {
    screens_[index] = std::move(builder);
}

// Only the last request before the cleanup counts; a negative index means none is pending.
void Runtime::loadScreen(int index) { pendingScreen_ = index; }

int Runtime::addInputListener(std::function<void(const InputEvent&)> fn) {
    int id = nextHookId_++;
    inputListeners_.emplace_back(id, std::move(fn));
    return id;
}

// A listener removed while an event is being delivered may still receive that event, since
// delivery walks a copy.
void Runtime::removeInputListener(int id) {
    std::erase_if(inputListeners_, [id](auto& p) { return p.first == id; });
}

int Runtime::addPhaseHook(Phase phase, std::function<void()> fn) {
    int id = nextHookId_++;
    hooks_.push_back({id, phase, std::move(fn)});
    return id;
}

void Runtime::removePhaseHook(int id) {
    // Blanking the function keeps the positions of the others stable for a pass that may be
    // running.
    for (auto& h : hooks_)
        if (h.id == id) h.fn = nullptr;  // compacted after the phase runs
}

void Runtime::runHooks(Phase p) {
    phase_ = p;
    // The size is read anew each round, so a hook added for the phase that is running still runs
    // in this pass.
    for (size_t i = 0; i < hooks_.size(); ++i) {
        if (hooks_[i].phase != p || !hooks_[i].fn) continue;
        auto fn = hooks_[i].fn;  // a hook may add or remove hooks
        fn();
    }
    std::erase_if(hooks_, [](const Hook& h) { return !h.fn; });
}

// ---- tasks ----

TaskHandle Runtime::startTask(Component* owner, Task task) {
    // The first step runs before this returns, up to the task's first suspension, so the handle
    // may belong to a task that has already ended. An empty handle means the task was refused.
    if (!task.valid()) return {};
    if (owner && (owner->destroyed_ || !owner->isActiveAndEnabled())) return {};  // an inactive owner cannot run tasks
    auto rec = std::make_unique<TaskRecord>();
    rec->id = nextTaskId_++;
    rec->runtime = this;
    rec->owner = owner;
    rec->root = task.release();
    rec->root.promise().runtime = this;
    rec->root.promise().root = rec.get();
    rec->leaf = rec->root;
    TaskRecord* raw = rec.get();
    const auto id = raw->id;
    // The record must be in the map before the first step: resumeTask looks it up afterwards, and
    // the task may stop itself by id.
    tasks_[id] = std::move(rec);
    resumeTask(raw);
    return {id};
}

// Runs one step of a task, until it suspends again or ends. The wait is cleared first because
// suspendOn fills it in anew during the step.
void Runtime::resumeTask(TaskRecord* rec) {
    const auto id = rec->id;
    rec->wait = WaitKind::None;
    rec->condition = nullptr;
    rec->running = true;
    auto leaf = rec->leaf;
    leaf.resume();
    // The lookup goes by the saved id, so the record is not touched if it was removed during the
    // step.
    auto it = tasks_.find(id);
    if (it == tasks_.end()) return;
    // Must be cleared before finishTask, which would otherwise only mark the task cancelled and
    // leave it in the map.
    rec->running = false;
    // An exception is reported before the task is finished, because it is stored in the coroutine
    // that finishTask destroys.
    if (rec->root.done() || rec->cancelled) {
        if (rec->root.done() && rec->root.promise().exception && onTaskException)
            onTaskException(rec->root.promise().exception);
        finishTask(id);
    }
}

void Runtime::finishTask(std::uint64_t id) {
    auto it = tasks_.find(id);
    if (it == tasks_.end()) return;
    // A coroutine cannot be destroyed while it executes, so a task that stops itself, directly or
    // by destroying its owner, is only marked here.
    if (it->second->running) {
        it->second->cancelled = true;  // destroyed when its current step returns
        return;
    }
    auto rec = std::move(it->second);
    tasks_.erase(it);
    if (rec->root) rec->root.destroy();
}

void Runtime::stopTask(TaskHandle h) {
    if (h.valid()) finishTask(h.id);
}

// Ids are gathered first because finishing a task erases from the map being walked. A null owner
// stops all tasks that have none.
void Runtime::stopTasksOf(Component* owner) {
    std::vector<std::uint64_t> ids;
    for (auto& [id, rec] : tasks_)
        if (rec->owner == owner) ids.push_back(id);
    for (auto id : ids) finishTask(id);
}

bool Runtime::taskRunning(TaskHandle h) const {
    auto it = tasks_.find(h.id);
    // A task that was stopped during its own step counts as ended although its record is still
    // there.
    return it != tasks_.end() && !it->second->cancelled;
}

void Runtime::runTasks(bool endOfFramePhase) {
    // The snapshot is in order of start, as ids only grow. Tasks started during the pass are left
    // out; they have already had their first step.
    std::vector<std::uint64_t> ids;
    ids.reserve(tasks_.size());
    for (auto& [id, rec] : tasks_) ids.push_back(id);
    for (auto id : ids) {
        // Looked up again because a task resumed earlier in this pass may have stopped this one.
        auto it = tasks_.find(id);
        if (it == tasks_.end()) continue;
        TaskRecord* rec = it->second.get();
        if (rec->cancelled || rec->running) continue;
        bool ready = false;
        if (endOfFramePhase) {
            ready = rec->wait == WaitKind::EndOfFrame && rec->suspendedFrame < time_.frameCount;
        } else {
            switch (rec->wait) {
                case WaitKind::NextFrame: ready = rec->suspendedFrame < time_.frameCount; break;
                case WaitKind::Delay:
                    // The tolerance absorbs rounding in summed time steps: a delay of 0.5 begun at
                    // 1.0 is due at 1.5, and a clock reading 1.4999999999 still counts.
                    ready = rec->suspendedFrame < time_.frameCount && time_.time >= rec->resumeAt - 1e-9;
                    break;
                case WaitKind::Until:
                    // The condition is first polled in the frame after the wait began, then once a
                    // frame until it holds.
                    ready = rec->suspendedFrame < time_.frameCount && rec->condition && rec->condition();
                    break;
                default: break;
            }
        }
        if (ready) resumeTask(rec);
    }
}

// ---- frame ----

void Runtime::runUpdates() {
    phase_ = Phase::Update;
    // Components added during this pass wait for the next frame.
    // One that has started and does not update is no longer looked at (the list keeps the rest).
    const size_t n = components_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = components_[i];
        // An inactive component keeps its place in the list, so it is started when a later pass
        // finds it active.
        if (!c || c->destroyed_ || !c->isActiveAndEnabled()) continue;
        if (!c->started_) {
            c->started_ = true;
            c->start();
            // start() may have disabled or destroyed the component, which must then not be
            // updated.
            if (c->destroyed_ || !c->isActiveAndEnabled()) continue;
        }
        c->update();
        if (!c->updates_) components_[i] = nullptr;
    }
    std::erase(components_, nullptr);
}

double Runtime::idleSeconds() {
    if (frameRequested_ || !inputQueue_.empty() || pendingScreen_ >= 0 || !pendingDestroy_.empty()) return 0;
    double wait = std::numeric_limits<double>::infinity();
    // Read from the clock, not from the frame's time, so time already spent in this frame is
    // deducted: a task due at 5.0 seen at 4.7 gives 0.3, and an overdue one gives 0.
    const double now = clock_->now() - startTime_;
    for (auto& [id, rec] : tasks_) {
        if (rec->cancelled) continue;
        if (rec->wait != WaitKind::Delay) return 0;  // next frame, end of frame, or a polled condition
        wait = std::min(wait, std::max(0.0, rec->resumeAt - now));
    }
    return wait;
}

int Runtime::addQuitVeto(std::function<bool()> veto) {
    const int id = nextQuitVeto_++;
    quitVetoes_[id] = std::move(veto);
    return id;
}

void Runtime::removeQuitVeto(int id) { quitVetoes_.erase(id); }

void Runtime::requestUserQuit() {
    // A copy, because a veto may add or remove vetoes. They are asked in order of registration,
    // and the first that objects ends the round.
    auto vetoes = quitVetoes_;
    for (auto& [id, veto] : vetoes)
        if (veto && veto()) return;
    quit_ = true;
}

void Runtime::frame(double dt) {
    // Cleared before any work, so a request made during this frame still stands when it ends.
    frameRequested_ = false;
    if (auto* manual = dynamic_cast<ManualClock*>(clock_.get())) manual->advance(dt < 0 ? manual->step : dt);
    const double now = clock_->now();
    ++time_.frameCount;
    time_.deltaTime = static_cast<float>(now - lastNow_);
    time_.time = now - startTime_;
    lastNow_ = now;

    phase_ = Phase::Input;
    // The queue is taken whole: input posted by a listener waits for the next frame.
    auto events = std::move(inputQueue_);
    inputQueue_.clear();
    for (auto& e : events) {
        if (e.type == InputType::Quit) requestUserQuit();
        auto listeners = inputListeners_;
        for (auto& [id, fn] : listeners) fn(e);
    }
    runHooks(Phase::Input);
    // HTTP hooks run before the tasks, so a task polling a transfer sees what they did in this
    // same frame.
    runHooks(Phase::Http);
    runUpdates();
    runHooks(Phase::Update);
    phase_ = Phase::Tasks;
    runTasks(false);
    runHooks(Phase::Tasks);
    runHooks(Phase::Tweens);
    runHooks(Phase::Draw);
    phase_ = Phase::EndOfFrame;
    runTasks(true);
    runHooks(Phase::EndOfFrame);
    phase_ = Phase::Cleanup;
    cleanup();
    runHooks(Phase::Cleanup);
}

// Tells a subtree it is going, deepest nodes first and the components of a node in reverse order.
// Nothing is deleted yet, so callbacks can still reach their nodes.
void Runtime::notifySubtreeDestroyed(Node* n) {
    for (auto& ch : n->children_) notifySubtreeDestroyed(ch.get());
    for (auto it = n->components_.rbegin(); it != n->components_.rend(); ++it) {
        Component* c = it->get();
        if (c->destroyed_) continue;
        stopTasksOf(c);
        if (c->liveState_) {
            c->liveState_ = false;
            c->onDisable();
        }
        // Set before onDestroy, so a destroy triggered from inside it skips this component instead
        // of telling it twice.
        c->destroyed_ = true;
        c->onDestroy();
        stopTasksOf(c);  // onDestroy may have started one
    }
}

void Runtime::destroyNodeNow(Node* n) { destroyNodesNow({n}); }

void Runtime::destroyNodesNow(const std::vector<Node*>& tops) {
    for (Node* n : tops) notifySubtreeDestroyed(n);
    // Forget the subtrees' components before they are deleted: one pass, however many there are.
    std::unordered_set<Component*> dead;
    std::function<void(Node*)> collect = [&](Node* x) {
        for (auto& c : x->components_) dead.insert(c.get());
        for (auto& ch : x->children_) collect(ch.get());
    };
    for (Node* n : tops) collect(n);
    // Entries are blanked, not erased, because runUpdates may be walking this list by index.
    for (auto& c : components_)
        if (c && dead.count(c)) c = nullptr;
    // Queued destroys at or below the deleted nodes would dangle, so they are blanked. This has to
    // precede the deletion, as the test climbs parent pointers.
    const std::unordered_set<const Node*> gone(tops.begin(), tops.end());
    auto underGone = [&](const Node* p) {
        for (; p; p = p->parent_)
            if (gone.count(p)) return true;
        return false;
    };
    for (auto& p : pendingDestroy_)
        if (p && underGone(p)) p = nullptr;
    for (Node* n : tops) {
        auto& list = n->parent_ ? n->parent_->children_ : roots_;
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->get() == n) {
                // The node is taken out of its list before it is deleted, so its destructor runs
                // with the list already consistent.
                auto holder = std::move(*it);
                list.erase(it);
                holder.reset();
                break;
            }
    }
}

void Runtime::destroyImmediate(Node* n) {
    if (n) destroyNodeNow(n);
}

void Runtime::cleanup() {
    // Destroys may schedule more destroys (onDestroy); run until none are left.
    while (!pendingDestroy_.empty()) {
        auto batch = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        // Nodes whose ancestor is in the batch too go with it.
        const std::unordered_set<const Node*> inBatch(batch.begin(), batch.end());
        std::unordered_set<const Node*> taken;
        std::vector<Node*> tops;
        for (Node* n : batch) {
            // Skips entries blanked by an earlier destroy and nodes queued twice. A batch of
            // Panel, its child Button and Panel again leaves just Panel to destroy, which takes
            // Button along.
            if (!n || !taken.insert(n).second) continue;
            bool underOther = false;
            for (const Node* p = n->parent_; p && !underOther; p = p->parent_) underOther = inBatch.count(p) > 0;
            if (!underOther) tops.push_back(n);
        }
        destroyNodesNow(tops);
    }
    std::erase(components_, nullptr);
    // The screen changes only after the queued destroys are done.
    if (pendingScreen_ >= 0) doLoadScreen();
}

void Runtime::doLoadScreen() {
    const int index = pendingScreen_;
    // Reset before the builder runs, so a loadScreen call made from it is kept for the next
    // frame's cleanup.
    pendingScreen_ = -1;
    std::vector<Node*> leaving;
    // Walks backwards so the newest roots go first; roots marked to be kept survive the change.
    for (size_t i = roots_.size(); i-- > 0;)
        if (!roots_[i]->keep_) leaving.push_back(roots_[i].get());
    destroyNodesNow(leaving);
    std::erase(components_, nullptr);
    // Set before the builder, which thus sees the new index. An index without a builder still
    // empties the scene and becomes current.
    currentScreen_ = index;
    auto it = screens_.find(index);
    if (it != screens_.end()) it->second(*this);
}

}  // namespace eng
