/*
 * Tests HVWorkSlot's slot pool against a ManualTime clock, so that no test waits on real time.
 * Blocking calls run on a worker thread, and the test moves time forward only after sleepCalls
 * shows that the worker is asleep. The take helper repeats this for getWorkSlot until the call
 * returns.
 */
#include "Converter/encoder/HVWorkSlot.h"

#include "platform/foundation/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

struct WorkSlotTest : ::testing::Test {
    std::shared_ptr<platform::ManualTime> time = std::make_shared<platform::ManualTime>();
    HVWorkSlot pool{time};

    // Runs getWorkSlot on a thread, advancing virtual time by 0.5 s per poll until it returns.
    int64_t take(int* polls = nullptr)
    {
        // -100 marks a slot value that was never assigned, so it cannot be confused with -1, which
        // a cancelled wait returns.
        std::atomic<int64_t> slot{-100};
        std::atomic<bool> done{false};
        // Sleep counts add up across calls, so polls are measured from the count before this call.
        const auto before = time->sleepCalls();
        std::thread t([&] {
            slot = pool.getWorkSlot();
            done = true;
        });
        int n = 0;
        while (!done) {
            // If no new sleep arrives within 2 s, the worker has returned without sleeping again,
            // so driving time stops.
            if (!time->waitForSleepCalls(before + n + 1, 2s))
                break;
            ++n;
            time->advance(500ms);
            // Spin until the worker finishes or sleeps again, so the next pass never counts the
            // same sleep twice.
            while (!done && time->sleepCalls() == before + n)
                std::this_thread::yield();
        }
        t.join();
        if (polls)
            *polls = n;
        return slot;
    }
};

} // namespace

TEST_F(WorkSlotTest, TakesTheLowestFreeSlotAfterOnePoll)
{
    pool.setMaxSlot(3);
    for (int64_t expected = 0; expected < 3; ++expected) {
        int polls = 0;
        EXPECT_EQ(take(&polls), expected);
        EXPECT_EQ(polls, 1);
    }
    EXPECT_EQ(pool.getWorkingSlotConut(), 3u);
    // With slots 0, 1 and 2 taken, releasing 1 leaves it as the only free slot.
    pool.setWorkSlotRelease(1);
    EXPECT_EQ(take(), 1);
}

TEST_F(WorkSlotTest, WaitsUntilASlotIsReleased)
{
    pool.setMaxSlot(2);
    take();
    take();
    std::atomic<int64_t> slot{-100};
    const auto before = time->sleepCalls();
    std::thread t([&] { slot = pool.getWorkSlot(); });
    // Each wait finds the thread asleep after a scan that found nothing.
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(time->waitForSleepCalls(before + i));
        // A fourth sleep still follows this release, and getWorkSlot returns slot 1 only after
        // that sleep is advanced.
        if (i == 3)
            pool.setWorkSlotRelease(1);
        time->advance(500ms);
    }
    ASSERT_TRUE(time->waitForSleepCalls(before + 4));
    time->advance(500ms);
    t.join();
    EXPECT_EQ(slot, 1);
}

TEST_F(WorkSlotTest, CancelledWaitTakesNoSlot)
{
    pool.setMaxSlot(1);
    take();
    std::atomic<int64_t> slot{-100};
    const auto before = time->sleepCalls();
    std::thread t([&] { slot = pool.getWorkSlot(); });
    ASSERT_TRUE(time->waitForSleepCalls(before + 1));
    pool.cancelWorkSlotWaiting();
    time->advance(500ms);
    t.join();
    // Not slot 0, which is still in use by another job.
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(pool.getWorkingSlotConut(), 1u);
}

TEST_F(WorkSlotTest, CountsResetsAndBoundsTheSlots)
{
    for (int i = 0; i < 5; ++i)
        take();
    pool.setWorkSlotRelease(0);
    pool.setWorkSlotRelease(2);
    pool.setWorkSlotRelease(4);
    EXPECT_EQ(pool.getWorkingSlotConut(), 2u);
    // Out-of-range indexes are ignored: with five slots, 7 and -1 leave the count at 2.
    pool.setWorkSlotRelease(7); // ignored
    pool.setWorkSlotRelease(-1);
    EXPECT_EQ(pool.getWorkingSlotConut(), 2u);

    take(); // slot 0
    take(); // slot 2
    take(); // slot 4
    // resetWorkSlot clears only slots below the current max, 0 and 1 here, so raising the max to 5
    // exposes slots 2, 3 and 4 still set.
    pool.setMaxSlot(2);
    pool.resetWorkSlot();
    EXPECT_EQ(pool.getWorkingSlotConut(), 0u);
    pool.setMaxSlot(5);
    EXPECT_EQ(pool.getWorkingSlotConut(), 3u); // slots 2, 3, 4 stayed set

    // maxSlot is clamped to the range 1 to 5, so 0 becomes 1 and 9 becomes 5.
    pool.setMaxSlot(0);
    EXPECT_EQ(pool.maxSlot(), 1u);
    pool.setMaxSlot(9);
    EXPECT_EQ(pool.maxSlot(), 5u);
}

TEST_F(WorkSlotTest, HoldReturnsOnceEverySlotIsFree)
{
    pool.setMaxSlot(2);
    take();
    std::atomic<bool> done{false};
    const auto before = time->sleepCalls();
    std::thread t([&] {
        pool.holdFinishedWorkSlot();
        done = true;
    });
    ASSERT_TRUE(time->waitForSleepCalls(before + 1));
    time->advance(100ms);
    ASSERT_TRUE(time->waitForSleepCalls(before + 2));
    EXPECT_FALSE(done);
    // The hold returns only after a wake that follows this release.
    pool.setWorkSlotRelease(0);
    time->advance(100ms);
    ASSERT_TRUE(time->waitForSleepCalls(before + 3));
    time->advance(100ms);
    t.join();
    EXPECT_TRUE(done);
}
