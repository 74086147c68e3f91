#pragma once

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdint>
#include <string>

// Texts of the timestamp-debugging lines; an unknown time prints "NOPTS".
namespace driver {

// The time in its own units.
std::string ts_text(int64_t t);
// The time in seconds ("%.6g") for time base tb.
std::string ts_time_text(int64_t t, AVRational tb);

} // namespace driver
