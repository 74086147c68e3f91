#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace vorn::test {

// Waits (real time, at most `seconds`) until the condition holds. The checks come quickly at
// first and then every few milliseconds, so that a long wait does not keep taking the CPU from
// the program it waits for on a busy machine.
inline bool waitUntil(const std::function<bool()>& condition, double seconds = 10)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::chrono::microseconds pause(100);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
    return true;
}

} // namespace vorn::test
