#include "Converter/driver/TranscodeStages.h"

extern "C" {
#include <libavfilter/buffersrc.h>
}

#include <algorithm>

namespace driver {

namespace {

// Whether a drain still asks fg for frames: while its outputs are open; bounded, only until they
// reach where its inputs ended.
bool graphNeedsDrain(const DriverRunState& state, const DriverFilterGraph& fg, bool bounded)
{
    int64_t inputEnd = INT64_MIN;
    for (const auto& in : fg.inputs) {
        if (in->stream && in->stream->next_pts != AV_NOPTS_VALUE)
            inputEnd = std::max(inputEnd, in->stream->next_pts);
    }
    for (const auto& out : fg.outputs) {
        const DriverOutputStream* ost = out->stream;
        if (!ost || ost->done || ost->frames_accepted >= ost->frame_limit)
            continue;
        if (!bounded)
            return true;
        const DriverOutputFile& of = *state.output_files[ost->file_index];
        const int64_t position = av_rescale_q(ost->next_pts + ost->frame_sizer.queued(), ost->encoder_context->time_base,
                                              AVRational{1, AV_TIME_BASE})
            + (of.start_time == AV_NOPTS_VALUE ? 0 : of.start_time);
        if (inputEnd != INT64_MIN && position < inputEnd)
            return true;
    }
    return false;
}

// A resampler gives back less than it took, or nothing, of audio shorter than its filter. Audio
// shorter than this is followed by as much silence, which the graph's outputs cut off again.
constexpr AVRational kShortAudio{1, 50};

// Whether an audio output of fg is encoded at another rate than `rate`: the graph resamples.
bool resamples(const DriverFilterGraph& fg, int rate)
{
    return std::any_of(fg.outputs.begin(), fg.outputs.end(), [rate](const auto& out) {
        return out->stream && out->media_type == AVMEDIA_TYPE_AUDIO && out->stream->encoder_context
            && out->stream->encoder_context->sample_rate != rate;
    });
}

// Follows the audio of an input that gave a resampling graph less than kShortAudio with that
// much silence, and ends the graph's audio outputs where the input's audio ended. 0 or an error.
int padShortAudio(DriverFilterGraph& fg, DriverInputFilter& in)
{
    const DriverInputStream& ist = *in.stream;
    const int rate = ist.last_sample_rate;
    if (ist.decoder_context->codec_type != AVMEDIA_TYPE_AUDIO || in.samples <= 0 || rate <= 0
        || in.end == AV_NOPTS_VALUE || !resamples(fg, rate))
        return 0;
    const int64_t pad = av_rescale_q(1, kShortAudio, AVRational{1, rate});
    if (in.samples >= pad)
        return 0;
    AVFrame* silence = av_frame_alloc();
    if (!silence)
        return AVERROR(ENOMEM);
    silence->format = ist.last_sample_format;
    silence->sample_rate = rate;
    silence->nb_samples = static_cast<int>(pad);
    silence->pts = in.end;
    int ret = av_channel_layout_copy(&silence->ch_layout, &ist.last_channel_layout);
    if (ret >= 0)
        ret = av_frame_get_buffer(silence, 0);
    if (ret >= 0)
        ret = av_samples_set_silence(silence->extended_data, 0, silence->nb_samples, silence->ch_layout.nb_channels,
                                     static_cast<AVSampleFormat>(silence->format));
    if (ret >= 0)
        ret = av_buffersrc_add_frame(in.filter, silence);
    av_frame_free(&silence);
    if (ret < 0)
        return ret;
    const int64_t end = av_rescale_q(in.end, AVRational{1, rate}, AVRational{1, AV_TIME_BASE});
    for (const auto& out : fg.outputs) {
        if (out->stream && out->media_type == AVMEDIA_TYPE_AUDIO)
            out->stream->audio_end = std::max(out->stream->audio_end, end);
    }
    return 0;
}

} // namespace

int close_filter_input(DriverFilterGraph& fg, DriverInputFilter& in)
{
    if (!in.filter || in.ended)
        return 0;
    int ret = padShortAudio(fg, in);
    if (ret >= 0)
        ret = av_buffersrc_add_frame(in.filter, nullptr);
    in.ended = ret >= 0;
    return ret;
}

int drain_filtergraph(DriverRunState& state, DriverFilterGraph& fg, bool bounded)
{
    if (!fg.graph)
        return 0;
    for (const auto& in : fg.inputs) {
        if (close_filter_input(fg, *in) < 0) {
            state.log(AV_LOG_FATAL, "Error marking filters as finished\n");
            return -1;
        }
    }
    while (graphNeedsDrain(state, fg, bounded) && avfilter_graph_request_oldest(fg.graph) >= 0)
        reap_frames(state);
    return reap_frames(state);
}

} // namespace driver
