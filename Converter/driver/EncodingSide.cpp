/*
 * Takes frames from the filter graphs' sinks, encodes them and writes the packets to the output
 * muxers; copied packets and subtitles reach the same muxers by their own paths. reap_frames sends
 * each frame either to audio regrouping (queueAudio, then encodeAudio) or to frame-rate conversion
 * (encodeVideo, then encodeOnePicture). Both end in encodeFrame, then muxPacket, the stream's
 * bitstream filter chain if it has one, and writePacket, which repairs timestamps before the
 * interleaved write. Each DriverOutputStream carries the running state these steps share:
 * next_pts, the counters, the held previous frame and the done bits; close_output_stream may
 * shorten the whole file's recording_time. finish_encoding runs last and drains the sizers, the
 * repeats, the encoders and then the bitstream filters, in that order.
 */
#include "Converter/driver/TranscodeStages.h"

#include "Converter/driver/Benchmark.h"
#include "Converter/driver/DebugTs.h"
#include "Converter/driver/ErrorText.h"
#include "Converter/driver/ForcedKeyFrames.h"
#include "Converter/driver/SampleGuard.h"
#include "Converter/driver/VideoStats.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

namespace driver {

namespace {

// True while the stream's encoded length is under the file's recording time. It measures next_pts
// - first_frame_pts in the encoder's time base against recording_time in microseconds. Once the
// limit is reached, it closes the stream and returns false.
bool withinRecordingTime(DriverRunState& state, DriverOutputStream& ost)
{
    const DriverOutputFile& of = *state.output_files[ost.file_index];
    // INT64_MAX in recording_time means no limit, so the comparison is skipped.
    if (of.recording_time != INT64_MAX
        && av_compare_ts(ost.next_pts - ost.first_frame_pts, ost.encoder_context->time_base, of.recording_time,
                         AVRational{1, AV_TIME_BASE})
            >= 0) {
        // With -shortest this also lowers the file's recording time, so the stream's siblings stop
        // at the same point.
        close_output_stream(state, ost);
        return false;
    }
    return true;
}

// Timestamp repair and the interleaved write of one packet.
void writePacket(DriverRunState& state, AVPacket* pkt, DriverOutputStream& ost)
{
    AVFormatContext* oc = state.output_files[ost.file_index]->muxer;
    const AVMediaType type = ost.stream->codecpar->codec_type;
    // Formats that store no timestamps get the packet unchanged apart from the bookkeeping below.
    if (!(oc->oformat->flags & AVFMT_NOTIMESTAMPS)) {
        if (pkt->dts != AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE && pkt->dts > pkt->pts) {
            av_log(oc, AV_LOG_WARNING, "Invalid DTS: %lld PTS: %lld in output stream %d:%d, replacing by guess\n",
                   static_cast<long long>(pkt->dts), static_cast<long long>(pkt->pts), ost.file_index, ost.index);
            const int64_t last = ost.last_written_dts + 1;
            // Sets both times to the median of pts, dts and last dts + 1 (sum minus min minus
            // max). Example: pts 5, dts 8, last written 6 gives 5+8+7-5-8 = 7.
            pkt->pts = pkt->dts = pkt->pts + pkt->dts + last - FFMIN3(pkt->pts, pkt->dts, last)
                - FFMAX3(pkt->pts, pkt->dts, last);
        }
        if ((type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO) && pkt->dts != AV_NOPTS_VALUE
            && ost.last_written_dts != AV_NOPTS_VALUE) {
            // Strict formats need dts to grow by at least one tick; AVFMT_TS_NONSTRICT formats
            // accept an equal dts. Example: last 100, strict, so max is 101 and a dts of 99
            // becomes 101.
            const int64_t max = ost.last_written_dts + !(oc->oformat->flags & AVFMT_TS_NONSTRICT);
            if (pkt->dts < max) {
                // A small audio step back (two ticks or less) is logged only at debug level; any
                // video step back is a warning.
                const int level = max - pkt->dts > 2 || type == AVMEDIA_TYPE_VIDEO ? AV_LOG_WARNING : AV_LOG_DEBUG;
                // With -xerror the packet is dropped and the run is marked failed, instead of the
                // timestamp being clamped.
                if (state.opts.xerror) {
                    state.log(AV_LOG_FATAL,
                              "Non-monotonous DTS in output stream %d:%d; previous: %lld, current: %lld; aborting.\n",
                              ost.file_index, ost.index, static_cast<long long>(ost.last_written_dts),
                              static_cast<long long>(pkt->dts));
                    state.outcome.fail(RunOutcome::Timestamps);
                    av_packet_unref(pkt);
                    return;
                }
                state.log(level,
                          "Non-monotonous DTS in output stream %d:%d; previous: %lld, current: %lld; changing to "
                          "%lld. This may result in incorrect timestamps in the output file.\n",
                          ost.file_index, ost.index, static_cast<long long>(ost.last_written_dts),
                          static_cast<long long>(pkt->dts), static_cast<long long>(max));
                // pts is raised only when it was not already below dts, so pts >= dts holds after
                // the clamp.
                if (pkt->pts >= pkt->dts)
                    pkt->pts = FFMAX(pkt->pts, max);
                pkt->dts = max;
            }
        }
    }
    // The stored dts is the repaired one, so the next packet is checked against what the muxer
    // actually got.
    ost.last_written_dts = pkt->dts;
    ost.bytes_written += pkt->size;
    ost.packets_written++;
    pkt->stream_index = ost.index;
    if (state.opts.debug_ts) {
        const char* typeName = av_get_media_type_string(type);
        state.log(AV_LOG_INFO, "muxer <- type:%s pkt_pts:%s pkt_pts_time:%s pkt_dts:%s pkt_dts_time:%s size:%d\n",
                  typeName ? typeName : "unknown", ts_text(pkt->pts).c_str(),
                  ts_time_text(pkt->pts, ost.stream->time_base).c_str(), ts_text(pkt->dts).c_str(),
                  ts_time_text(pkt->dts, ost.stream->time_base).c_str(), pkt->size);
    }
    // A failed write marks every output stream with done bit 1, and this stream with both bits, so
    // encodeFrame discards its further output.
    if (av_interleaved_write_frame(oc, pkt) < 0) {
        state.outcome.fail(RunOutcome::PacketWrite);
        for (auto& other : state.output_streams)
            other->done |= 1;
        ost.done = 3;
    }
    // The packet's data is always released here, also after a write; callers keep only the empty
    // packet shell.
    av_packet_unref(pkt);
}

// Passes pkt (owned; none at the end of the stream, which flushes what the filters hold) through
// the stream's bitstream filters in chain order and writes what comes out.
void runBitstreamFilters(DriverRunState& state, DriverOutputStream& ost, AVPacket* pkt)
{
    // Packets waiting for the next filter. A null entry stands for end of stream and is sent as a
    // flush.
    std::vector<AVPacket*> pending{pkt};
    for (AVBSFContext* bsf : ost.bsf_chain) {
        std::vector<AVPacket*> next;
        for (AVPacket* p : pending) {
            const bool end = !p;
            // A copy is kept so the packet can bypass a filter that fails. Under -xerror no copy
            // is made and such a packet is lost.
            AVPacket* unfiltered = end || state.opts.xerror ? nullptr : av_packet_clone(p);
            // The filter takes over the packet's data, so only the shell is freed next.
            int ret = av_bsf_send_packet(bsf, p);
            av_packet_free(&p);
            while (ret >= 0) {
                AVPacket* out = av_packet_alloc();
                ret = out ? av_bsf_receive_packet(bsf, out) : AVERROR(ENOMEM);
                if (ret < 0) {
                    av_packet_free(&out);
                    break;
                }
                next.push_back(out);
            }
            // EAGAIN and EOF only end the draining. Any other error passes the kept copy on to the
            // next filter unchanged.
            if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
                state.log(AV_LOG_ERROR, "Failed to open bitstream filter %s for stream %d with codec %s",
                          bsf->filter->name, ost.index, ost.encoder ? ost.encoder->name : "copy");
                if (unfiltered)
                    next.push_back(unfiltered);
                unfiltered = nullptr;
            }
            // Frees the copy when the filter worked. When it failed, the copy was handed on and
            // set to null just above, so it is not freed.
            av_packet_free(&unfiltered);
            if (end)
                next.push_back(nullptr); // the next filter is flushed in turn
        }
        pending = std::move(next);
    }
    // Null entries are the flush markers that have passed the last filter; they are not written.
    for (AVPacket* p : pending) {
        if (!p)
            continue;
        writePacket(state, p, ost);
        av_packet_free(&p);
    }
}

// Applies the frame limit and the timestamp-dropping sync modes, then writes pkt directly or
// through the bitstream filters. pkt's data is consumed on every path.
void muxPacket(DriverRunState& state, AVPacket* pkt, DriverOutputStream& ost)
{
    const AVMediaType type = ost.stream->codecpar->codec_type;
    // vsync 0xff and a negative async send packets to the muxer without times.
    if ((type == AVMEDIA_TYPE_VIDEO && state.opts.vsync == 0xff) || (type == AVMEDIA_TYPE_AUDIO && state.opts.async < 0))
        pkt->pts = pkt->dts = AV_NOPTS_VALUE;
    // Packets from encoded video are counted against frame_limit in encodeOnePicture and limited
    // in encodeVideo. Every other packet is counted and limited here.
    if (type != AVMEDIA_TYPE_VIDEO || !ost.encodes) {
        if (ost.frames_accepted >= ost.frame_limit) {
            av_packet_unref(pkt);
            return;
        }
        ost.frames_accepted++;
    }
    if (ost.bsf_chain.empty()) {
        writePacket(state, pkt, ost);
        return;
    }
    // runBitstreamFilters frees the packets it handles, so the data moves into a fresh packet and
    // the caller's pkt stays a valid, empty shell.
    AVPacket* owned = av_packet_alloc();
    if (!owned) {
        av_packet_unref(pkt);
        return;
    }
    av_packet_move_ref(owned, pkt);
    runBitstreamFilters(state, ost, owned);
}

// Only under -debug_ts. The frame's pts is shown in the encoder's time base.
void logEncoderInput(DriverRunState& state, const DriverOutputStream& ost, const AVFrame* frame)
{
    if (!state.opts.debug_ts)
        return;
    const AVCodecContext* enc = ost.encoder_context;
    state.log(AV_LOG_INFO, "encoder <- type:%s frame_pts:%s frame_pts_time:%s time_base:%d/%d\n",
              enc->codec_type == AVMEDIA_TYPE_AUDIO ? "audio" : "video", ts_text(frame->pts).c_str(),
              ts_time_text(frame->pts, enc->time_base).c_str(), enc->time_base.num, enc->time_base.den);
}

void logEncoderOutput(DriverRunState& state, const AVPacket* pkt, bool audio, AVRational tb)
{
    if (state.opts.debug_ts)
        state.log(AV_LOG_INFO, "encoder -> type:%s pkt_pts:%s pkt_pts_time:%s pkt_dts:%s pkt_dts_time:%s\n",
                  audio ? "audio" : "video", ts_text(pkt->pts).c_str(), ts_time_text(pkt->pts, tb).c_str(),
                  ts_text(pkt->dts).c_str(), ts_time_text(pkt->dts, tb).c_str());
}

// Sends frame (none to flush) to the encoder and writes every packet it gives.
int encodeFrame(DriverRunState& state, DriverOutputStream& ost, AVFrame* frame)
{
    AVCodecContext* enc = ost.encoder_context;
    const bool audio = enc->codec_type == AVMEDIA_TYPE_AUDIO;
    // The benchmark label names a flush when the frame is null, and an encode otherwise.
    auto mark = [&] {
        if (!frame)
            benchmark_mark(state, "flush %s %d.%d", audio ? "Audio" : "Video", ost.file_index, ost.index);
        else
            benchmark_mark(state, audio ? "encode_audio %d.%d" : "encode_video %d.%d", ost.file_index, ost.index);
    };
    benchmark_mark(state);
    int ret = avcodec_send_frame(enc, frame);
    // AVERROR_EOF from sending means the encoder is already flushed. The packets it still holds
    // are drained below.
    if (ret < 0 && ret != AVERROR_EOF) {
        if (!audio)
            mark();
        return ret;
    }
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return AVERROR(ENOMEM);
    // Drains every packet the encoder has ready; the loop stops on EAGAIN (needs more input), on
    // EOF or on an error.
    while ((ret = avcodec_receive_packet(enc, pkt)) >= 0) {
        // Video packets are logged in both time bases, audio only after rescaling.
        if (!audio)
            logEncoderOutput(state, pkt, audio, enc->time_base);
        av_packet_rescale_ts(pkt, enc->time_base, ost.stream->time_base);
        logEncoderOutput(state, pkt, audio, ost.stream->time_base);
        // Done bit 2 keeps the encoder drained but throws its packets away.
        if (ost.done & 2) {
            av_packet_unref(pkt);
            continue;
        }
        // The size is read before muxPacket, which consumes the packet's data.
        const int size = pkt->size;
        if (!audio)
            read_quality_stats(ost, pkt);
        muxPacket(state, pkt, ost);
        if (!audio && !state.opts.vstats_filename.empty() && size)
            write_video_stats(state, ost, size);
        if (ost.pass_log_file && enc->stats_out)
            fputs(enc->stats_out, ost.pass_log_file);
    }
    av_packet_free(&pkt);
    // EAGAIN and EOF only mean the drain finished, so both count as success.
    ret = ret == AVERROR(EAGAIN) || ret == AVERROR_EOF ? 0 : ret;
    if (ret >= 0 || !audio)
        mark();
    return ret;
}

// Applies the recording limit and the sample guard, fills in missing times, updates the counters
// and encodes one audio frame.
void encodeAudio(DriverRunState& state, DriverOutputStream& ost, AVFrame* frame)
{
    if (!withinRecordingTime(state, ost))
        return;
    // Non-finite samples are replaced by silence and out-of-range ones are limited to the codec's
    // bound. The counts are reported by finish_encoding.
    const GuardedSamples guarded = guard_samples(frame, encoder_sample_limit(ost.encoder_context->codec_id));
    if (guarded.error < 0) {
        state.log(AV_LOG_ERROR, "Could not check the samples of output stream #%d:%d: %s\n", ost.file_index,
                  ost.index, error_text(guarded.error).c_str());
        return;
    }
    ost.non_finite_samples += guarded.silenced;
    ost.limited_samples += guarded.limited;
    // A frame without a time, or any frame when async is negative, continues right where the
    // previous frame ended.
    if (frame->pts == AV_NOPTS_VALUE || state.opts.async < 0)
        frame->pts = ost.next_pts;
    if (!ost.frames_encoded)
        ost.first_frame_pts = frame->pts; // the recording time counts from here
    // next_pts moves ahead by the sample count, which gives the continuation point for the next
    // frame without a time.
    ost.next_pts = frame->pts + frame->nb_samples;
    ost.samples_encoded += frame->nb_samples;
    ost.frames_encoded++;
    logEncoderInput(state, ost, frame);
    if (encodeFrame(state, ost, frame) < 0) {
        state.log(AV_LOG_FATAL, "Audio encoding failed (avcodec_encode_audio2)\n");
        state.outcome.fail(RunOutcome::Encoding);
    }
}

// Shortens an audio frame (its time in the encoder's time base) to the end of the graph's audio
// when the graph was given silence after it; true when nothing is left of it.
bool cutAtAudioEnd(const DriverRunState& state, const DriverOutputStream& ost, AVFrame* frame)
{
    if (ost.audio_end == AV_NOPTS_VALUE || frame->pts == AV_NOPTS_VALUE)
        return false;
    const DriverOutputFile& of = *state.output_files[ost.file_index];
    // audio_end is in microseconds on the input timeline. It is shifted by the output start and
    // converted to encoder ticks. Example: end 2,000,000, no start and time base 1/48000 give
    // 96000. A frame at 95000 with 1024 samples keeps 1000, and a frame at 96000 is dropped whole.
    const int64_t end = av_rescale_q(ost.audio_end - (of.start_time == AV_NOPTS_VALUE ? 0 : of.start_time),
                                     AVRational{1, AV_TIME_BASE}, ost.encoder_context->time_base);
    if (end <= frame->pts)
        return true;
    frame->nb_samples = static_cast<int>(std::min<int64_t>(frame->nb_samples, end - frame->pts));
    return false;
}

// Logs the failed regrouping and marks the run failed for encoding.
void regroupFailed(DriverRunState& state, const DriverOutputStream& ost, int error)
{
    state.log(AV_LOG_FATAL, "Could not regroup the audio of output stream #%d:%d: %s\n", ost.file_index, ost.index,
              error_text(error).c_str());
    state.outcome.fail(RunOutcome::Encoding);
}

// Encodes frame, through the stream's frame sizer when its encoder takes frames of one size only.
void queueAudio(DriverRunState& state, DriverOutputStream& ost, AVFrame* frame)
{
    AudioFrameSizer& sizer = ost.frame_sizer;
    // When the sizer lets the frame through as it is, it is encoded directly.
    if (sizer.passes(frame)) {
        encodeAudio(state, ost, frame);
        return;
    }
    AVFrame* whole = av_frame_alloc();
    int ret = whole ? sizer.push(frame) : AVERROR(ENOMEM);
    // pop with false returns only complete frames. A remainder stays queued until
    // encode_queued_audio asks for it with true.
    while (ret >= 0 && (ret = sizer.pop(whole, false)) > 0) {
        encodeAudio(state, ost, whole);
        av_frame_unref(whole);
    }
    av_frame_free(&whole);
    if (ret < 0)
        regroupFailed(state, ost, ret);
}

// The video sync method in force for ost: -vsync, or the muxer's kind when automatic.
int videoSyncMethod(const DriverRunState& state, const DriverOutputStream& ost)
{
    // Any value other than -1 (automatic) is used as it stands.
    if (state.opts.vsync != -1)
        return state.opts.vsync;
    const AVOutputFormat* format = state.output_files[ost.file_index]->muxer->oformat;
    if (!strcmp(format->name, "avi"))
        return 2;
    // Variable-rate formats take source times: 0 when they store no timestamps, 2 otherwise.
    if (format->flags & AVFMT_VARIABLE_FPS)
        return (format->flags & AVFMT_NOTIMESTAMPS) ? 0 : 2;
    // Method 0xfe is chosen for a single-stream input without an offset, or under -copyts. It
    // behaves like 1, but a late first frame sets the start instead of being duplicated (see
    // encodeVideo).
    if (ost.source_index >= 0) {
        const DriverInputFile& file = *state.input_files[state.input_streams[ost.source_index]->file_index];
        if ((file.stream_count == 1 && !file.input_offset) || state.opts.copyts)
            return 0xfe; // constant rate without duplicating the first frames
    }
    return 1;
}

// Encodes one copy of a picture at the next output slot, with forced key frames and field order
// applied, then advances the slot.
void encodeOnePicture(DriverRunState& state, DriverOutputStream& ost, AVFrame* picture)
{
    // Output pictures get consecutive encoder ticks, whatever their source time.
    picture->pts = ost.next_pts;
    if (!ost.frames_encoded)
        ost.first_frame_pts = picture->pts; // the recording time counts from here
    // The first picture's time is recorded before the limit check, so the recording time counts
    // from it.
    if (!withinRecordingTime(state, ost))
        return;
    picture->quality = ost.encoder_context->global_quality;
    // Other pictures get AV_PICTURE_TYPE_NONE, which leaves the frame type to the encoder.
    picture->pict_type = take_forced_key_frame(state, ost, picture) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    AVCodecContext* enc = ost.encoder_context;
    // The user's field order (top_field_first >= 0) applies only when the encoder codes
    // interlaced.
    if ((enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME)) && ost.top_field_first >= 0)
        picture->top_field_first = ost.top_field_first != 0;
    // MJPEG signals the field order as TT/BB, other codecs as TB/BT. Progressive frames get
    // AV_FIELD_PROGRESSIVE.
    AVFieldOrder order = AV_FIELD_PROGRESSIVE;
    if (picture->interlaced_frame) {
        if (enc->codec_id == AV_CODEC_ID_MJPEG)
            order = picture->top_field_first ? AV_FIELD_TT : AV_FIELD_BB;
        else
            order = picture->top_field_first ? AV_FIELD_TB : AV_FIELD_BT;
    }
    enc->field_order = order;
    ost.stream->codecpar->field_order = order;
    logEncoderInput(state, ost, picture);
    ost.frames_encoded++;
    if (encodeFrame(state, ost, picture) < 0) {
        state.log(AV_LOG_FATAL, "Video encoding failed\n");
        state.outcome.fail(RunOutcome::Encoding);
    }
    // The slot advances even when encoding failed, so later pictures keep their spacing.
    ost.next_pts++;
    ost.frames_accepted++;
}

