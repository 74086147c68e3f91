#pragma once

#include "Converter/driver/DriverRunState.h"

#include <cstdint>

namespace driver {

// Tells the run's caller how far the conversion has come. Periodic reports (isLast false) pass
// a half-second gate and the first one of a run only arms it; the final report always goes.
// now: monotonic microseconds of the loop turn (periodic) or of the call (final).
void report_progress(DriverRunState& state, bool isLast, int64_t now);

} // namespace driver
