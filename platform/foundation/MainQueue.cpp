/*
 * Holds the process's MainQueue in a never-freed slot behind its own mutex, creating a
 * ManualMainQueue on first use, and implements ManualMainQueue as a mutex-guarded FIFO of tasks.
 * post appends a task; runOne pops one under the lock and runs it outside the lock. runSync called
 * off the main thread posts a wrapper task and blocks until the main thread has run it.
 */
#include "platform/foundation/MainQueue.h"

namespace platform {

namespace {
std::mutex& slotMutex()
{
    static std::mutex m;
    return m;
}
std::shared_ptr<MainQueue>& slot()
{
    static auto* queue = new std::shared_ptr<MainQueue>; // never destroyed: threads may outlive main
    return *queue;
}
} // namespace

MainQueue& mainQueue()
{
    std::lock_guard lock(slotMutex());
    if (!slot())
        slot() = std::make_shared<ManualMainQueue>();
    return *slot();
}

std::shared_ptr<MainQueue> setMainQueue(std::shared_ptr<MainQueue> queue)
{
    std::lock_guard lock(slotMutex());
    auto old = std::move(slot());
    slot() = std::move(queue);
    return old;
}

ManualMainQueue::ManualMainQueue() : mainThread_(std::this_thread::get_id()) {}

void ManualMainQueue::post(Task task)
{
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
}

void ManualMainQueue::runSync(Task task)
{
    if (isMainThread()) {
        task();
        return;
    }
    struct Done {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    };
    // Shared by the waiter and the wrapper; runSync returns only after the wrapper sets done, so
    // it blocks until some pump or runOne on this queue runs the wrapper.
    auto done = std::make_shared<Done>();
    post([task = std::move(task), done] {
        task();
        std::lock_guard lock(done->m);
        done->done = true;
        done->cv.notify_all();
    });
    std::unique_lock lock(done->m);
    done->cv.wait(lock, [&] { return done->done; });
}

bool ManualMainQueue::isMainThread() const
{
    std::lock_guard lock(mutex_);
    return std::this_thread::get_id() == mainThread_;
}

void ManualMainQueue::adoptCurrentThread()
{
    std::lock_guard lock(mutex_);
    mainThread_ = std::this_thread::get_id();
}

bool ManualMainQueue::runOne()
{
    Task task;
    {
        std::lock_guard lock(mutex_);
        if (tasks_.empty())
            return false;
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    // Runs unlocked, so the task may post more tasks, which pump then also runs.
    task();
    return true;
}

int ManualMainQueue::pump()
{
    int count = 0;
    while (runOne())
        ++count;
    return count;
}

std::size_t ManualMainQueue::pending() const
{
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

} // namespace platform
