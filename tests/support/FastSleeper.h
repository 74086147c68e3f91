#pragma once

#include "platform/foundation/Clock.h"

#include <thread>

namespace vorn::test {

// A sleeper that cuts every pause by the same divisor, so that the waits of the code under test
// keep their proportions to one another.
class FastSleeper : public platform::Sleeper {
public:
    explicit FastSleeper(int divisor = 20) : divisor_(divisor) {}
    void sleepFor(platform::Duration d) override { std::this_thread::sleep_for(d / divisor_); }

private:
    int divisor_;
};

} // namespace vorn::test
