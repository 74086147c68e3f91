#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace vorn::test {

// Waits (real time, at most `seconds`) until the condition holds.
inline bool waitUntil(const std::function<bool()>& condition, double seconds = 10)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace vorn::test
