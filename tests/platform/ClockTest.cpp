#include "platform/foundation/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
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

// A stop ends a pause in progress at once, however long (here 60 s of real time, or a manual
// time that never reaches the deadline), and a pause asked for after it is not taken: with the
// real sleeper, the manual time and a sleeper that cannot be woken.
TEST(SleepStop, EndsAPauseInProgressAndSkipsTheNextOnes)
{
    struct CountingSleeper : platform::Sleeper {
        std::atomic<int> pauses{0};
        void sleepFor(platform::Duration) override { ++pauses; }
    };
    platform::ManualTime manual;
    CountingSleeper unwakeable;
    struct Case {
        const char* name;
        platform::Sleeper* sleeper;
        bool wakes;
    };
    const Case cases[] = {{"system", platform::systemSleeper().get(), true},
                          {"manual", &manual, true},
                          {"cannot be woken", &unwakeable, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SleepStop stop;
        if (c.wakes) {
            const auto calls = manual.sleepCalls();
            std::atomic<bool> began{false};
            auto pause = std::async(std::launch::async, [&] {
                began = true;
                c.sleeper->sleepUnlessStopped(60s, stop);
            });
            if (c.sleeper == &manual) {
                ASSERT_TRUE(manual.waitForSleepCalls(calls + 1));
            }
            while (!began)
                std::this_thread::yield();
            stop.stop();
            EXPECT_EQ(pause.wait_for(30s), std::future_status::ready);
            if (c.sleeper == &manual && pause.wait_for(0s) != std::future_status::ready)
                manual.advance(60s);  // let a stuck pause end
        } else {
            stop.stop();
        }
        const auto before = std::chrono::steady_clock::now();
        c.sleeper->sleepUnlessStopped(60s, stop);
        EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);
    }
    EXPECT_EQ(unwakeable.pauses.load(), 0);
    EXPECT_EQ(manual.now().time_since_epoch(), 0s);
}
