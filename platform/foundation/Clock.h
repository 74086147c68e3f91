#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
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

// Pause of looping threads.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleepFor(Duration d) = 0;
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

    // Moves the virtual time forward and wakes every sleeper whose deadline has passed.
    void advance(Duration d);
    // Number of sleepFor() calls made so far. A test reads it, advances, and waits for it to
    // grow to know that a thread finished its pass and sleeps again.
    std::uint64_t sleepCalls() const;
    // Waits (real time, at most `timeout`) until sleepCalls() reaches `total`; returns whether it did.
    bool waitForSleepCalls(std::uint64_t total,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    TimePoint now_{};
    std::uint64_t sleepCalls_ = 0;
};

} // namespace platform
