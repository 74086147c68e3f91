#pragma once

#include "Converter/driver/DriverRunState.h"

#include <cstdint>

namespace driver {

// The process's user CPU time in microseconds.
int64_t user_cpu_microseconds();

// With -benchmark_all in the metadata variant: logs "bench:" with the user CPU time since the
// last mark when a label is given, and moves the mark. Does nothing otherwise.
void benchmark_mark(DriverRunState& state, const char* fmt = nullptr, ...) __attribute__((format(printf, 2, 3)));

} // namespace driver
