/*
 * Turns ost's key-frame text into per-stream state and consults it frame by frame. Setup yields
 * one of three modes. It either compiles an expression and resets its variables, or builds a
 * sorted list of times in the encoder time base with a cursor at 0, or leaves "source" to be
 * checked per frame. take_forced_key_frame checks the list first, then the expression, then the
 * source key flag. The list cursor and the expression counters live on ost and change with each
 * call.
 */
#include "Converter/driver/ForcedKeyFrames.h"

extern "C" {
#include <libavutil/eval.h>
#include <libavutil/parseutils.h>
}

#include <algorithm>
#include <cmath>
#include <sstream>

namespace driver {

namespace {

// Indexes into ost.forced_kf_values in kNames order; av_expr_parse binds name i to values[i].
enum { N, N_FORCED, PREV_FORCED_N, PREV_FORCED_T, T };
const char* const kNames[] = {"n", "n_forced", "prev_forced_n", "prev_forced_t", "t", nullptr};

bool parseTime(DriverRunState& state, const std::string& text, int64_t& us)
{
    // Parses as a duration in microseconds, e.g. "1.5" gives 1500000.
    if (av_parse_time(&us, text.c_str(), 1) < 0) {
        state.log(AV_LOG_FATAL, "Invalid duration specification for force_key_frames: %s\n", text.c_str());
        return false;
    }
    return true;
}

} // namespace

int setup_forced_key_frames(DriverRunState& state, DriverOutputStream& ost, const AVFormatContext* oc)
{
    const std::string& text = ost.forced_kf_text;
    const AVRational tb = ost.encoder_context->time_base;
    if (text.empty() || text.rfind("source", 0) == 0)
        return 0;
    if (text.rfind("expr:", 0) == 0) {
        // Skips the five characters of "expr:".
        const int ret = av_expr_parse(&ost.forced_kf_expr, text.c_str() + 5, kNames, nullptr, nullptr, nullptr,
                                      nullptr, 0, nullptr);
        if (ret < 0) {
            state.log(AV_LOG_ERROR, "Invalid force_key_frames expression '%s'\n", text.c_str() + 5);
            return ret;
        }
        ost.forced_kf_values[N] = ost.forced_kf_values[N_FORCED] = 0;
        // The previous-forced values stay NaN until the expression forces a frame.
        ost.forced_kf_values[PREV_FORCED_N] = ost.forced_kf_values[PREV_FORCED_T] = NAN;
        return 0;
    }
    std::vector<int64_t> times;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        int64_t us = 0;
        if (item.rfind("chapters", 0) == 0) {
            // "chapters" alone adds offset 0; any text after it is parsed as an offset added to
            // every chapter start.
            if (item.size() > 8 && !parseTime(state, item.substr(8), us))
                return AVERROR(EINVAL);
            for (unsigned i = 0; i < oc->nb_chapters; i++) {
                const AVChapter* c = oc->chapters[i];
                // With tb 1/25 and an offset of 0.2 s, a chapter at 10 s gives 250 + 5 = 255.
                times.push_back(av_rescale_q(c->start, c->time_base, tb) + av_rescale_q(us, AV_TIME_BASE_Q, tb));
            }
        } else {
            if (!parseTime(state, item, us))
                return AVERROR(EINVAL);
            times.push_back(av_rescale_q(us, AV_TIME_BASE_Q, tb));
        }
    }
    // Sorting lets take_forced_key_frame walk the times with one forward cursor.
    std::sort(times.begin(), times.end());
    ost.forced_kf_times = std::move(times);
    ost.forced_kf_next = 0;
    return 0;
}

bool take_forced_key_frame(DriverRunState& state, DriverOutputStream& ost, const AVFrame* picture)
{
    const AVRational tb = ost.encoder_context->time_base;
    const double t = picture->pts == AV_NOPTS_VALUE ? NAN : static_cast<double>(picture->pts) * av_q2d(tb);
    bool forced = false;
    // The cursor advances at most one time per frame, even when pts has passed several times. A
    // frame without pts never uses up a time.
    if (static_cast<size_t>(ost.forced_kf_next) < ost.forced_kf_times.size()
        && picture->pts != AV_NOPTS_VALUE && ost.forced_kf_times[ost.forced_kf_next] <= picture->pts) {
        ost.forced_kf_next++;
        forced = true;
    } else if (ost.forced_kf_expr) {
        double* v = ost.forced_kf_values;
        v[T] = t;
        const double result = av_expr_eval(ost.forced_kf_expr, v, nullptr);
        // A nonzero or NaN result forces the frame; prev_forced_* and n_forced record it for later
        // evaluations.
        if (result != 0 || std::isnan(result)) {
            forced = true;
            v[PREV_FORCED_N] = v[N];
            v[PREV_FORCED_T] = t;
            v[N_FORCED] += 1;
        }
        // n counts every frame given to the expression, whether forced or not.
        v[N] += 1;
    } else if (ost.forced_kf_text.rfind("source", 0) == 0 && picture->key_frame) {
        forced = true;
    }
    if (forced)
        state.log(AV_LOG_DEBUG, "Forced keyframe at time %f\n", t);
    return forced;
}

} // namespace driver
