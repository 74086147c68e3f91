/*
 * Handles one demuxed packet of an input stream, or a null packet at end of input. It first
 * updates the stream's dts and pts estimates in AV_TIME_BASE units. It then decodes subtitles, or
 * decodes audio or video, or advances the times of a stream that is only copied. Decoded frames
 * pass through followFormatChange, which rebuilds the stream's configured graphs on a change;
 * audio frames then get times from the sample clock and have their samples guarded. Frames are
 * then pushed to every filter input. Finally the packet is copied to each stream-copy output, and
 * the count of frames or subtitles decoded is returned, or a negative value on failure.
 */
#include "Converter/driver/TranscodeStages.h"

#include "Converter/driver/Benchmark.h"
#include "Converter/driver/DebugTs.h"
#include "Converter/driver/DriverStages.h"
#include "Converter/driver/ErrorText.h"
#include "Converter/driver/SampleGuard.h"
#include "Converter/driver/SetupHelpers.h"
#include "Converter/driver/Sub2Video.h"
#include "Converter/driver/SubtitleHold.h"

extern "C" {
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

#include <limits>

namespace driver {

namespace {

// An output takes from ist only while ist is its source, it is not done, and ist has reached the
// output file's start time. An attached picture passes whatever its time.
bool outputCheck(const DriverRunState& state, const DriverInputStream& ist, int istIndex, const DriverOutputStream& ost)
{
    const DriverOutputFile& of = *state.output_files[ost.file_index];
    if (ost.source_index != istIndex || ost.done)
        return false;
    return of.start_time == AV_NOPTS_VALUE || ist.pts >= of.start_time || is_attached_picture(ist);
}

int pushToFilters(DriverRunState& state, DriverInputStream& ist, AVFrame* frame)
{
    // Every input but the last keeps its reference (KEEP_REF) or gets a clone, so each one sees
    // the same data; only the last takes the frame itself.
    for (size_t i = 0; i < ist.filters.size(); i++) {
        AVFilterContext* src = ist.filters[i]->filter;
        if (!src)
            continue;
        const bool last = i + 1 == ist.filters.size();
        if (ist.decoder_context->codec_type == AVMEDIA_TYPE_AUDIO) {
            // These counters track how much audio each input has had and where it ends. For
            // example, pts 48000 with 1024 samples gives end 49024, in samples, since
            // timeAudioFrame has set the frame's time base to 1/rate.
            ist.filters[i]->samples += frame->nb_samples;
            ist.filters[i]->end = frame->pts + frame->nb_samples;
        }
        if (ist.filters[i]->graph->direct) {
            // The encoder's side changes its frame (time, guarded samples): a later graph gets its own.
            AVFrame* own = last ? frame : av_frame_clone(frame);
            if (!own)
                return AVERROR(ENOMEM);
            encode_unfiltered_audio(state, *ist.filters[i]->graph->outputs[0]->stream, own);
            if (!last)
                av_frame_free(&own);
            continue;
        }
        const int flags = AV_BUFFERSRC_FLAG_PUSH | (last ? 0 : AV_BUFFERSRC_FLAG_KEEP_REF);
        const int ret = av_buffersrc_add_frame_flags(src, frame, flags);
        // EOF from a source that is already closed is not an error; that graph takes no more
        // input.
        if (ret < 0 && ret != AVERROR_EOF) {
            state.log(AV_LOG_FATAL, "Failed to inject frame into filter network: %s\n", error_text(ret).c_str());
            return ret;
        }
    }
    return 0;
}

// Rebuilds the graphs fed by ist when a decoded frame's format differs from the last one.
int followFormatChange(DriverRunState& state, DriverInputStream& ist, AVFrame* frame)
{
    AVCodecContext* dec = ist.decoder_context;
    bool changed = false;
    if (dec->codec_type == AVMEDIA_TYPE_AUDIO) {
        // A layout of unspecified order is replaced by the decoder's guessed layout, so the
        // comparison with the last layout is between known layouts.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            if (!guess_channel_layout(state, ist)) {
                state.log(AV_LOG_FATAL, "Unable to find default channel layout for Input Stream #%d.%d\n",
                          ist.file_index, ist.stream->index);
                return -1;
            }
            av_channel_layout_uninit(&frame->ch_layout);
            av_channel_layout_copy(&frame->ch_layout, &dec->ch_layout);
        }
        changed = frame->format != ist.last_sample_format || frame->sample_rate != ist.last_sample_rate
            || av_channel_layout_compare(&frame->ch_layout, &ist.last_channel_layout) != 0;
        if (changed) {
            char from[64] = "", to[64] = "";
            av_channel_layout_describe(&ist.last_channel_layout, from, sizeof from);
            av_channel_layout_describe(&frame->ch_layout, to, sizeof to);
            const char* oldFmt = av_get_sample_fmt_name(static_cast<AVSampleFormat>(ist.last_sample_format));
            const char* newFmt = av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
            state.log(AV_LOG_INFO,
                      "Input stream #%d:%d frame changed from rate:%d fmt:%s ch:%d chl:%s to rate:%d fmt:%s ch:%d "
                      "chl:%s\n",
                      ist.file_index, ist.stream->index, ist.last_sample_rate, oldFmt ? oldFmt : "?",
                      ist.last_channel_layout.nb_channels, from, frame->sample_rate, newFmt ? newFmt : "?",
                      frame->ch_layout.nb_channels, to);
            // The new format becomes the reference for the next frame's comparison, so the graphs
            // are rebuilt only once per change.
            ist.last_sample_format = frame->format;
            ist.last_sample_rate = frame->sample_rate;
            av_channel_layout_uninit(&ist.last_channel_layout);
            av_channel_layout_copy(&ist.last_channel_layout, &frame->ch_layout);
        }
    } else if (dec->codec_type == AVMEDIA_TYPE_VIDEO) {
        changed = frame->width != ist.last_width || frame->height != ist.last_height
            || frame->format != ist.last_pixel_format;
        if (changed) {
            const char* oldFmt = av_get_pix_fmt_name(static_cast<AVPixelFormat>(ist.last_pixel_format));
            const char* newFmt = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format));
            state.log(AV_LOG_INFO, "Input stream #%d:%d frame changed from size:%dx%d fmt:%s to size:%dx%d fmt:%s\n",
                      ist.file_index, ist.stream->index, ist.last_width, ist.last_height, oldFmt ? oldFmt : "?",
                      frame->width, frame->height, newFmt ? newFmt : "?");
            ist.last_width = frame->width;
            ist.last_height = frame->height;
            ist.last_pixel_format = frame->format;
            // A video change rebuilds the graphs only when reinit_filters is set; otherwise it is
            // only logged.
            changed = ist.reinit_filters != 0;
        }
    }
    if (!changed)
        return 0;
    // What the old graph holds is encoded before the new one takes over.
    for (DriverInputFilter* f : ist.filters) {
        if (!f->graph->configured)
            continue;
        // Each configured graph is drained into its encoders and then configured again for the new
        // format; any failure ends the packet with -1.
        if (drain_filtergraph(state, *f->graph, true) < 0 || configure_filtergraph(state, *f->graph) < 0) {
            state.log(AV_LOG_FATAL, "Error reinitializing filters!\n");
            return -1;
        }
    }
    return 0;
}

