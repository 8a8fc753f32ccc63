#pragma once
// The frame loop: clock, phases, components, frame tasks, deferred destroys, screens and services.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "event.h"
#include "input.h"
#include "node.h"
#include "task.h"

namespace eng {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() = 0;  // seconds
};

class RealClock : public Clock {
public:
    double now() override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};

// Advances only when told; each frame of a runtime that uses it moves it by `step` seconds.
class ManualClock : public Clock {
public:
    explicit ManualClock(double step = 1.0 / 60.0) : step(step) {}
    double now() override { return t; }
    void advance(double dt) { t += dt; }
    double t = 0;
    double step;
};

struct Time {
    double time = 0;          // seconds since the runtime started, at the start of this frame
    float deltaTime = 0;      // seconds since the previous frame
    std::int64_t frameCount = 0;
};

enum class Phase { Input, Http, Update, Tasks, Tweens, Draw, EndOfFrame, Cleanup };

// Type-indexed service registry: runtime.platform().get<Settings>().
class Platform {
public:
    template <class T>
    void set(std::shared_ptr<T> service) { services_[std::type_index(typeid(T))] = std::move(service); }
    template <class T>
    T* get() const {
        auto it = services_.find(std::type_index(typeid(T)));
        return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    template <class T>
    std::shared_ptr<T> shared() const {
        auto it = services_.find(std::type_index(typeid(T)));
        return it == services_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }
    void clear() { services_.clear(); }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
};

class Runtime {
public:
    explicit Runtime(std::unique_ptr<Clock> clock = std::make_unique<RealClock>());
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // One whole frame. With a ManualClock, `dt` < 0 advances by its step, otherwise by `dt`.
    void frame(double dt = -1);

    const Time& time() const { return time_; }
    Clock& clock() { return *clock_; }
    Platform& platform() { return platform_; }

    // Screen size in pixels (set by the window back end; tests set it directly). A change is
    // told at once, before the input that follows it is handled, so layouts and the pointer
    // mapping agree with the new size in the same frame.
    Vec2 screenSize() const { return screenSize_; }
    void setScreenSize(Vec2 s) {
        if (s == screenSize_) return;
        screenSize_ = s;
        requestFrame();
        screenResized.invoke(s);
    }
    Event<Vec2> screenResized;

    // Scene.
    Node* createNode(std::string name, Node* parent = nullptr);
    const std::vector<std::unique_ptr<Node>>& roots() const { return roots_; }
    Node* findNode(std::string_view pathOrName) const;  // "Root/Panel/Button" or a name anywhere
    void destroyImmediate(Node* n);  // only for teardown and tests

    // Screens: builders registered by the app; loading happens at the end of the frame.
    void registerScreen(int index, std::function<void(Runtime&)> builder);
    void loadScreen(int index);
    int currentScreen() const { return currentScreen_; }
    int pendingScreen() const { return pendingScreen_; }

    // Input: queued by the back end, handed to listeners in the input phase.
    void postInput(const InputEvent& e) { inputQueue_.push_back(e); }
    int addInputListener(std::function<void(const InputEvent&)> fn);
    void removeInputListener(int id);

    // Extra work run in a phase (HTTP stepping, tweens, drawing); returns an id for removal.
    int addPhaseHook(Phase phase, std::function<void()> fn);
    void removePhaseHook(int id);

    // Tasks not owned by a component (owner nullptr) live until they end or are stopped.
    TaskHandle startTask(Component* owner, Task task);
    void stopTask(TaskHandle h);
    void stopTasksOf(Component* owner);
    bool taskRunning(TaskHandle h) const;
    size_t taskCount() const { return tasks_.size(); }

    // Called when a task throws; the task ends. Default: writes to stderr.
    std::function<void(const std::exception_ptr&)> onTaskException;

    // Frame pacing. Something that animates (a tween, a changed picture) asks for the next frame;
    // the request holds until the end of the frame after it.
    void requestFrame() { frameRequested_ = true; }
    bool frameRequested() const { return frameRequested_; }
    // Clock seconds from now until a frame has work to do: 0 when input, a frame request, a
    // pending screen or a task waiting on frames is there; the time to the next timed task
    // otherwise; infinity when only input can change anything.
    double idleSeconds();

    bool quitRequested() const { return quit_; }
    void requestQuit() { quit_ = true; }
    // A quit the user asked for (closing the window, a Quit input event): it goes through the
    // vetoes first. A veto that returns true keeps the app running; it asks the user and calls
    // requestQuit itself when the user agrees (unsaved work).
    int addQuitVeto(std::function<bool()> veto);
    void removeQuitVeto(int id);
    void requestUserQuit();

private:
    friend class Node;
    friend class Component;
    friend void detail::suspendOn(TaskRecord*, std::coroutine_handle<>, WaitKind, double, std::function<bool()>);

    void registerComponent(Component* c);
    void scheduleDestroy(Node* n);
    void runUpdates();
    void runTasks(bool endOfFramePhase);
    void resumeTask(TaskRecord* rec);
    void finishTask(std::uint64_t id);
    void runHooks(Phase p);
    void cleanup();
    void destroyNodeNow(Node* n);
    // Destroys subtrees at once (none inside another): each one's components told first, then
    // all of them forgotten in one pass, then the nodes deleted.
    void destroyNodesNow(const std::vector<Node*>& tops);
    void notifySubtreeDestroyed(Node* n);
    void doLoadScreen();

    std::unique_ptr<Clock> clock_;
    Platform platform_;
    Time time_;
    double startTime_ = 0, lastNow_ = 0;
    Vec2 screenSize_{1365, 768};
    std::vector<std::unique_ptr<Node>> roots_;
    std::vector<Component*> components_;  // those still to start, and those that update
    std::vector<Node*> pendingDestroy_;
    std::map<int, std::function<void(Runtime&)>> screens_;
    int currentScreen_ = -1, pendingScreen_ = -1;
    std::vector<InputEvent> inputQueue_;
    std::vector<std::pair<int, std::function<void(const InputEvent&)>>> inputListeners_;
    struct Hook { int id; Phase phase; std::function<void()> fn; };
    std::vector<Hook> hooks_;
    int nextHookId_ = 1;
    std::map<std::uint64_t, std::unique_ptr<TaskRecord>> tasks_;
    std::uint64_t nextTaskId_ = 1;
    Phase phase_ = Phase::Cleanup;
    bool quit_ = false;
    bool frameRequested_ = false;
    std::map<int, std::function<bool()>> quitVetoes_;
    int nextQuitVeto_ = 1;
    bool tearingDown_ = false;
};

}  // namespace eng