// Encodes frame (none at the end) as often as the sync method asks: dropped, once, or repeated.
void encodeVideo(DriverRunState& state, DriverOutputStream& ost, AVFrame* frame, double sourceTime)
{
    const AVCodecContext* enc = ost.encoder_context;
    double duration = 0;
    // duration is one output frame in encoder ticks, 1/(rate × time base). Example: a 25 fps sink
    // with time base 1/25 gives 1. A -r of 50 gives 0.5, and the smaller value is used.
    const AVRational sinkRate = av_buffersink_get_frame_rate(ost.filter->filter);
    if (sinkRate.num > 0 && sinkRate.den > 0)
        duration = 1 / (av_q2d(sinkRate) * av_q2d(enc->time_base));
    if (ost.frame_rate.num)
        duration = FFMIN(duration ? duration : INFINITY, 1 / (av_q2d(ost.frame_rate) * av_q2d(enc->time_base)));
    // With no usable rate, duration stays 0, and a frame then covers only its start point.
    if (!std::isfinite(duration))
        duration = 0;

    int64_t count = 1;
    int64_t repeats = 0;
    // At the end, the last frame is repeated by the median of the last three repeat counts.
    // Example: {2,0,1} gives max(min(2,0), min(2,1)) = 1.
    if (!frame) {
        const int* c = ost.last_frame_counts;
        count = repeats = FFMAX(FFMIN(c[0], c[1]), FFMIN(FFMAX(c[0], c[1]), c[2]));
    } else {
        // delta0 is how far the frame starts after the next output slot (negative means late).
        // delta is where the frame ends relative to that slot.
        double delta0 = sourceTime - ost.next_pts;
        double delta = delta0 + duration;
        const int method = videoSyncMethod(state, ost);
        // A frame that starts late but reaches past the slot loses its late part. Example: slot
        // 10, source 9.8, duration 1 gives a cut of 0.2, then source 10, duration 0.8, delta0 0,
        // and delta stays 0.8.
        if (delta0 < 0 && delta > 0 && method != 0 && method != 0xff) {
            const double cut = FFMIN(-delta0, duration);
            if (delta0 < -0.6)
                state.log(AV_LOG_WARNING, "Past duration %f too large\n", -delta0);
            else
                state.log(AV_LOG_DEBUG, "Cliping frame in rate conversion by %f\n", -delta0);
            sourceTime += cut;
            duration -= cut;
            delta0 += cut;
        }
        switch (method) {
        case 0xfe:
            // A first frame at least half a frame late moves the output start to the source time
            // instead of being preceded by duplicates.
            if (ost.frames_accepted == 0 && delta0 >= 0.5) {
                state.log(AV_LOG_DEBUG, "Not duplicating %d initial frames\n", static_cast<int>(lrint(delta0)));
                delta = duration;
                delta0 = 0;
                ost.next_pts = llrint(sourceTime);
            }
            [[fallthrough]];
        case 1:
            // The user's drop threshold applies only after the first frame has been accepted.
            if (state.opts.frame_drop_threshold && delta < state.opts.frame_drop_threshold && ost.frames_accepted)
                count = 0;
            else if (delta < -1.1)
                count = 0;
            else if (delta > 1.1) {
                // Example: slot 10, source 13, duration 1 give delta0 3 and delta 4. That makes
                // count 4, and repeats round(2.4) = 2, so the previous frame is shown twice and
                // then the new frame twice.
                count = llrint(delta);
                if (delta0 > 1.1)
                    repeats = llrint(delta0 - 0.6);
            }
            break;
        case 2:
            // Method 2 only drops late frames and never duplicates. A frame more than 0.6 ticks
            // early moves the slot to its source time.
            if (delta <= -0.6)
                count = 0;
            else if (delta > 0.6)
                ost.next_pts = llrint(sourceTime);
            break;
        default:
            // Methods 0 and 0xff, and any other value, always take the source time and output the
            // frame once.
            ost.next_pts = llrint(sourceTime);
            break;
        }
    }
    // The frame limit caps the outputs. A count at or below zero encodes nothing.
    count = FFMIN(count, ost.frame_limit - ost.frames_accepted);
    repeats = FFMIN(repeats, count);
    // The history of repeat counts feeds the median used when flushing.
    ost.last_frame_counts[2] = ost.last_frame_counts[1];
    ost.last_frame_counts[1] = ost.last_frame_counts[0];
    ost.last_frame_counts[0] = static_cast<int>(repeats);
    // A held frame that was never encoded on its own is now replaced without being shown.
    if (repeats == 0 && ost.last_dropped && ost.previous_frame)
        state.log(AV_LOG_VERBOSE, "*** dropping frame %d from stream %d at ts %lld\n", ost.frames_accepted, ost.index,
                  static_cast<long long>(ost.previous_frame->pts));
    // The duplicate log counts only extra copies: one showing of a held, dropped frame and one of
    // the new frame are not duplicates.
    if (count > (repeats > 0 && ost.last_dropped) + (count > repeats)) {
        // A run of duplicates larger than 30 × dts_error_threshold is skipped entirely.
        if (count > state.opts.dts_error_threshold * 30) {
            state.log(AV_LOG_ERROR, "%d frame duplication too large, skipping\n", static_cast<int>(count - 1));
            return;
        }
        state.log(AV_LOG_VERBOSE, "*** %d dup!\n", static_cast<int>(count - 1));
    }
    // Set when every output for this frame was a copy of the previous one, meaning the new frame
    // itself was not encoded.
    ost.last_dropped = count == repeats && frame;

    for (int64_t i = 0; i < count; i++) {
        // The first repeats outputs reuse the held frame, and the rest use the new one. When
        // flushing with no held frame, nothing is encoded.
        AVFrame* picture = i < repeats && ost.previous_frame ? ost.previous_frame : frame;
        if (!picture)
            return;
        // Each output gets its own copy, since encodeOnePicture overwrites pts, picture type and
        // field data, while the held frame must stay as it was for later repeats.
        AVFrame* copy = av_frame_clone(picture);
        if (!copy)
            return;
        encodeOnePicture(state, ost, copy);
        av_frame_free(&copy);
        // Stops once the recording limit or a write failure closed the stream.
        if (ost.done)
            return;
    }
    // After the flush the held frame is no longer needed.
    if (!frame) {
        av_frame_free(&ost.previous_frame);
        return;
    }
    // The new frame is held as the candidate for later repeats.
    if (!ost.previous_frame)
        ost.previous_frame = av_frame_alloc();
    if (ost.previous_frame) {
        av_frame_unref(ost.previous_frame);
        av_frame_ref(ost.previous_frame, frame);
    }
}

