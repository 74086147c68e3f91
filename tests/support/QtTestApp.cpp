#include "tests/support/QtTestApp.h"

#include <QApplication>

#include <cstdlib>

namespace vorn::test {

QApplication& qtApp()
{
    static int argc = 1;
    static char name[] = "vorn-test";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: at exit Qt's own statics may already be gone.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

void processEvents()
{
    qtApp();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace vorn::test
