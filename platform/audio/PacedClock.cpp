#include "platform/audio/PacedClock.h"

#include <thread>

namespace platform {

void PacedClock::wrote(std::size_t frames)
{
    if (fast_)
        return;
    if (!started_) {
        base_ = Clock::now();
        started_ = true;
    }
    framesSinceBase_ += frames;
    const auto due = base_ + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(static_cast<double>(framesSinceBase_) / rate_));
    std::this_thread::sleep_until(due);
}

} // namespace platform
