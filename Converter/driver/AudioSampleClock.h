#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/avutil.h>
}

namespace driver {

// The sample clock of one audio stream: where each decoded frame or copied packet starts, in
// samples of its rate. The clock runs on by each frame's length. A frame without a container
// time continues it from the frame before. A container time keeps to the clock while each of its
// steps matches the samples in between to within its own rounding (one tick, at least a sample),
// so a coarse or truncated time base may drift from the samples over the whole run without
// moving them; a step beyond that is a real jump, and the clock follows the container.
class AudioSampleClock {
public:
    // Where the stream's first packet lies (ts in tb): the start of a first frame that comes
    // without a time. Ignored once the clock runs.
    void start(AVRational tb, int64_t ts);

    // The start of a frame of `samples` samples at `rate` whose container time is ts in tb
    // (AV_NOPTS_VALUE: none); the clock moves past it.
    int64_t place(AVRational tb, int64_t ts, int rate, int samples);

private:
    int rate_ = 0;
    int64_t next_ = AV_NOPTS_VALUE; // the next frame's start, in samples
    AVRational originTb_{1, AV_TIME_BASE};
    int64_t origin_ = AV_NOPTS_VALUE;
    // The last frame that had a container time: that time in seconds and where the clock put it.
    double lastTime_ = 0;
    int64_t lastAt_ = AV_NOPTS_VALUE;
};

} // namespace driver
