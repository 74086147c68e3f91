#pragma once

#include "Converter/driver/DriverRecords.h"
#include "Converter/driver/DriverRunState.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace driver {

// Takes quality, picture type and error sums of an encoded video packet from its side data.
void read_quality_stats(DriverOutputStream& ost, const AVPacket* pkt);

// One -vstats line for a video packet of frameSize bytes just written (the file opened on first
// use).
void write_video_stats(DriverRunState& state, DriverOutputStream& ost, int frameSize);

} // namespace driver
