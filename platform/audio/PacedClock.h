#pragma once

#include <chrono>
#include <cstddef>

namespace platform {

// Paces a device-less sink: each write waits until the frames written so far would have
// played at `sampleRate`. With `fast` set it never waits.
class PacedClock {
public:
    PacedClock(double sampleRate, bool fast) : rate_(sampleRate), fast_(fast) {}

    void wrote(std::size_t frames);
    // Forget the time base (after a pause, drop or drain): the next write starts a new one.
    void restart() { framesSinceBase_ = 0; started_ = false; }

private:
    using Clock = std::chrono::steady_clock;
    double rate_;
    bool fast_;
    bool started_ = false;
    Clock::time_point base_{};
    std::size_t framesSinceBase_ = 0;
};

} // namespace platform
