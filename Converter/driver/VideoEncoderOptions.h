#pragma once

#include "Converter/driver/DriverOptions.h"
#include "Converter/driver/DriverRecords.h"
#include "Converter/driver/DriverRunState.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

namespace driver {

// Reads 64 comma-separated quantiser coefficients into matrix; false (logged) on a syntax error.
bool parse_matrix(DriverRunState& state, const std::string& text, uint16_t* matrix);

// The encoder settings of an encoded video stream: -bits_per_raw_sample, -intra, quantiser
// matrices, -rc_override, -psnr, -pass flags and statistics log, and the -force_key_frames text. False after a
// logged failure.
bool apply_video_encoder_options(DriverRunState& state, DriverOptionsContext& o, AVFormatContext* oc,
                                 DriverOutputStream& ost);

} // namespace driver
