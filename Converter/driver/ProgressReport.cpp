/*
 * Reports conversion progress to the run's caller. A half-second gate thins the periodic calls;
 * then the furthest output end time and the first input's duration go out as whole seconds,
 * through meta_progress when it is set, else through progress together with the encode index.
 */
#include "Converter/driver/ProgressReport.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdlib>

namespace driver {

namespace {

// Microseconds between periodic reports: 500000 is half a second.
constexpr int64_t kReportInterval = 500000;

// Whole seconds of a microsecond count, clamped into 32 bits; an unknown value gives 0.
int64_t wholeSeconds(int64_t us)
{
    if (us == AV_NOPTS_VALUE)
        return 0;
    const int64_t s = us / 1000000;
    // Clamps the value: -2 s gives 0, anything beyond INT32_MAX seconds gives INT32_MAX, and
    // 3,600,500,000 µs gives 3600.
    return s < 0 ? 0 : (s > INT32_MAX ? INT32_MAX : s);
}

} // namespace

void report_progress(DriverRunState& state, bool isLast, int64_t now)
{
    if (state.opts.stats == 0 && !isLast && !state.progress_avio)
        return;
    if (!isLast) {
        if (state.last_report_time == -1) {
            state.last_report_time = now;
            return;
        }
        if (now - state.last_report_time < kReportInterval)
            return;
        state.last_report_time = now;
    }
    if (state.output_files.empty())
        return;

    int64_t pts = AV_NOPTS_VALUE;
    for (const auto& ost : state.output_streams) {
        if (!ost->stream)
            continue;
        const int64_t end = av_stream_get_end_pts(ost->stream);
        if (end == AV_NOPTS_VALUE)
            continue;
        // Rescaled to microseconds, so an end of 90000 in a 1/90000 time base becomes 1,000,000.
        // The largest value over all the streams wins.
        const int64_t us = av_rescale_q(end, ost->stream->time_base, AVRational{1, AV_TIME_BASE});
        if (pts == AV_NOPTS_VALUE || us > pts)
            pts = us;
    }
    if (!state.progress && !state.meta_progress)
        return;

    int32_t index = state.encode_index;
    int64_t duration = AV_NOPTS_VALUE;
    if (!state.input_files.empty() && state.input_files[0]->demuxer)
        duration = state.input_files[0]->demuxer->duration;
    int32_t durationSeconds = static_cast<int32_t>(wholeSeconds(duration));
    uint32_t position = static_cast<uint32_t>(wholeSeconds(pts == AV_NOPTS_VALUE ? 0 : std::llabs(pts)));
    if (state.meta_progress)
        state.meta_progress(&durationSeconds, &position);
    else
        state.progress(&index, &durationSeconds, &position);
}

} // namespace driver