// Sends a null frame to each open audio or video encoder and writes the packets it returns.
void flushEncoders(DriverRunState& state)
{
    for (auto& ost : state.output_streams) {
        if (!ost->encodes || !ost->encoder_context || !avcodec_is_open(ost->encoder_context))
            continue;
        const AVCodecContext* enc = ost->encoder_context;
        // Audio encoders with a frame size of 1 or less are not flushed.
        if (enc->codec_type == AVMEDIA_TYPE_AUDIO && enc->frame_size <= 1)
            continue;
        if (enc->codec_type != AVMEDIA_TYPE_AUDIO && enc->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        const int ret = encodeFrame(state, *ost, nullptr);
        if (ret < 0) {
            state.log(AV_LOG_FATAL, "%s encoding failed: %s\n",
                      enc->codec_type == AVMEDIA_TYPE_AUDIO ? "Audio" : "Video", error_text(ret).c_str());
            state.outcome.fail(RunOutcome::Encoding);
            // The first failure ends the loop, so later encoders are not flushed.
            return;
        }
    }
}

} // namespace

// Sets done bit 1, which stops the stream from taking more input. With -shortest it lowers the
// file's recording time to this stream's encoded length. Example: 250 ticks at 1/25 give
// 10,000,000 µs.
void close_output_stream(DriverRunState& state, DriverOutputStream& ost)
{
    DriverOutputFile& of = *state.output_files[ost.file_index];
    ost.done |= 1;
    if (of.shortest) {
        const int64_t end = av_rescale_q(ost.next_pts - ost.first_frame_pts, ost.encoder_context->time_base,
                                         AVRational{1, AV_TIME_BASE});
        if (end < of.recording_time)
            of.recording_time = end;
    }
}

