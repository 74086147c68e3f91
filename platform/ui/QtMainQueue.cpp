#include "platform/ui/QtMainQueue.h"

#include <QMetaObject>
#include <QThread>

namespace platform::ui {

QtMainQueue::QtMainQueue() : receiver_(std::make_unique<QObject>()) {}

QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::post(Task task)
{
    QMetaObject::invokeMethod(receiver_.get(), std::move(task), Qt::QueuedConnection);
}

void QtMainQueue::runSync(Task task)
{
    if (isMainThread()) {
        task();
        return;
    }
    QMetaObject::invokeMethod(receiver_.get(), std::move(task), Qt::BlockingQueuedConnection);
}

bool QtMainQueue::isMainThread() const
{
    return QThread::currentThread() == receiver_->thread();
}

void installQtMainQueue()
{
    setMainQueue(std::make_shared<QtMainQueue>());
}

} // namespace platform::ui
