/*
 * Runs posted tasks in order on one thread started by the first post(). The posted_ and done_
 * counters, under one mutex, let wait() block until the tasks given so far are done, and stop_
 * ends the loop and releases waiters.
 */
#include "core/HVSerialWorker.h"

HVSerialWorker::~HVSerialWorker()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        // Tasks not yet started are dropped; a waiter is then let go through stop_ instead of
        // done_.
        tasks_.clear();
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void HVSerialWorker::post(std::function<void()> task)
{
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        ++posted_;
        if (!thread_.joinable())
            thread_ = std::thread([this] { loop(); });
    }
    changed_.notify_all();
}

void HVSerialWorker::wait()
{
    std::unique_lock lock(mutex_);
    const std::size_t target = posted_;
    changed_.wait(lock, [&] { return done_ >= target || stop_; });
}

bool HVSerialWorker::isWorkerThread() const
{
    std::lock_guard lock(mutex_);
    return thread_.get_id() == std::this_thread::get_id();
}

void HVSerialWorker::loop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || !tasks_.empty(); });
        if (stop_)
            return;
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        // The lock is let go while the task runs, so post() and wait() from other threads do not
        // block on it.
        lock.unlock();
        if (beforeTask_)
            beforeTask_();
        task();
        task = nullptr;  // what the task held is let go before it counts as done
        lock.lock();
        ++done_;
        changed_.notify_all();
    }
}
