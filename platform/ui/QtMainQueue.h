#pragma once

#include "platform/foundation/MainQueue.h"

#include <QObject>

#include <memory>

namespace platform::ui {

// The main-thread queue served by the Qt event loop of the thread that creates it (the
// GUI thread). Modal dialogs run nested event loops, so they keep serving it.
class QtMainQueue : public MainQueue {
public:
    QtMainQueue();
    ~QtMainQueue() override;

    void post(Task task) override;
    void runSync(Task task) override;
    bool isMainThread() const override;

private:
    std::unique_ptr<QObject> receiver_;
};

// Installs a QtMainQueue for the process; call on the GUI thread after QApplication exists.
void installQtMainQueue();

} // namespace platform::ui
