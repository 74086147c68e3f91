#include "platform/foundation/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

TEST(ManualTime, LoopingThreadMakesOnePassPerAdvance)
{
    platform::ManualTime time;
    std::atomic<int> passes{0};
    std::atomic<bool> stop{false};
    std::thread loop([&] {
        while (!stop) {
            ++passes;
            time.sleepFor(1s);
        }
    });
    ASSERT_TRUE(time.waitForSleepCalls(1));
    EXPECT_EQ(passes.load(), 1);

    time.advance(500ms); // deadline not reached
    time.advance(499ms);
    EXPECT_EQ(time.sleepCalls(), 1u);
    time.advance(1ms);
    ASSERT_TRUE(time.waitForSleepCalls(2));
    EXPECT_EQ(passes.load(), 2);
    EXPECT_EQ(time.now().time_since_epoch(), 1s);

    stop = true;
    time.advance(1s);
    loop.join();
    EXPECT_EQ(passes.load(), 2);
}
