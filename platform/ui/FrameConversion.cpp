#include "platform/ui/FrameConversion.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace platform::ui {

QRect toQtRect(const Frame& frame, const QRect& screen)
{
    const int w = static_cast<int>(std::lround(frame.width));
    const int h = static_cast<int>(std::lround(frame.height));
    const int x = screen.left() + static_cast<int>(std::lround(frame.x));
    // Qt's bottom() is top + height - 1: the exclusive bottom edge is top + height.
    const int bottomEdge = screen.top() + screen.height();
    const int y = bottomEdge - static_cast<int>(std::lround(frame.y)) - h;
    return QRect(x, y, w, h);
}

Frame fromQtRect(const QRect& rect, const QRect& screen)
{
    const int bottomEdge = screen.top() + screen.height();
    return Frame{double(rect.left() - screen.left()), double(bottomEdge - (rect.top() + rect.height())),
                 double(rect.width()), double(rect.height())};
}

QRect desktopArea()
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->geometry();
    return QRect(0, 0, 1920, 1080);
}

Frame windowFrame(const QWidget* window)
{
    // Geometry (the client area) is what can be set back exactly; the decoration is the
    // window manager's and is not known before the window is shown.
    return fromQtRect(window->geometry(), desktopArea());
}

void setWindowFrame(QWidget* window, const Frame& frame)
{
    window->setGeometry(toQtRect(frame, desktopArea()));
}

} // namespace platform::ui
