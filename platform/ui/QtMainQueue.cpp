#include "platform/ui/QtMainQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <condition_variable>

namespace platform::ui {

namespace {

const QEvent::Type kRunTask = static_cast<QEvent::Type>(QEvent::registerEventType());

// What runSync waits for: the task ran and let go of what it held, or was dropped unrun.
struct Waited {
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
};

// Carried by the queued task; its end, whichever way the task goes, is the task's end.
class Finish {
public:
    explicit Finish(std::shared_ptr<Waited> waited) : waited_(std::move(waited)) {}
    Finish(const Finish&) = delete;
    Finish& operator=(const Finish&) = delete;
    ~Finish()
    {
        {
            const std::lock_guard lock(waited_->mutex);
            waited_->finished = true;
        }
        waited_->changed.notify_all();
    }

private:
    std::shared_ptr<Waited> waited_;
};

} // namespace

class QtMainQueue::Receiver : public QObject {
public:
    explicit Receiver(QtMainQueue& queue) : queue_(queue) {}

protected:
    void customEvent(QEvent*) override { queue_.runOldest(); }

private:
    QtMainQueue& queue_;
};

QtMainQueue::QtMainQueue() : receiver_(std::make_unique<Receiver>(*this)) {}

QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::post(Task task)
{
    {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    QCoreApplication::postEvent(receiver_.get(), new QEvent(kRunTask));
}

void QtMainQueue::runSync(Task task)
{
    if (isMainThread()) {
        task();
        return;
    }
    const auto waited = std::make_shared<Waited>();
    post([task = std::move(task), finish = std::make_shared<Finish>(waited)]() mutable {
        task();
        task = nullptr;  // what the task held goes before the caller goes on
    });
    std::unique_lock lock(waited->mutex);
    waited->changed.wait(lock, [&] { return waited->finished; });
}

bool QtMainQueue::isMainThread() const
{
    return QThread::currentThread() == receiver_->thread();
}

void QtMainQueue::runOldest()
{
    Task task;
    {
        const std::lock_guard lock(mutex_);
        if (tasks_.empty())
            return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    task();
}

void installQtMainQueue()
{
    setMainQueue(std::make_shared<QtMainQueue>());
}

} // namespace platform::ui
