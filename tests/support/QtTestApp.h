#pragma once

class QApplication;

namespace vorn::test {

// The process's QApplication, made on first use (tests run on the offscreen platform).
QApplication& qtApp();

// Runs the Qt event loop until no event is waiting.
void processEvents();

} // namespace vorn::test
