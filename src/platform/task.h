#pragma once
// Frame tasks: C++20 coroutines that run on the main thread and suspend until the next frame,
// a delay, the end of the frame or a condition. A task belongs to a component (or to the runtime)
// and is destroyed when the owner is destroyed or deactivated, or when stopped.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace eng {

class Runtime;
class Component;
struct TaskRecord;

enum class WaitKind { None, NextFrame, Delay, EndOfFrame, Until };

class [[nodiscard]] Task {
public:
    struct promise_type {
        Runtime* runtime = nullptr;
        TaskRecord* root = nullptr;
        std::coroutine_handle<> continuation;
        std::exception_ptr exception;

        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto c = h.promise().continuation;
                return c ? c : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { exception = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : h_(h) {}
    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    bool valid() const { return static_cast<bool>(h_); }
    Handle release() { return std::exchange(h_, {}); }

    // Awaiting a task runs it as a sub-step of the awaiting task and resumes when it ends.
    bool await_ready() const noexcept { return !h_ || h_.done(); }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
        h_.promise().runtime = parent.promise().runtime;
        h_.promise().root = parent.promise().root;
        h_.promise().continuation = parent;
        return h_;
    }
    void await_resume() {
        if (h_ && h_.promise().exception) std::rethrow_exception(h_.promise().exception);
    }

private:
    void reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

struct TaskHandle {
    std::uint64_t id = 0;
    bool valid() const { return id != 0; }
    bool operator==(const TaskHandle&) const = default;
};

// One running top-level task and what it waits for.
struct TaskRecord {
    std::uint64_t id = 0;
    Runtime* runtime = nullptr;
    Component* owner = nullptr;
    Task::Handle root;
    std::coroutine_handle<> leaf;
    WaitKind wait = WaitKind::None;
    double resumeAt = 0;            // Delay
    std::int64_t suspendedFrame = 0;  // NextFrame / EndOfFrame
    std::function<bool()> condition;  // Until
    bool running = false;
    bool cancelled = false;
};

namespace detail {
void suspendOn(TaskRecord* rec, std::coroutine_handle<> leaf, WaitKind kind, double seconds,
               std::function<bool()> cond);
}

struct WaitAwaiter {
    WaitKind kind;
    double seconds = 0;
    std::function<bool()> condition;
    bool await_ready() const noexcept {
        if (kind == WaitKind::Until && condition) return condition();
        return false;
    }
    void await_suspend(std::coroutine_handle<Task::promise_type> h) {
        detail::suspendOn(h.promise().root, h, kind, seconds, std::move(condition));
    }
    void await_resume() const noexcept {}
};

// Resume in the task phase of the next frame.
inline WaitAwaiter nextFrame() { return {WaitKind::NextFrame, 0, {}}; }
// Resume once `s` seconds of frame time have passed.
inline WaitAwaiter seconds(double s) { return {WaitKind::Delay, s, {}}; }
// Resume after this frame has been drawn.
inline WaitAwaiter endOfFrame() { return {WaitKind::EndOfFrame, 0, {}}; }
// Resume in the first task phase where `pred` holds (at once if it already holds).
inline WaitAwaiter until(std::function<bool()> pred) { return {WaitKind::Until, 0, std::move(pred)}; }

}  // namespace eng
