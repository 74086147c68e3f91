/*
 * Maps numeric window levels onto Qt's stays-on-top flag; reading back yields only the two named
 * levels.
 */
#include "platform/ui/WindowLevel.h"

#include <QWidget>

namespace platform::ui {

void setWindowLevel(QWidget* window, int level)
{
    const bool onTop = level > kNormalWindowLevel;
    // Returns when the flag already matches, which also avoids the hide and re-show below.
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    const bool wasVisible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (wasVisible)
        window->show(); // changing the flags hides a shown window
}

int windowLevel(const QWidget* window)
{
    return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) ? kFloatingWindowLevel
                                                                   : kNormalWindowLevel;
}

} // namespace platform::ui
