/*
 * Supplies the real clock and sleeper, the SleepStop that cuts pauses short, and ManualTime, a
 * virtual clock for tests. A SleepStop keeps a list of wake callbacks under its mutex; each
 * interruptible pause registers one through a Waiting for as long as it lasts, and stop() sets the
 * flag, then calls them all so that the pause's condition variable checks stopped() again.
 * ManualTime sends both kinds of pause through sleepUntil, which waits on one condition variable
 * that advance() and the stop wake both notify.
 */
#include "platform/foundation/Clock.h"

#include <thread>

namespace platform {

namespace {

class SteadyClock : public Clock {
public:
    TimePoint now() const override
    {
        return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
    }
};

class RealSleeper : public Sleeper {
public:
    void sleepFor(Duration d) override { std::this_thread::sleep_for(d); }
    void sleepUnlessStopped(Duration d, const SleepStop& stop) override
    {
        // Mutex and condition belong to this one pause, so the wake registered below notifies only
        // this sleeper.
        std::mutex mutex;
        std::condition_variable woken;
        // Declared before the lock, so it is destroyed after the lock is released; its destructor
        // takes the stop's mutex and could otherwise wait on a wake that needs this mutex.
        const SleepStop::Waiting waiting(stop, [&] {
            std::lock_guard lock(mutex);
            woken.notify_all();
        });
        std::unique_lock lock(mutex);
        // The predicate is checked before waiting, so a stop that came before registration still
        // ends the pause at once; a later stop notifies under this mutex, so it cannot slip
        // between the check and the wait.
        woken.wait_for(lock, d, [&] { return stop.stopped(); });
    }
};

} // namespace

void SleepStop::stop()
{
    // The wakes run under the lock, so that a pause's Waiting outlives its wake.
    std::lock_guard lock(mutex_);
    stopped_ = true;
    for (const auto& wake : wakes_)
        wake();
}

bool SleepStop::stopped() const
{
    // Read without the mutex, as stopped_ is atomic.
    return stopped_;
}

SleepStop::Waiting::Waiting(const SleepStop& stop, std::function<void()> wake) : stop_(stop)
{
    std::lock_guard lock(stop_.mutex_);
    // A std::list iterator stays valid while other entries come and go, so the destructor erases
    // exactly this wake.
    entry_ = stop_.wakes_.insert(stop_.wakes_.end(), std::move(wake));
}

SleepStop::Waiting::~Waiting()
{
    std::lock_guard lock(stop_.mutex_);
    stop_.wakes_.erase(entry_);
}

void Sleeper::sleepUnlessStopped(Duration d, const SleepStop& stop)
{
    if (!stop.stopped())
        sleepFor(d);
}

std::shared_ptr<Clock> systemClock()
{
    // A function-local static is made once, even with concurrent first calls, and every caller
    // shares it.
    static const auto clock = std::make_shared<SteadyClock>();
    return clock;
}

std::shared_ptr<Sleeper> systemSleeper()
{
    static const auto sleeper = std::make_shared<RealSleeper>();
    return sleeper;
}

TimePoint ManualTime::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

void ManualTime::sleepFor(Duration d)
{
    sleepUntil(d, nullptr);
}

void ManualTime::sleepUnlessStopped(Duration d, const SleepStop& stop)
{
    // Notifies under mutex_, the mutex sleepUntil waits with, so the wake lands either before its
    // predicate check or during its wait.
    const SleepStop::Waiting waiting(stop, [this] {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    });
    sleepUntil(d, &stop);
}

void ManualTime::sleepUntil(Duration d, const SleepStop* stop)
{
    std::unique_lock lock(mutex_);
    // Fixed at the virtual time of the call: with now_ at 0 and d of 10 ms, advance(4 ms) leaves
    // it waiting and a further advance(6 ms) ends it.
    const TimePoint deadline = now_ + d;
    ++sleepCalls_;
    // Lets waitForSleepCalls see the new count.
    changed_.notify_all();
    changed_.wait(lock, [&] { return now_ >= deadline || (stop && stop->stopped()); });
}

void ManualTime::advance(Duration d)
{
    std::lock_guard lock(mutex_);
    now_ += d;
    changed_.notify_all();
}

std::uint64_t ManualTime::sleepCalls() const
{
    std::lock_guard lock(mutex_);
    return sleepCalls_;
}

bool ManualTime::waitForSleepCalls(std::uint64_t total, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return sleepCalls_ >= total; });
}

} // namespace platform
