/*
 * Checks QtMainQueue. post queues a task for the main thread's event loop. runSync runs inline on
 * the main thread, and from any other thread it blocks until the main loop has run the task. Tasks
 * from one thread run in the order they were posted.
 */
#include "platform/ui/QtMainQueue.h"
#include "tests/support/QtTestApp.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::ui::QtMainQueue;

TEST(QtMainQueue, PostRunsFromTheEventLoopAfterTheCurrentHandler)
{
    vorn::test::qtApp();
    QtMainQueue queue;
    std::vector<int> order;
    queue.post([&] { order.push_back(2); });
    order.push_back(1);
    // The posted task runs only when events are processed, after the 1 pushed by the caller.
    vorn::test::processEvents();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(QtMainQueue, RunSyncIsInlineOnTheMainThreadAndWaitsElsewhere)
{
    vorn::test::qtApp();
    QtMainQueue queue;
    bool inlineRan = false;
    queue.runSync([&] { inlineRan = true; });
    EXPECT_TRUE(inlineRan);
    EXPECT_TRUE(queue.isMainThread());

    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        EXPECT_FALSE(queue.isMainThread());
        // The worker blocks here until the main loop, started by exec below, runs the task.
        queue.runSync([&] { ranOnMain = QThread::currentThread() == QCoreApplication::instance()->thread(); });
        returned = true;
        // Posting exit from the worker ends exec with 0; the 5 s timer exits with 1 if the
        // hand-over never happens.
        queue.post([] { QCoreApplication::exit(0); });
    });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(returned);
}

// What a task carries, written on its thread, reaches the main thread whole, and what the main
// thread writes in a runSync reaches the caller: the race detector sees both hand-overs.
TEST(QtMainQueue, TasksCarryTheirDataBetweenTheThreadsInOrder)
{
    vorn::test::qtApp();
    QtMainQueue queue;
    std::vector<std::string> seen;  // the main thread's
    std::size_t seenBeforeSync = 0;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            std::string text = "task " + std::to_string(i);
            queue.post([&seen, text] { seen.push_back(text); });
        }
        // Queued after the three posts, the sync task sees all three already run.
        queue.runSync([&] { seenBeforeSync = seen.size(); });
        EXPECT_EQ(seenBeforeSync, 3u);
        queue.post([] { QCoreApplication::exit(0); });
    });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    worker.join();
    EXPECT_EQ(seen, (std::vector<std::string>{"task 0", "task 1", "task 2"}));
}

} // namespace
