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
};

} // namespace

std::shared_ptr<Clock> systemClock()
{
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
    std::unique_lock lock(mutex_);
    const TimePoint deadline = now_ + d;
    ++sleepCalls_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return now_ >= deadline; });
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