// Sets both done bits. With -shortest this applies to every stream of the file. The file's streams
// must sit consecutively in output_streams, starting at first_stream.
void finish_output_stream(DriverRunState& state, DriverOutputStream& ost)
{
    DriverOutputFile& of = *state.output_files[ost.file_index];
    ost.done = 3;
    if (of.shortest) {
        for (int i = 0; i < static_cast<int>(of.muxer->nb_streams); i++)
            state.output_streams[of.first_stream + i]->done = 3;
    }
}

// Chains the stream's bitstream filters: the first takes the stream's parameters and time base,
// and each later one takes the previous filter's output. The stream then takes the last filter's
// output.
int init_bitstream_filters(DriverRunState& state, DriverOutputStream& ost)
{
    const AVCodecParameters* par = ost.stream->codecpar;
    AVRational tb = ost.stream->time_base;
    for (AVBSFContext* bsf : ost.bsf_chain) {
        int ret = avcodec_parameters_copy(bsf->par_in, par);
        if (ret < 0)
            return ret;
        bsf->time_base_in = tb;
        // Options are found by filter name and parsed as key=value pairs separated by ':'.
        if (const char* args = ost.bsf_options.find(bsf->filter->name)) {
            if (bsf->priv_data && (ret = av_opt_set_from_string(bsf->priv_data, args, nullptr, "=", ":")) < 0) {
                state.log(AV_LOG_ERROR, "Error parsing options for bitstream filter %s\n", bsf->filter->name);
                return ret;
            }
        }
        if ((ret = av_bsf_init(bsf)) < 0) {
            state.log(AV_LOG_ERROR, "Error initializing bitstream filter: %s\n", bsf->filter->name);
            return ret;
        }
        par = bsf->par_out;
        tb = bsf->time_base_out;
    }
    // With no filters, the stream's parameters and time base stay as they are.
    if (!ost.bsf_chain.empty()) {
        const int ret = avcodec_parameters_copy(ost.stream->codecpar, par);
        if (ret < 0)
            return ret;
        ost.stream->time_base = tb;
    }
    return 0;
}

