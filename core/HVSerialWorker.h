#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

// One thread of its own that runs the tasks given to it one after another, in the order given.
// The thread starts with the first task. The destructor lets the running task end, drops those
// still waiting and joins, so a task may hold what its owner holds only through shared or weak
// pointers it carries itself.
class HVSerialWorker {
public:
    HVSerialWorker() = default;
    // `beforeTask` runs on the worker's thread before each task (a test holds the worker there).
    explicit HVSerialWorker(std::function<void()> beforeTask) : beforeTask_(std::move(beforeTask)) {}
    HVSerialWorker(const HVSerialWorker&) = delete;
    HVSerialWorker& operator=(const HVSerialWorker&) = delete;
    ~HVSerialWorker();

    void post(std::function<void()> task);
    // Waits until every task given before the call has run.
    void wait();
    // Whether the calling thread is the worker's.
    bool isWorkerThread() const;

private:
    void loop();

    const std::function<void()> beforeTask_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    std::size_t posted_ = 0, done_ = 0;  // tasks given and tasks finished
    bool stop_ = false;
    std::thread thread_;
};
