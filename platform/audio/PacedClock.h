#pragma once

#include "platform/foundation/Clock.h"

#include <cstddef>

namespace platform {

// Paces a device-less sink: each write waits until the frames written so far would have
// played at `sampleRate`, on the process's clock and sleeper. With `fast` set it never waits.
class PacedClock {
public:
    PacedClock(double sampleRate, bool fast) : rate_(sampleRate), fast_(fast) {}

    void wrote(std::size_t frames);
    // Forget the time base (after a pause, drop or drain): the next write starts a new one.
    void restart() { framesSinceBase_ = 0; started_ = false; }

private:
    double rate_;
    bool fast_;
    bool started_ = false;
    TimePoint base_{};
    std::size_t framesSinceBase_ = 0;
};

} // namespace platform
