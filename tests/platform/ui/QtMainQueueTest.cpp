#include "platform/ui/QtMainQueue.h"
#include "tests/support/QtTestApp.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using platform::ui::QtMainQueue;

TEST(QtMainQueue, PostRunsFromTheEventLoopAfterTheCurrentHandler)
{
    vorn::test::qtApp();
    QtMainQueue queue;
    std::vector<int> order;
    queue.post([&] { order.push_back(2); });
    order.push_back(1);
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
        queue.runSync([&] { ranOnMain = QThread::currentThread() == QCoreApplication::instance()->thread(); });
        returned = true;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
                                  Qt::QueuedConnection);
    });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(returned);
}

} // namespace
