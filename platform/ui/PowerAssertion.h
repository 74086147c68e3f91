#pragma once

#include <QString>

#include <cstdint>

namespace platform::ui {

enum class PowerAssertionKind {
    PreventDisplaySleep,  // the screen saver stays off (also keeps the system awake)
    PreventSystemSleep,   // the system stays awake; the display may sleep
};

// Takes a power assertion: the desktop's ScreenSaver.Inhibit for the display, logind's Inhibit
// for idle/sleep otherwise. Returns its id, or 0 when no bus answers (nothing is held then).
std::uint32_t createPowerAssertion(PowerAssertionKind kind, const QString& reason);
// Releases an assertion made above; false for 0 or an unknown id.
bool releasePowerAssertion(std::uint32_t id);

} // namespace platform::ui
