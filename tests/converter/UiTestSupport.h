#pragma once

#include "platform/ui/DesktopServices.h"
#include "platform/ui/QtMainQueue.h"
#include "platform/ui/UiApplication.h"
#include "tests/support/QtTestApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorn::test {

// The Qt application with its main queue: work posted by other threads runs in the event loop.
inline void uiApp()
{
    qtApp();
    static const bool installed = [] {
        platform::ui::installQtMainQueue();
        return true;
    }();
    (void)installed;
}

// Serves the event loop until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    return done();
}

// Records what would be handed to the desktop.
struct RecordingDesktop : platform::ui::DesktopBackend {
    std::vector<std::string> revealed, opened, started;
    bool openUrl(const QUrl& url) override
    {
        opened.push_back(url.toString().toStdString());
        return true;
    }
    bool showItemInFileManager(const QUrl& file) override
    {
        revealed.push_back(file.toLocalFile().toStdString());
        return true;
    }
    bool moveToTrash(const QString&) override { return false; }
    bool startProgram(const QString& program, const QStringList&) override
    {
        started.push_back(program.toStdString());
        return true;
    }
};

// Installs a RecordingDesktop for its lifetime.
struct ScopedDesktop {
    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
    std::shared_ptr<platform::ui::DesktopBackend> previous = platform::ui::setDesktopBackend(desktop);
    ~ScopedDesktop() { platform::ui::setDesktopBackend(previous); }
    RecordingDesktop* operator->() const { return desktop.get(); }
};

} // namespace vorn::test
