/*
 * Sleeps each write until the frames written since the time base would have played at the rate.
 */
#include "platform/audio/PacedClock.h"

namespace platform {

void PacedClock::wrote(std::size_t frames)
{
    if (fast_)
        return;
    const auto clock = systemClock();
    if (!started_) {
        base_ = clock->now();
        started_ = true;
    }
    framesSinceBase_ += frames;
    // At 48000 Hz, 96000 frames fall due two seconds after the base; a write that arrives later
    // skips the sleep.
    const TimePoint due = base_ + std::chrono::duration_cast<Duration>(
                                      std::chrono::duration<double>(static_cast<double>(framesSinceBase_) / rate_));
    const TimePoint now = clock->now();
    if (due > now)
        systemSleeper()->sleepFor(due - now);
}

} // namespace platform