// Encodes one subtitle into one packet, or two for DVB, with times relative to the output start,
// and sends them through muxPacket.
void encode_subtitle(DriverRunState& state, DriverOutputStream& ost, const AVSubtitle& source)
{
    if (source.pts == AV_NOPTS_VALUE) {
        state.log(AV_LOG_ERROR, "Subtitle packets must have a pts\n");
        return;
    }
    // One 1 MiB buffer, shared by all streams and allocated on first use.
    if (state.subtitle_buffer.empty())
        state.subtitle_buffer.resize(1024 * 1024);
    AVCodecContext* enc = ost.encoder_context;
    const DriverOutputFile& of = *state.output_files[ost.file_index];
    const AVRational us{1, AV_TIME_BASE};
    // DVB subtitles get a second, empty packet (num_rects 0) that clears the display when it ends.
    const int packets = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1;
    int64_t pts = source.pts;
    if (of.start_time != AV_NOPTS_VALUE)
        pts -= of.start_time;
    AVSubtitle sub = source;
    for (int i = 0; i < packets; i++) {
        // next_pts is set in encoder ticks so that the recording-time check sees this subtitle's
        // time.
        ost.next_pts = av_rescale_q(pts, us, enc->time_base);
        if (!withinRecordingTime(state, ost))
            return;
        // The start delay in milliseconds moves into pts, and the end becomes a length. On the
        // second pass the start is already 0, so sub.pts equals pts.
        sub.pts = pts + av_rescale_q(sub.start_display_time, AVRational{1, 1000}, us);
        sub.end_display_time -= sub.start_display_time;
        sub.start_display_time = 0;
        if (i == 1)
            sub.num_rects = 0;
        ost.frames_encoded++;
        const int size = avcodec_encode_subtitle(enc, state.subtitle_buffer.data(),
                                                 static_cast<int>(state.subtitle_buffer.size()), &sub);
        if (size < 0) {
            state.log(AV_LOG_FATAL, "Subtitle encoding failed\n");
            state.outcome.fail(RunOutcome::Encoding);
            return;
        }
        AVPacket* pkt = av_packet_alloc();
        if (!pkt || av_new_packet(pkt, size) < 0) {
            av_packet_free(&pkt);
            return;
        }
        memcpy(pkt->data, state.subtitle_buffer.data(), size);
        pkt->pts = av_rescale_q(sub.pts, us, ost.stream->time_base);
        pkt->duration = av_rescale_q(sub.end_display_time, AVRational{1, 1000}, ost.stream->time_base);
        // Example: pts 5 s, display for 2000 ms and stream time base 1/1000 give a first packet at
        // 5000 with duration 2000 and a clearing packet at 7000.
        if (enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE && i == 1)
            pkt->pts += av_rescale_q(sub.end_display_time, AVRational{1, 1000}, ost.stream->time_base);
        pkt->dts = pkt->pts;
        muxPacket(state, pkt, ost);
        av_packet_free(&pkt);
    }
}

