#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>

namespace driver {

// Replaces every NaN or infinite sample of a floating-point audio frame by silence (a corrupt
// input can decode to them, and some encoders abort on them); other formats are left as they
// are. Returns the number of samples replaced, or a negative error when the frame cannot be
// made writable.
int64_t silence_non_finite_samples(AVFrame* frame);

} // namespace driver
