#pragma once
// One worker thread per operation. The main thread asks once per frame whether it is still
// alive; after it has ended, join() makes everything the worker wrote visible. No locks.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace storage {

class WorkerThread {
public:
    explicit WorkerThread(std::function<void()> body)
        : alive_(std::make_shared<std::atomic<bool>>(true)) {
        thread_ = std::thread([alive = alive_, body = std::move(body)] {
            body();
            alive->store(false, std::memory_order_release);
        });
    }
    ~WorkerThread() { join(); }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    bool isAlive() const { return alive_->load(std::memory_order_acquire); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::shared_ptr<std::atomic<bool>> alive_;
    std::thread thread_;
};

}  // namespace storage