// Takes every frame already waiting in the sinks of the configured graphs and sends it to audio or
// video encoding. Returns 0, or ENOMEM when the frame buffer can't be allocated.
int reap_frames(DriverRunState& state)
{
    for (auto& ost : state.output_streams) {
        // Skips streams without a configured graph, and those whose graph is marked direct.
        if (!ost->filter || !ost->filter->graph->graph || ost->filter->graph->direct)
            continue;
        // sink_frame is allocated once and reused for every frame of the stream.
        if (!ost->sink_frame && !(ost->sink_frame = av_frame_alloc()))
            return AVERROR(ENOMEM);
        AVFilterContext* sink = ost->filter->filter;
        const DriverOutputFile& of = *state.output_files[ost->file_index];
        const AVCodecContext* enc = ost->encoder_context;
        for (;;) {
            // AV_BUFFERSINK_FLAG_NO_REQUEST only returns frames already in the sink and does not
            // ask the graph for more.
            const int ret = av_buffersink_get_frame_flags(sink, ost->sink_frame, AV_BUFFERSINK_FLAG_NO_REQUEST);
            if (ret < 0) {
                if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
                    state.log(AV_LOG_WARNING, "Error in av_buffersink_get_frame_flags(): %s\n", error_text(ret).c_str());
                break;
            }
            // Finished streams still empty their sink, and the frames are thrown away.
            if (ost->done) {
                av_frame_unref(ost->sink_frame);
                continue;
            }
            AVFrame* frame = ost->sink_frame;
            double sourceTime = NAN;
            if (frame->pts != AV_NOPTS_VALUE) {
                // Streams fed by an attached picture ignore the output start time.
                const int64_t start
                    = of.start_time == AV_NOPTS_VALUE || state.fedByAttachedPicture(*ost) ? 0 : of.start_time;
                const AVRational tb = av_buffersink_get_time_base(sink);
                // The source time is computed with up to 16 extra fraction bits, limited so the
                // shifted denominator stays near 2^29. Example: time base 1/25 has log2 4, so 25
                // is clipped to 16 and the denominator becomes 25 × 65536.
                const int extra = av_clip(29 - av_log2(enc->time_base.den), 0, 16);
                AVRational fine = enc->time_base;
                fine.den <<= extra;
                sourceTime = static_cast<double>(av_rescale_q(frame->pts, tb, fine)
                                                 - av_rescale_q(start, AVRational{1, AV_TIME_BASE}, fine))
                    / (1 << extra);
                // A nudge of half the finest step away from zero makes an exact half tick round
                // away from zero in llrint, instead of to the nearest even value.
                sourceTime += sourceTime > 0 ? 1.0 / 131072 : -1.0 / 131072;
                // pts becomes encoder ticks counted from the output start.
                frame->pts = av_rescale_q(frame->pts, tb, enc->time_base)
                    - av_rescale_q(start, AVRational{1, AV_TIME_BASE}, enc->time_base);
            }
            if (enc->codec_type == AVMEDIA_TYPE_AUDIO) {
                if (!cutAtAudioEnd(state, *ost, frame))
                    queueAudio(state, *ost, frame);
            } else {
                // Without -aspect, the encoder takes the aspect ratio of the frame.
                if (!ost->aspect_ratio.num)
                    ost->encoder_context->sample_aspect_ratio = frame->sample_aspect_ratio;
                if (state.opts.debug_ts)
                    state.log(AV_LOG_INFO, "filter -> pts:%s pts_time:%s exact:%f time_base:%d/%d\n",
                              ts_text(frame->pts).c_str(), ts_time_text(frame->pts, enc->time_base).c_str(),
                              sourceTime, enc->time_base.num, enc->time_base.den);
                // A frame without a time is treated as exactly on time.
                encodeVideo(state, *ost, frame, std::isnan(sourceTime) ? static_cast<double>(ost->next_pts) : sourceTime);
            }
            av_frame_unref(frame);
        }
    }
    return 0;
}

