#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

// Work handed to the main thread. The application installs a queue served by its event loop;
// tests install a ManualMainQueue and pump it by hand.
class MainQueue {
public:
    using Task = std::function<void()>;
    virtual ~MainQueue() = default;

    // Queues the task; it runs on the main thread after the current handler returns.
    virtual void post(Task task) = 0;
    // Runs the task on the main thread and returns when it has run: inline when called on the
    // main thread, otherwise queued and waited for.
    virtual void runSync(Task task) = 0;
    virtual bool isMainThread() const = 0;
};

// The installed queue. Until one is installed, a ManualMainQueue whose main thread is the
// first caller's thread serves.
MainQueue& mainQueue();
// Installs a queue for the whole process and returns the previous one.
std::shared_ptr<MainQueue> setMainQueue(std::shared_ptr<MainQueue> queue);

// A queue whose tasks run only when the main thread calls pump() or runOne().
class ManualMainQueue : public MainQueue {
public:
    // The creating thread is the main thread.
    ManualMainQueue();

    void post(Task task) override;
    void runSync(Task task) override;
    bool isMainThread() const override;

    // Makes the calling thread the main thread.
    void adoptCurrentThread();
    // Runs queued tasks, including those queued while pumping, until none is left.
    // Returns how many ran. Call on the main thread.
    int pump();
    // Runs the oldest queued task, if any. Returns whether one ran.
    bool runOne();
    std::size_t pending() const;

private:
    mutable std::mutex mutex_;
    std::deque<Task> tasks_;
    std::thread::id mainThread_;
};

} // namespace platform
