/*
 * Checks that ManualMainQueue runs posted tasks only when pumped, in posting order, including
 * tasks posted during the pump. It also checks that runSync runs inline on the main thread but
 * blocks a worker until the main thread pumps, and that setMainQueue sends mainQueue() posts to
 * the installed queue.
 */
#include "platform/foundation/MainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using platform::ManualMainQueue;

TEST(ManualMainQueue, PostRunsOnlyWhenPumpedInOrderIncludingTasksQueuedMeanwhile)
{
    ManualMainQueue queue;
    std::vector<int> order;
    queue.post([&] {
        order.push_back(1);
        queue.post([&] { order.push_back(3); });
    });
    queue.post([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    // Task 1 queues task 3 partway through the pump, and task 3 still runs in that same pump, so
    // the count is 3.
    EXPECT_EQ(queue.pump(), 3);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(queue.runOne());
}

TEST(ManualMainQueue, RunSyncIsInlineOnMainThreadAndWaitsElsewhere)
{
    ManualMainQueue queue;
    bool inlineRan = false;
    queue.runSync([&] { inlineRan = true; });
    EXPECT_TRUE(inlineRan);

    std::atomic<bool> workerDone{false};
    std::thread::id ranOn;
    std::thread worker([&] {
        EXPECT_FALSE(queue.isMainThread());
        queue.runSync([&] { ranOn = std::this_thread::get_id(); });
        workerDone = true;
    });
    // Spin until the worker's runSync has queued its task; the worker must still be blocked at
    // that point.
    while (queue.pending() == 0)
        std::this_thread::yield();
    EXPECT_FALSE(workerDone.load());
    queue.pump();
    worker.join();
    EXPECT_TRUE(workerDone.load());
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(MainQueue, InstalledQueueServesTheProcess)
{
    auto queue = std::make_shared<ManualMainQueue>();
    auto previous = platform::setMainQueue(queue);
    int ran = 0;
    platform::mainQueue().post([&] { ++ran; });
    EXPECT_EQ(queue->pump(), 1);
    EXPECT_EQ(ran, 1);
    // Reinstall the queue that setMainQueue returned, so later tests do not post into this test's
    // local queue.
    platform::setMainQueue(previous);
}
