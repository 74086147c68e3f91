/*
 * Keeps one audio stream's sample clock. start records where the first packet lies, and it counts
 * only before the clock runs. place then gives each frame its start in samples of its rate. It
 * either continues the clock, or jumps to the container time when that time strays from the
 * samples by more than one tick.
 */
#include "Converter/driver/AudioSampleClock.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cmath>

namespace driver {

void AudioSampleClock::start(AVRational tb, int64_t ts)
{
    // Only the first usable time before any frame is placed counts; later calls and missing times
    // are ignored.
    if (next_ != AV_NOPTS_VALUE || origin_ != AV_NOPTS_VALUE || ts == AV_NOPTS_VALUE)
        return;
    originTb_ = tb;
    origin_ = ts;
}

int64_t AudioSampleClock::place(AVRational tb, int64_t ts, int rate, int samples)
{
    const AVRational rateTb{1, rate};
    // A rate change rescales the clock and the last timed start into the new rate, for example
    // next_ 48000 at 48000 Hz becomes 44100 at 44100 Hz, so the drift still compares like units.
    if (rate_ && rate != rate_ && next_ != AV_NOPTS_VALUE) {
        next_ = av_rescale(next_, rate, rate_);
        if (lastAt_ != AV_NOPTS_VALUE)
            lastAt_ = av_rescale(lastAt_, rate, rate_);
    }
    rate_ = rate;
    int64_t at = next_;
    if (ts != AV_NOPTS_VALUE) {
        const double time = static_cast<double>(ts) * av_q2d(tb);
        // The samples that one unit of tb spans, at least 1; for example, tb 1/1000 at 48000 Hz
        // gives 48.
        const double tick = std::max(av_q2d(tb) * rate, 1.0);
        bool keeps = false;
        if (next_ != AV_NOPTS_VALUE) {
            // Its step from the last timed frame against the samples in between; without one,
            // its distance from the clock.
            const double drift = lastAt_ != AV_NOPTS_VALUE
                ? (time - lastTime_) * rate - static_cast<double>(next_ - lastAt_)
                : time * rate - static_cast<double>(next_);
            keeps = std::fabs(drift) <= tick + 1e-6;
        }
        if (!keeps)
            at = av_rescale_q(ts, tb, rateTb);
        lastTime_ = time;
        lastAt_ = at;
    } else if (at == AV_NOPTS_VALUE) {
        // With no time and no clock yet, the first frame starts at the stream's origin, or at 0.
        at = origin_ == AV_NOPTS_VALUE ? 0 : av_rescale_q(origin_, originTb_, rateTb);
    }
    next_ = at + samples;
    return at;
}

} // namespace driver
