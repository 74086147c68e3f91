#pragma once

class QWidget;

namespace platform::ui {

// Window levels as the calling code names them: 0 normal, 25 floats above other windows.
constexpr int kNormalWindowLevel = 0;
constexpr int kFloatingWindowLevel = 25;

// Any level above 0 keeps the window on top of the others.
void setWindowLevel(QWidget* window, int level);
int windowLevel(const QWidget* window);

} // namespace platform::ui
