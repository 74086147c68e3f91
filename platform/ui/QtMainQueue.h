#pragma once

#include "platform/foundation/MainQueue.h"

#include <QObject>

#include <deque>
#include <memory>
#include <mutex>

namespace platform::ui {

// The main-thread queue served by the Qt event loop of the thread that creates it (the
// GUI thread). Modal dialogs run nested event loops, so they keep serving it.
//
// The tasks wait in a queue of our own behind a mutex; each post sends the receiver an empty
// event that runs the oldest one. A task thus reaches the main thread through a lock the race
// detector sees, and Qt's event queue carries no data of ours. A task still waiting when the
// queue goes is dropped unrun, and a runSync waiting for it returns.
class QtMainQueue : public MainQueue {
public:
    QtMainQueue();
    ~QtMainQueue() override;

    void post(Task task) override;
    void runSync(Task task) override;
    bool isMainThread() const override;

private:
    class Receiver;
    void runOldest();

    std::mutex mutex_;
    std::deque<Task> tasks_;  // guarded by mutex_; one sent event for each
    std::unique_ptr<QObject> receiver_;  // goes first, and with it the events not yet delivered
};

// Installs a QtMainQueue for the process; call on the GUI thread after QApplication exists.
void installQtMainQueue();

} // namespace platform::ui
