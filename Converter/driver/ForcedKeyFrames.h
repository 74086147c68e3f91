#pragma once

#include "Converter/driver/DriverRecords.h"
#include "Converter/driver/DriverRunState.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace driver {

// Reads ost's -force_key_frames text once the encoder time base is known: "expr:" and an
// expression, "source", or a list of times and "chapters[offset]" items. Negative (logged) for a
// bad expression or time.
int setup_forced_key_frames(DriverRunState& state, DriverOutputStream& ost, const AVFormatContext* oc);

// True when picture (in the encoder time base) is to be coded as a key frame.
bool take_forced_key_frame(DriverRunState& state, DriverOutputStream& ost, const AVFrame* picture);

} // namespace driver