// Audio frames that skip the filter graph have their times converted from the frame's own time
// base before regrouping.
void encode_unfiltered_audio(DriverRunState& state, DriverOutputStream& ost, AVFrame* frame)
{
    if (ost.done)
        return;
    if (frame->pts != AV_NOPTS_VALUE)
        frame->pts = av_rescale_q(frame->pts, frame->time_base, ost.encoder_context->time_base);
    queueAudio(state, ost, frame);
}

// Encodes the last partial frame left in the sizer, once, at the end.
void encode_queued_audio(DriverRunState& state, DriverOutputStream& ost)
{
    if (ost.done || !ost.frame_sizer.queued())
        return;
    AVFrame* rest = av_frame_alloc();
    const int ret = rest ? ost.frame_sizer.pop(rest, true) : AVERROR(ENOMEM);
    if (ret > 0)
        encodeAudio(state, ost, rest);
    av_frame_free(&rest);
    if (ret < 0)
        regroupFailed(state, ost, ret);
}

namespace {

// A copied audio packet without a time (an Ogg stream's last, whose end the page's granule
// position gives) continues where the previous one ended; the muxer takes the stream's end
// from it, so the copy keeps the samples the source marks for discarding at the end.
void continue_copied_times(DriverOutputStream& ost, AVPacket* opkt, bool hadPts)
{
    if (ost.stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return;
    // A packet without a time continues at the previous packet's end. Without an earlier end it
    // keeps no time.
    if (!hadPts && ost.copied_end != AV_NOPTS_VALUE)
        opkt->pts = opkt->dts = ost.copied_end;
    if (opkt->pts != AV_NOPTS_VALUE)
        ost.copied_end = opkt->pts + opkt->duration;
}

} // namespace

// Copies one input packet to ost without re-encoding. It applies the key-frame and start cuts, the
// output and input recording limits, and the shift to the output start, and keeps audio times
// contiguous.
void copy_packet(DriverRunState& state, DriverInputStream& ist, DriverOutputStream& ost, const AVPacket* pkt)
{
    const DriverOutputFile& of = *state.output_files[ost.file_index];
    const DriverInputFile& file = *state.input_files[ist.file_index];
    const bool cover = is_attached_picture(ist);
    const int64_t start = of.start_time == AV_NOPTS_VALUE || cover ? 0 : of.start_time;
    const AVRational us{1, AV_TIME_BASE};
    // Until the first packet is taken, non-key packets are skipped unless -copyinkf is set.
    if (!ost.frames_accepted && !(pkt->flags & AV_PKT_FLAG_KEY) && !ost.copy_initial_nonkeyframes)
        return;
    // Without a start time the leading packets (an encoder's priming frames, with times below
    // zero) belong to the stream and are copied; -copypriorss 0 drops them all the same.
    const bool cutAtStart = ost.copy_prior_start == 0 || (ost.copy_prior_start < 0 && of.start_time != AV_NOPTS_VALUE);
    if (!ost.frames_accepted && cutAtStart) {
        // The packet's time in microseconds, or the input stream's current time when the packet
        // has none.
        const int64_t t = pkt->pts != AV_NOPTS_VALUE ? av_rescale_q(pkt->pts, ist.stream->time_base, us) : ist.pts;
        if (t < start)
            return;
    }
    // Without an output start the recording time counts from the first copied packet, wherever
    // the timeline begins (-itsoffset, -copyts).
    if (!ost.frames_accepted)
        ost.copy_first_pts = ist.pts;
    const int64_t from = of.start_time == AV_NOPTS_VALUE ? ost.copy_first_pts : start;
    // Attached pictures are not bound by the output recording time.
    if (of.recording_time != INT64_MAX && ist.pts >= of.recording_time + from && !cover) {
        close_output_stream(state, ost);
        return;
    }
    // The input's -t counts from its -ss plus the demuxer's start time.
    if (file.recording_time != INT64_MAX) {
        const int64_t fileStart = (file.start_time == AV_NOPTS_VALUE ? 0 : file.start_time)
            + (file.demuxer->start_time == AV_NOPTS_VALUE ? 0 : file.demuxer->start_time);
        if (ist.pts >= file.recording_time + fileStart) {
            close_output_stream(state, ost);
            return;
        }
    }
    AVPacket* opkt = av_packet_clone(pkt);
    if (!opkt)
        return;
    // The output start in the stream's time base, taken off both times.
    const int64_t offset = av_rescale_q(start, us, ost.stream->time_base);
    if (pkt->pts != AV_NOPTS_VALUE)
        opkt->pts = av_rescale_q(pkt->pts, ist.stream->time_base, ost.stream->time_base) - offset;
    // A packet without dts takes the input stream's current dts.
    opkt->dts = pkt->dts == AV_NOPTS_VALUE ? av_rescale_q(ist.dts, us, ost.stream->time_base)
                                           : av_rescale_q(pkt->dts, ist.stream->time_base, ost.stream->time_base);
    opkt->dts -= offset;
    const AVCodecParameters* par = ist.stream->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && pkt->dts != AV_NOPTS_VALUE && par->sample_rate > 0) {
        // Consecutive packets stay contiguous in samples whatever the time bases' rounding.
        int samples = av_get_audio_frame_duration2(ist.stream->codecpar, pkt->size);
        // When the packet size gives no duration, the codec's frame size is used.
        if (samples <= 0)
            samples = par->frame_size;
        // copy_clock places the packet on a sample-counted timeline from its dts, sample rate and
        // sample count. pts and dts both take that time.
        const int64_t t = ost.copy_clock.place(ist.stream->time_base, pkt->dts, par->sample_rate, samples);
        opkt->pts = opkt->dts = av_rescale_q(t, AVRational{1, par->sample_rate}, ost.stream->time_base) - offset;
    }
    opkt->duration = av_rescale_q(pkt->duration, ist.stream->time_base, ost.stream->time_base);
    continue_copied_times(ost, opkt, opkt->pts != AV_NOPTS_VALUE);
    // For copied video, next_pts counts the packets, which close_output_stream uses for -shortest.
    if (ost.stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        ost.next_pts++;
    muxPacket(state, opkt, ost);
    av_packet_free(&opkt);
}

// Runs once after the main loop.
void finish_encoding(DriverRunState& state)
{
    // Partial audio frames go first, so their packets come before the encoder flush.
    for (auto& ost : state.output_streams)
        encode_queued_audio(state, *ost);
    // The frame-rate conversion's last repeats.
    for (auto& ost : state.output_streams) {
        // A null frame makes encodeVideo output the last repeats of the held frame.
        if (ost->encodes && ost->filter && ost->encoder_context->codec_type == AVMEDIA_TYPE_VIDEO
            && avcodec_is_open(ost->encoder_context))
            encodeVideo(state, *ost, nullptr, 0);
    }
    // Encoders are flushed before the bitstream filters, so the encoders' last packets still pass
    // through the filters before those are flushed.
    flushEncoders(state);
    for (auto& ost : state.output_streams) {
        if (!ost->bsf_chain.empty())
            runBitstreamFilters(state, *ost, nullptr);
    }
    // Reports the sample-guard counts collected during the run.
    for (const auto& ist : state.input_streams) {
        if (ist->non_finite_samples)
            state.log(AV_LOG_WARNING, "%lld non-finite samples replaced by silence in input stream #%d:%d\n",
                      static_cast<long long>(ist->non_finite_samples), ist->file_index, ist->stream->index);
    }
    for (const auto& ost : state.output_streams) {
        if (ost->non_finite_samples)
            state.log(AV_LOG_WARNING, "%lld non-finite samples replaced by silence in output stream #%d:%d\n",
                      static_cast<long long>(ost->non_finite_samples), ost->file_index, ost->index);
        if (ost->limited_samples)
            state.log(AV_LOG_WARNING, "%lld samples beyond %g limited to it in output stream #%d:%d\n",
                      static_cast<long long>(ost->limited_samples),
                      encoder_sample_limit(ost->encoder_context->codec_id), ost->file_index, ost->index);
    }
}

} // namespace driver
