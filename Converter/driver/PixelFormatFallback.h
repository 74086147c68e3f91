#pragma once

#include "Converter/driver/DriverRunState.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <vector>

namespace driver {

// The pixel formats the encoder takes (empty: any), with the JPEG encoders' extra formats when
// its context allows non-standard ones.
std::vector<AVPixelFormat> encoder_pixel_formats(const AVCodecContext* enc, const AVCodec* codec);

// wanted when the encoder takes it (or takes any); else the encoder's format closest to it,
// with the warning that names both. AV_PIX_FMT_NONE stays none.
AVPixelFormat pixel_format_fallback(DriverRunState& state, const AVCodecContext* enc, const AVCodec* codec,
                                    AVPixelFormat wanted);

} // namespace driver