// Gives a decoded audio frame its time in 1/sample rate from the stream's sample clock, and the
// stream's times follow it. Frames after the first of a packet, and frames that a decoder gives
// a packet late, come without a time: they start where the frame before ended.
void timeAudioFrame(DriverInputStream& ist, AVFrame* frame)
{
    const AVRational us{1, AV_TIME_BASE};
    const AVRational rateTb{1, frame->sample_rate};
    // place keeps the clock when the frame's pts (in the stream's time base) fits it, and jumps to
    // that pts otherwise. A frame without a pts continues from the frame before.
    frame->pts = ist.sample_clock.place(ist.stream->time_base, frame->pts, frame->sample_rate, frame->nb_samples);
    frame->time_base = rateTb;
    ist.samples_decoded += frame->nb_samples;
    // For example, pts 48000 at 48000 Hz gives 1000000 µs, and with 1024 samples next_pts is
    // 1021333.
    ist.dts = ist.pts = av_rescale_q(frame->pts, rateTb, us);
    ist.next_dts = ist.next_pts = av_rescale_q(frame->pts + frame->nb_samples, rateTb, us);
}

} // namespace

int decode_packet(DriverRunState& state, DriverInputStream& ist, int istIndex, const AVPacket* pkt)
{
    const AVRational us{1, AV_TIME_BASE};
    // Seeded once: a stream that is only copied starts at its first packet's pts when it has one,
    // and a decoded stream starts at 0.
    if (!ist.first_ts_seen) {
        ist.dts = 0;
        ist.pts = 0;
        if (pkt && pkt->pts != AV_NOPTS_VALUE && !ist.decode_for)
            ist.dts = ist.pts = av_rescale_q(pkt->pts, ist.stream->time_base, us);
        ist.first_ts_seen = 1;
    }
    if (ist.next_dts == AV_NOPTS_VALUE)
        ist.next_dts = ist.dts;
    if (ist.next_pts == AV_NOPTS_VALUE)
        ist.next_pts = ist.pts;
    // Every packet offers the sample clock an origin, dts before pts; start keeps only the first
    // usable one.
    if (pkt)
        ist.sample_clock.start(ist.stream->time_base, pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts);
    // A packet's dts resets dts, and pts follows it for every stream except decoded video, whose
    // pts comes from its frames.
    if (pkt && pkt->dts != AV_NOPTS_VALUE) {
        ist.dts = ist.next_dts = av_rescale_q(pkt->dts, ist.stream->time_base, us);
        if (ist.decoder_context->codec_type != AVMEDIA_TYPE_VIDEO || !ist.decode_for)
            ist.pts = ist.next_pts = ist.dts;
    }

    int got = 0;
    if (ist.decode_for && ist.decoder_context->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        // The subtitle decoder gets its own copy of the packet, and at end of input an empty
        // packet that flushes it.
        AVPacket* input = pkt ? av_packet_clone(pkt) : av_packet_alloc();
        if (!input)
            return AVERROR(ENOMEM);
        AVSubtitle sub{};
        int gotSub = 0;
        const int ret = avcodec_decode_subtitle2(ist.decoder_context, &sub, &gotSub, input);
        av_packet_free(&input);
        // A call that neither fails nor gives a subtitle leaves both counters alone.
        if (ret < 0 || gotSub)
            (ret < 0 ? state.decode_errors : state.decoded_frames)++;
        if (ret < 0) {
            state.log(AV_LOG_ERROR, "Error while decoding stream #%d:%d: %s\n", ist.file_index, ist.stream->index,
                      error_text(ret).c_str());
            if (state.opts.xerror)
                return -1;
        }
        // Draws the subtitle for sub2video, encodes it to each subtitle output fed by this input
        // when it has rectangles, and frees it.
        auto sendOn = [&] {
            sub2video_canvas_update(state, ist, &sub);
            for (auto& ost : state.output_streams) {
                if (sub.num_rects && ost->encodes && ost->encoder && ost->encoder->type == AVMEDIA_TYPE_SUBTITLE
                    && outputCheck(state, ist, istIndex, *ost))
                    encode_subtitle(state, *ost, sub);
            }
            avsubtitle_free(&sub);
        };
        if (ret >= 0 && gotSub) {
            got = 1;
            ist.frames_decoded++;
            if (sub.pts == AV_NOPTS_VALUE)
                sub.pts = ist.pts;
            // With fix_sub_duration the subtitle goes through hold_subtitle and is sent only when
            // that returns true.
            if (!ist.fix_sub_duration || hold_subtitle(ist, sub))
                sendOn();
        } else if (!pkt && ist.fix_sub_duration && release_held_subtitle(ist, sub)) {
            sendOn(); // the last one keeps its own duration
        }
        // At end of input with nothing decoded, sub2video is flushed and every filter input of
        // this stream is closed.
        if (!pkt && !got) {
            sub2video_flush(state, ist);
            for (DriverInputFilter* f : ist.filters) {
                if (close_filter_input(*f->graph, *f) < 0) {
                    state.log(AV_LOG_FATAL, "Error marking filters as finished\n");
                    return -1;
                }
            }
        }
    } else if (ist.decode_for) {
        AVCodecContext* dec = ist.decoder_context;
        const bool benchmarked = dec->codec_type == AVMEDIA_TYPE_AUDIO || dec->codec_type == AVMEDIA_TYPE_VIDEO;
        if (benchmarked)
            benchmark_mark(state);
        // A null packet starts draining the decoder; EOF from a decoder that is already drained is
        // ignored.
        int ret = avcodec_send_packet(dec, pkt);
        if (ret < 0 && ret != AVERROR_EOF) {
            state.decode_errors++;
            state.log(AV_LOG_ERROR, "Error while decoding stream #%d:%d: %s\n", ist.file_index, ist.stream->index,
                      error_text(ret).c_str());
            if (state.opts.xerror)
                return -1;
        }
        // One frame is allocated on first use and reused for every receive; each frame is
        // unreferenced after use.
        if (!ist.decode_frame && !(ist.decode_frame = av_frame_alloc()))
            return AVERROR(ENOMEM);
        // The loop takes every frame the decoder has ready and ends on EAGAIN (it needs input),
        // EOF (drained) or an error.
        while ((ret = avcodec_receive_frame(dec, ist.decode_frame)) >= 0) {
            AVFrame* frame = ist.decode_frame;
            // A frame without a valid rate cannot be timed, so it is dropped and counted as an
            // error.
            if (dec->codec_type == AVMEDIA_TYPE_AUDIO && frame->sample_rate <= 0) {
                av_log(dec, AV_LOG_ERROR, "Sample rate %d invalid\n", frame->sample_rate);
                state.decode_errors++;
                av_frame_unref(frame);
                if (state.opts.xerror)
                    return -1;
                continue;
            }
            state.decoded_frames++;
            got++;
            ist.frames_decoded++;
            // A format change is handled first, so the rebuilt graphs receive this frame.
            if (followFormatChange(state, ist, frame) < 0)
                return -1;
            if (dec->codec_type == AVMEDIA_TYPE_AUDIO) {
                timeAudioFrame(ist, frame);
                // Before any filter: a format or rate conversion would turn them into full-scale
                // samples that no later check can tell apart.
                const GuardedSamples guarded = guard_samples(frame, std::numeric_limits<double>::max());
                if (guarded.error < 0) {
                    state.log(AV_LOG_ERROR, "Could not check the samples of input stream #%d:%d: %s\n", ist.file_index,
                              ist.stream->index, error_text(guarded.error).c_str());
                    av_frame_unref(frame);
                    return guarded.error;
                }
                // The stream keeps a running count of the samples the guard reports as silenced.
                ist.non_finite_samples += guarded.silenced;
            } else {
                // Video uses best_effort_timestamp as its pts when it is known, and the stream's
                // times move to it.
                if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
                    frame->pts = frame->best_effort_timestamp;
                    ist.pts = ist.next_pts = av_rescale_q(frame->pts, ist.stream->time_base, us);
                }
                if (state.opts.debug_ts) {
                    const AVRational tb = ist.stream->time_base;
                    state.log(AV_LOG_INFO,
                              "decoder -> ist_index:%d type:video frame_pts:%s frame_pts_time:%s best_effort_ts:%lld "
                              "best_effort_ts_time:%s keyframe:%d frame_type:%d time_base:%d/%d\n",
                              istIndex, ts_text(frame->pts).c_str(), ts_time_text(frame->pts, tb).c_str(),
                              static_cast<long long>(frame->best_effort_timestamp),
                              ts_time_text(frame->best_effort_timestamp, tb).c_str(), frame->key_frame,
                              frame->pict_type, tb.num, tb.den);
                }
            }
            ret = pushToFilters(state, ist, frame);
            // The frame is unreferenced whether or not the push failed, ready for the next
            // receive.
            av_frame_unref(frame);
            if (ret < 0)
                return ret;
        }
        if (benchmarked)
            benchmark_mark(state, dec->codec_type == AVMEDIA_TYPE_AUDIO ? "decode_audio %d.%d" : "decode_video %d.%d",
                           ist.file_index, ist.stream->index);
        // An end of the loop other than EAGAIN or EOF is a decoding error, and it is fatal only
        // under xerror.
        if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
            state.decode_errors++;
            state.log(AV_LOG_ERROR, "Error while decoding stream #%d:%d: %s\n", ist.file_index, ist.stream->index,
                      error_text(ret).c_str());
            if (state.opts.xerror)
                return -1;
        }
        // At end of input the decoder has been drained above, so the stream's filter inputs can be
        // closed.
        if (!pkt) {
            for (DriverInputFilter* f : ist.filters) {
                if (close_filter_input(*f->graph, *f) < 0) {
                    state.log(AV_LOG_FATAL, "Error marking filters as finished\n");
                    return -1;
                }
            }
        }
    } else {
        // For a stream that is only copied, times advance by one codec frame for audio and by the
        // packet's duration otherwise. For example, 1152 samples at 44100 Hz gives 26122 µs.
        ist.dts = ist.next_dts;
        const AVCodecParameters* par = ist.stream->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate)
            ist.next_dts += static_cast<int64_t>(AV_TIME_BASE) * par->frame_size / par->sample_rate;
        else if (pkt && pkt->duration)
            ist.next_dts += av_rescale_q(pkt->duration, ist.stream->time_base, us);
        ist.pts = ist.dts;
        ist.next_pts = ist.next_dts;
    }

    // Copy outputs receive the packet after the times are updated, and only while outputCheck
    // passes.
    if (pkt) {
        for (auto& ost : state.output_streams) {
            if (ost->stream_copy && outputCheck(state, ist, istIndex, *ost))
                copy_packet(state, ist, *ost, pkt);
        }
    }
    // The number of frames, or the one subtitle, decoded from this packet.
    return got;
}

} // namespace driver
