#pragma once

#include "Converter/driver/DriverRunState.h"

#include <cstdint>

namespace driver {

// One key from standard input without waiting: the byte, 0 at the end of the input, -1 when
// nothing is waiting or on error.
int key_poll();

// The keyboard check of the metadata program, once per loop turn: true ends the main loop
// (a signal arrived, or "q"). Keys are polled at most every 0.1 s; lastKeyTime keeps the time.
bool keyboard_check(DriverRunState& state, int64_t now, int64_t& lastKeyTime);

} // namespace driver
