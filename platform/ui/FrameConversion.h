#pragma once

#include <QRect>

class QWidget;

namespace platform::ui {

// A window frame as the calling code stores it: origin at the bottom-left corner of the
// screen, y growing upwards. Qt places windows from the top-left corner, y growing downwards.
struct Frame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Frame&) const = default;
};

// Conversion against the screen area `screen` (Qt coordinates of the whole desktop).
QRect toQtRect(const Frame& frame, const QRect& screen);
Frame fromQtRect(const QRect& rect, const QRect& screen);

// The desktop area used for the conversion: the primary screen's geometry.
QRect desktopArea();

// The window's outer frame in bottom-left coordinates, and setting it (moves and resizes).
Frame windowFrame(const QWidget* window);
void setWindowFrame(QWidget* window, const Frame& frame);

} // namespace platform::ui
