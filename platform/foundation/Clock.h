#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace platform {

using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

// Time source of looping threads.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

// Ends the pauses of the looping threads that share it: once stopped, a pause taken with it
// (Sleeper::sleepUnlessStopped) ends at once, and every later one is not taken.
class SleepStop {
public:
    // Stops for good and wakes every pause in progress.
    void stop();
    bool stopped() const;

    // For sleepers: while a Waiting lives, stop() calls its `wake` (the flag already set), so
    // that a pause waiting on the sleeper's own condition ends. Its destruction waits for a
    // `wake` in progress, so it must not happen under a lock that `wake` takes.
    class Waiting {
    public:
        Waiting(const SleepStop& stop, std::function<void()> wake);
        ~Waiting();
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;

    private:
        const SleepStop& stop_;
        std::list<std::function<void()>>::iterator entry_;
    };

private:
    mutable std::mutex mutex_;
    mutable std::list<std::function<void()>> wakes_;  // guarded by mutex_
    std::atomic<bool> stopped_{false};
};

// Pause of looping threads.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleepFor(Duration d) = 0;
    // The same pause, ended at once by `stop` and not taken when it is already stopped. A sleeper
    // that cannot be woken (the default) takes the whole pause once it began.
    virtual void sleepUnlessStopped(Duration d, const SleepStop& stop);
};

// The steady clock and real sleeps; shared process-wide.
std::shared_ptr<Clock> systemClock();
std::shared_ptr<Sleeper> systemSleeper();

// Clock and sleeper for tests: time stands still until advance(); sleepFor() blocks the caller
// until the virtual time reaches its deadline, so a looping thread makes exactly one pass per
// advance() that crosses its deadline.
class ManualTime : public Clock, public Sleeper {
public:
    TimePoint now() const override;
    void sleepFor(Duration d) override;
    void sleepUnlessStopped(Duration d, const SleepStop& stop) override;

    // Moves the virtual time forward and wakes every sleeper whose deadline has passed.
    void advance(Duration d);
    // Number of sleepFor() calls made so far. A test reads it, advances, and waits for it to
    // grow to know that a thread finished its pass and sleeps again.
    std::uint64_t sleepCalls() const;
    // Waits (real time, at most `timeout`) until sleepCalls() reaches `total`; returns whether it did.
    bool waitForSleepCalls(std::uint64_t total,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    // Counts the call and waits until the deadline passed or `stop` (when given) is stopped.
    void sleepUntil(Duration d, const SleepStop* stop);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    TimePoint now_{};
    std::uint64_t sleepCalls_ = 0;
};

} // namespace platform
