#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cstdint>

namespace driver {

// The guard in front of every encoder (and after every decoder): a floating-point audio frame
// loses its NaN and infinite samples (a corrupt input can decode to them), which become silence,
// and finite samples beyond ±`limit` are limited to it (an encoder's own arithmetic overflows on
// huge ones: the MP3 encoder's psychoacoustic model aborts the process from about 1e7). Other
// formats are left as they are.
struct GuardedSamples {
    int error = 0;        // negative when the frame could not be made writable
    int64_t silenced = 0; // NaN or infinite
    int64_t limited = 0;  // finite beyond the limit
};
GuardedSamples guard_samples(AVFrame* frame, double limit);

// The largest magnitude the encoder is given: none for a float PCM encoder, which stores every
// value as it is; else far above full scale (1.0) and far below what any encoder cannot take.
double encoder_sample_limit(AVCodecID encoder);

} // namespace driver
