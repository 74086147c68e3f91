/*
 * Runs the main conversion loop: each step picks the output stream that has written the least,
 * finds the input stream that must feed it, reads one packet from that input's file and hands it
 * to decoding, then collects filtered frames. Packets pass through processInput, which undoes
 * timestamp wraps, adds the file offset, scales the timestamps and checks for discontinuities
 * before calling decode_packet. The would_block, at_end and starved flags on files and streams are
 * shared between steps, and they decide which input is read next and when the loop sleeps.
 * run_transcode needs transcode_setup to succeed first. It then loops until no output needs data
 * or a stop is asked for, and finally flushes decoders, graphs and encoders before writing
 * trailers.
 */
#include "Converter/driver/TranscodeStages.h"

#include "Converter/driver/DebugTs.h"
#include "Converter/driver/DriverStages.h"
#include "Converter/driver/ErrorText.h"
#include "Converter/driver/FirstFrameFormat.h"
#include "Converter/driver/ProgressReport.h"
#include "Converter/driver/ReaderThreads.h"
#include "Converter/driver/RunChecks.h"
#include "Converter/driver/SideData.h"
#include "Converter/driver/Sub2Video.h"
#include "Converter/driver/Terminal.h"

extern "C" {
#include <libavfilter/buffersrc.h>
#include <libavutil/time.h>
}

#include <algorithm>

namespace driver {

namespace {

// Tells whether any output stream still wants data. A stream is skipped once it is done or once
// its file has grown to size_limit. A stream found at its frame_limit closes every stream of its
// file, so a video limit of 100 frames also ends that file's audio. Streams are closed here as a
// side effect, not only tested.
bool needOutput(DriverRunState& state)
{
    for (auto& ost : state.output_streams) {
        const DriverOutputFile& of = *state.output_files[ost->file_index];
        if (ost->done || (of.muxer->pb && static_cast<uint64_t>(avio_tell(of.muxer->pb)) >= of.size_limit))
            continue;
        if (ost->frames_accepted >= ost->frame_limit) {
            for (int i = 0; i < static_cast<int>(of.muxer->nb_streams); i++)
                close_output_stream(state, *state.output_streams[of.first_stream + i]);
            continue;
        }
        return true;
    }
    return false;
}

// Picks the unfinished output stream with the lowest last written DTS in microseconds, so that
// outputs advance together; a stream that has written nothing counts as INT64_MIN and goes first.
// If the earliest stream is starved, the result is null rather than the next candidate: streams at
// 2 s (starved) and 3 s give null, in either order, and transcodeStep then sleeps.
DriverOutputStream* chooseOutput(DriverRunState& state)
{
    int64_t best = INT64_MAX;
    DriverOutputStream* chosen = nullptr;
    for (auto& ost : state.output_streams) {
        const int64_t t = ost->last_written_dts == AV_NOPTS_VALUE
            ? INT64_MIN
            : av_rescale_q(ost->last_written_dts, ost->stream->time_base, AVRational{1, AV_TIME_BASE});
        if (!ost->done && t < best) {
            best = t;
            chosen = ost->starved ? nullptr : ost.get();
        }
    }
    return chosen;
}

// Undoes a timestamp wrap of the first packets of a stream whose timestamps have fewer than 64 bits.
void correctTimestampWrap(DriverInputFile& file, DriverInputStream& ist, AVPacket* pkt)
{
    AVFormatContext* ic = file.demuxer;
    const int bits = ist.stream->pts_wrap_bits;
    // Runs on each packet until one packet needs no correction. It is skipped when the file has no
    // start time or the timestamps are 64 bits wide.
    if (ist.wrap_corrected || ic->start_time == AV_NOPTS_VALUE || bits >= 64)
        return;
    // On the stream's first packet, for formats with timestamp discontinuities whose offset is
    // still the negated start time, the start time is recomputed as the minimum over the streams
    // that are not discarded. A later start moves the offset to minus that start.
    if (ist.next_dts == AV_NOPTS_VALUE && file.ts_offset == -ic->start_time
        && (ic->iformat->flags & AVFMT_TS_DISCONT)) {
        int64_t newStart = INT64_MAX;
        for (unsigned i = 0; i < ic->nb_streams; i++) {
            const AVStream* st = ic->streams[i];
            if (st->discard == AVDISCARD_ALL || st->start_time == AV_NOPTS_VALUE)
                continue;
            newStart = FFMIN(newStart, av_rescale_q(st->start_time, st->time_base, AVRational{1, AV_TIME_BASE}));
        }
        if (newStart != INT64_MAX && newStart > ic->start_time) {
            av_log(ic, AV_LOG_VERBOSE, "Correcting start time by %lld\n",
                   static_cast<long long>(newStart - ic->start_time));
            file.ts_offset = -newStart;
        }
    }
    // Set before the checks below and reset to 0 whenever a timestamp had to be moved, so the next
    // packet is checked again.
    ist.wrap_corrected = 1;
    // A wrap of 2^63 or more is not representable in 64-bit timestamps: nothing to undo.
    if (bits >= 63)
        return;
    // A timestamp more than half the wrap range above the start time counts as wrapped. With bits
    // = 33 and stime = 0, range is 8589934592, and a dts of 8589934000 becomes -592.
    const int64_t stime = av_rescale_q(ic->start_time, AVRational{1, AV_TIME_BASE}, ist.stream->time_base);
    const int64_t range = int64_t(1) << bits;
    // Keeps stime + (range >> 1) from overflowing.
    if (stime > INT64_MAX - range)
        return;
    if (pkt->dts != AV_NOPTS_VALUE && pkt->dts > stime + (range >> 1)) {
        pkt->dts -= range;
        ist.wrap_corrected = 0;
    }
    if (pkt->pts != AV_NOPTS_VALUE && pkt->pts > stime + (range >> 1)) {
        pkt->pts -= range;
        ist.wrap_corrected = 0;
    }
}

// Follows timestamp jumps of demuxers that declare discontinuities; drops absurd times elsewhere.
void correctDiscontinuity(DriverRunState& state, DriverInputFile& file, DriverInputStream& ist, AVPacket* pkt)
{
    const AVMediaType type = ist.decoder_context->codec_type;
    // Only video and audio packets that carry a DTS are checked, and nothing changes when -copyts
    // keeps the input timestamps.
    if (pkt->dts == AV_NOPTS_VALUE || state.opts.copyts || (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO))
        return;
    const AVRational us{1, AV_TIME_BASE};
    // Thresholds are given in seconds and compared in microseconds, so a threshold of 10 becomes
    // 10000000.
    const int64_t deltaThreshold = static_cast<int64_t>(state.opts.dts_delta_threshold * AV_TIME_BASE);
    const int64_t errorThreshold = static_cast<int64_t>(state.opts.dts_error_threshold * AV_TIME_BASE);
    const bool discont = file.demuxer->iformat->flags & AVFMT_TS_DISCONT;
    // PASS_MINMAX leaves INT64_MIN and INT64_MAX unchanged instead of rescaling them.
    const int64_t pktDts = av_rescale_q_rnd(pkt->dts, ist.stream->time_base, us,
                                            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    // Moves the file offset by delta, so every later packet of this file shifts as well, and
    // shifts this packet's DTS and PTS by the same amount in the stream time base.
    auto shift = [&](int64_t delta, const char* message) {
        file.ts_offset -= delta;
        state.log(AV_LOG_DEBUG, message, static_cast<long long>(delta), static_cast<long long>(file.ts_offset));
        const int64_t d = av_rescale_q(delta, us, ist.stream->time_base);
        pkt->dts -= d;
        if (pkt->pts != AV_NOPTS_VALUE)
            pkt->pts -= d;
    };
    // On this stream's first packet, the packet is compared with file.last_ts, the last timestamp
    // of any stream in the file, because the stream has no expected DTS of its own yet.
    if (ist.next_dts == AV_NOPTS_VALUE) {
        if (discont && file.last_ts != AV_NOPTS_VALUE) {
            const int64_t delta = pktDts - file.last_ts;
            if (FFABS(delta) > deltaThreshold)
                shift(delta, "Inter stream timestamp discontinuity %lld, new offset= %lld\n");
        }
        return;
    }
    const int64_t delta = pktDts - ist.next_dts;
    // For formats with discontinuities, a jump beyond the delta threshold, or a step of more than
    // 0.1 s back from the stream's current pts or dts, is absorbed into the offset. With next_dts
    // 5000000, a packet at 20000000 and a 10 s threshold, the delta of 15000000 is subtracted and
    // the packet lands at 5000000.
    if (discont) {
        if (FFABS(delta) > deltaThreshold || pktDts + AV_TIME_BASE / 10 < FFMAX(ist.pts, ist.dts))
            shift(delta, "timestamp discontinuity %lld, new offset= %lld\n");
        return;
    }
    // For other formats the offset never moves: a DTS or PTS farther than the error threshold from
    // next_dts is set to AV_NOPTS_VALUE.
    if (FFABS(delta) > errorThreshold) {
        state.log(AV_LOG_WARNING, "DTS %lld, next:%lld st:%d invalid dropping\n", static_cast<long long>(pkt->dts),
                  static_cast<long long>(ist.next_dts), pkt->stream_index);
        pkt->dts = AV_NOPTS_VALUE;
    }
    if (pkt->pts != AV_NOPTS_VALUE) {
        const int64_t pktPts = av_rescale_q(pkt->pts, ist.stream->time_base, us);
        if (FFABS(pktPts - ist.next_dts) > errorThreshold) {
            state.log(AV_LOG_WARNING, "PTS %lld, next:%lld invalid dropping st:%d\n", static_cast<long long>(pkt->pts),
                      static_cast<long long>(ist.next_dts), pkt->stream_index);
            pkt->pts = AV_NOPTS_VALUE;
        }
    }
}

// The tags at the file's end end its input: an audio packet read from them ends the audio (false),
// one that runs into them (a parser's last packet takes every byte up to the file's end) loses
// their bytes. A cover inside those tags (an attached picture, which the demuxer hands out
// first) is left as it is.
bool keepBeforeTrailingTags(const DriverInputFile& file, AVPacket& pkt)
{
    // A packet is kept unchanged when it has no byte position, ends at or before the tags, or has
    // an index outside the demuxer's streams.
    if (file.tags_at < 0 || pkt.pos < 0 || pkt.pos + pkt.size <= file.tags_at
        || pkt.stream_index >= static_cast<int>(file.demuxer->nb_streams))
        return true;
    const AVStream* st = file.demuxer->streams[pkt.stream_index];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO || (st->disposition & AV_DISPOSITION_ATTACHED_PIC))
        return true;
    if (pkt.pos >= file.tags_at)
        return false;
    // Cuts the packet down to the bytes before the tags: with tags_at 1000, pos 900 and size 300,
    // the packet keeps 100 bytes.
    av_shrink_packet(&pkt, static_cast<int>(file.tags_at - pkt.pos));
    return true;
}

// Reads one packet from the given input file and hands it to its stream's decoder. Returns EAGAIN
// when the file must wait (native rate or a demuxer EAGAIN, both setting would_block) or has just
// been marked at_end. Returns 0 when a packet was used or skipped, and a negative error otherwise;
// a read error becomes -1 only with -xerror.
int processInput(DriverRunState& state, int fileIndex)
{
    DriverInputFile& file = *state.input_files[fileIndex];
    AVFormatContext* ic = file.demuxer;
    if (file.native_rate) {
        // -re: no packet before its time has come
        for (int i = 0; i < file.stream_count; i++) {
            const DriverInputStream& ist = *state.input_streams[file.first_stream + i];
            // Compares the stream's dts with the microseconds elapsed since ist.start, so reading
            // keeps pace with real time.
            if (ist.dts > av_gettime_relative() - ist.start) {
                file.would_block = 1; // waits in the loop's 10 ms sleep instead of spinning
                return AVERROR(EAGAIN);
            }
        }
    }
    // The packet is allocated once per file and reused; every path after the read unreferences it
    // before returning.
    if (!file.packet && !(file.packet = av_packet_alloc()))
        return AVERROR(ENOMEM);
    AVPacket* pkt = file.packet;
    int ret = read_input_packet(file, pkt);
    if (ret >= 0 && !keepBeforeTrailingTags(file, *pkt)) {
        // The tags after the audio, read as a packet: the audio has ended.
        state.log(AV_LOG_VERBOSE, "Input file #%d: the tags at byte %lld end its audio.\n", fileIndex,
                  static_cast<long long>(file.tags_at));
        av_packet_unref(pkt);
        ret = AVERROR_EOF;
    }
    if (ret == AVERROR(EAGAIN)) {
        file.would_block = 1;
        av_packet_unref(pkt);
        return ret;
    }
    if (ret < 0) {
        av_packet_unref(pkt);
        file.read_ended = 1;
        if (ret != AVERROR_EOF) {
            if (state.opts.xerror)
                return -1;
            // The end of this input; whether it was cut short is judged once its decoders are
            // flushed, by the samples they gave against those the file declares.
            note_read_error(state, fileIndex, ret);
        }
        // Flushes each decoded stream with a null packet. If a flush still yields output, 0 is
        // returned before at_end is set, so a later step comes back here. Outputs that copy from
        // this stream, or encode subtitles from it, are finished directly.
        for (int i = 0; i < file.stream_count; i++) {
            const int index = file.first_stream + i;
            DriverInputStream& ist = *state.input_streams[index];
            if (ist.decode_for && decode_packet(state, ist, index, nullptr) > 0)
                return 0;
            for (auto& ost : state.output_streams) {
                if (ost->source_index == index
                    && (ost->stream_copy || ost->encoder_context->codec_type == AVMEDIA_TYPE_SUBTITLE))
                    finish_output_stream(state, *ost);
            }
        }
        file.at_end = 1;
        return AVERROR(EAGAIN);
    }
    // A packet was read, so every file's would_block flag and every output's starved flag is
    // cleared, letting blocked outputs be tried again.
    for (auto& f : state.input_files)
        f->would_block = 0;
    for (auto& ost : state.output_streams)
        ost->starved = 0;
    if (state.opts.dump)
        av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, pkt, state.opts.hex, ic->streams[pkt->stream_index]);

    // Streams that appeared after the file was opened have no input stream here, and their packets
    // are dropped. A warning is logged only for an index above all earlier warned ones, tracked in
    // stream_count_warned.
    if (pkt->stream_index >= file.stream_count) {
        if (pkt->stream_index >= file.stream_count_warned) {
            const AVStream* st = ic->streams[pkt->stream_index];
            char dts[32] = "NOPTS";
            if (pkt->dts != AV_NOPTS_VALUE)
                snprintf(dts, sizeof dts, "%.6g", av_q2d(st->time_base) * pkt->dts);
            av_log(ic, AV_LOG_WARNING, "New %s stream %d:%d at pos:%lld and DTS:%ss\n",
                   av_get_media_type_string(st->codecpar->codec_type), fileIndex, pkt->stream_index,
                   static_cast<long long>(pkt->pos), dts);
            file.stream_count_warned = pkt->stream_index + 1;
        }
        av_packet_unref(pkt);
        return 0;
    }
    const int index = file.first_stream + pkt->stream_index;
    DriverInputStream& ist = *state.input_streams[index];
    // Counts and time span are kept for every packet, including packets of discarded streams.
    // packets_end is the largest pts (or dts) plus duration, in the stream's time base, and
    // packets_end_byte is the furthest byte reached.
    ist.bytes_read += pkt->size;
    ist.packets_read++;
    if (const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts; ts != AV_NOPTS_VALUE) {
        if (ist.first_packet_ts == AV_NOPTS_VALUE)
            ist.first_packet_ts = ts;
        ist.packets_end = std::max(ist.packets_end == AV_NOPTS_VALUE ? INT64_MIN : ist.packets_end, ts + pkt->duration);
    }
    if (pkt->pos >= 0)
        ist.packets_end_byte = std::max(ist.packets_end_byte, pkt->pos + pkt->size);
    if (ist.discard) {
        av_packet_unref(pkt);
        return 0;
    }
    const AVRational us{1, AV_TIME_BASE};
    const char* type = av_get_media_type_string(ist.decoder_context->codec_type);
    if (state.opts.debug_ts)
        state.log(AV_LOG_INFO,
                  "demuxer -> ist_index:%d type:%s next_dts:%s next_dts_time:%s next_pts:%s next_pts_time:%s "
                  "pkt_pts:%s pkt_pts_time:%s pkt_dts:%s pkt_dts_time:%s off:%s off_time:%s\n",
                  index, type ? type : "unknown", ts_text(ist.next_dts).c_str(), ts_time_text(ist.next_dts, us).c_str(),
                  ts_text(ist.next_pts).c_str(), ts_time_text(ist.next_pts, us).c_str(), ts_text(pkt->pts).c_str(),
                  ts_time_text(pkt->pts, ist.stream->time_base).c_str(), ts_text(pkt->dts).c_str(),
                  ts_time_text(pkt->dts, ist.stream->time_base).c_str(), ts_text(file.ts_offset).c_str(),
                  ts_time_text(file.ts_offset, us).c_str());
    // Side data is taken from the stream only once, on its first packet.
    if (ist.packets_read == 1 && (ret = add_stream_side_data(ist.stream, pkt, !ist.autorotate)) < 0) {
        av_packet_unref(pkt);
        return ret;
    }
    // The order matters: the wrap is undone on the raw demuxer timestamps, then the file offset is
    // added, then time_scale is applied, and only then are discontinuities checked on the
    // resulting timeline.
    correctTimestampWrap(file, ist, pkt);
    const int64_t offset = av_rescale_q(file.ts_offset, us, ist.stream->time_base);
    // Scales in floating point and yields AV_NOPTS_VALUE when the result falls outside about
    // ±9.2e18, just inside the int64_t range; a time_scale of 2 turns 100 into 200.
    auto scaled = [&ist](int64_t t) {
        const double v = static_cast<double>(t) * ist.time_scale;
        return v >= -9.2e18 && v <= 9.2e18 ? static_cast<int64_t>(v) : AV_NOPTS_VALUE;
    };
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts = scaled(pkt->dts + offset);
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts = scaled(pkt->pts + offset);
    correctDiscontinuity(state, file, ist, pkt);
    // Records the corrected DTS in microseconds, for the first-packet check of the file's other
    // streams.
    if (pkt->dts != AV_NOPTS_VALUE)
        file.last_ts = av_rescale_q(pkt->dts, ist.stream->time_base, us);
    if (state.opts.debug_ts)
        state.log(AV_LOG_INFO,
                  "demuxer+driver -> ist_index:%d type:%s pkt_pts:%s pkt_pts_time:%s pkt_dts:%s pkt_dts_time:%s "
                  "off:%s off_time:%s\n",
                  index, type ? type : "unknown", ts_text(pkt->pts).c_str(),
                  ts_time_text(pkt->pts, ist.stream->time_base).c_str(), ts_text(pkt->dts).c_str(),
                  ts_time_text(pkt->dts, ist.stream->time_base).c_str(), ts_text(file.ts_offset).c_str(),
                  ts_time_text(file.ts_offset, us).c_str());
    sub2video_heartbeat(state, file, pkt->pts, ist.stream->time_base);
    ret = decode_packet(state, ist, index, pkt);
    av_packet_unref(pkt);
    return ret < 0 ? ret : 0;
}

// Performs one scheduling step: picks an output, finds the input stream that feeds it, reads one
// packet there and reaps any frames the filters give. Returns 0 to go on, AVERROR_EOF when nothing
// is left to read, or an error.
int transcodeStep(DriverRunState& state)
{
    DriverOutputStream* ost = chooseOutput(state);
    // When no output was chosen and any stream is starved, all block and starved flags are cleared
    // and the loop sleeps 10 ms before trying again. Otherwise every output is done.
    if (!ost) {
        bool starved = false;
        for (auto& o : state.output_streams)
            starved |= o->starved != 0;
        if (starved) {
            for (auto& f : state.input_files)
                f->would_block = 0;
            for (auto& o : state.output_streams)
                o->starved = 0;
            av_usleep(10000);
            return 0;
        }
        state.log(AV_LOG_VERBOSE, "No more inputs to read from, finishing.\n");
        return AVERROR_EOF;
    }
    DriverInputStream* ist = nullptr;
    // A direct graph has one input, fed straight from its decoder. Once that input has ended, the
    // stream's queued audio is encoded and the stream is closed.
    if (ost->filter && ost->filter->graph->direct) {
        // Fed by its input's decoder without the graph: read that input until it has ended.
        const DriverInputFilter& in = *ost->filter->graph->inputs[0];
        if (in.ended) {
            encode_queued_audio(state, *ost);
            close_output_stream(state, *ost);
            return 0;
        }
        ist = in.stream;
    } else if (ost->filter) {
        DriverFilterGraph& fg = *ost->filter->graph;
        // Asks the graph for a frame on its oldest output. Success and the graph's end both reap
        // frames, and at the end every output of the graph is also flushed and closed.
        const int ret = avfilter_graph_request_oldest(fg.graph);
        if (ret >= 0)
            return reap_frames(state);
        if (ret == AVERROR_EOF) {
            const int reaped = reap_frames(state);
            for (auto& out : fg.outputs) {
                encode_queued_audio(state, *out->stream);
                close_output_stream(state, *out->stream);
            }
            return reaped;
        }
        if (ret != AVERROR(EAGAIN))
            return ret;
        // The graph needs input. Among files that are neither blocked nor at their end, the buffer
        // source with the most failed requests names the stream to read; an input with no failed
        // requests is never chosen. If none qualifies, all of the graph's outputs are marked
        // starved, so the next chooseOutput can stop on them.
        unsigned mostFailed = 0;
        for (auto& in : fg.inputs) {
            const DriverInputFile& file = *state.input_files[in->stream->file_index];
            if (file.would_block || file.at_end)
                continue;
            const unsigned failed = av_buffersrc_get_nb_failed_requests(in->filter);
            if (failed > mostFailed) {
                mostFailed = failed;
                ist = in->stream;
            }
        }
        if (!ist) {
            for (auto& out : fg.outputs)
                out->stream->starved = 1;
            return 0;
        }
    } else {
        // Unfiltered outputs, such as stream copies, read from the input stream they take their
        // packets from. A missing source is logged as an assertion failure.
        if (ost->source_index < 0) {
            state.log(AV_LOG_PANIC, "Assertion %s failed at %s:%d\n", "ost->source_index >= 0", __FILE__, __LINE__);
            return AVERROR_BUG;
        }
        ist = state.input_streams[ost->source_index].get();
    }
    const int ret = processInput(state, ist->file_index);
    // EAGAIN from a blocked file marks the output starved, so a later step can sleep. EAGAIN at a
    // file's end just returns 0, and AVERROR_EOF is turned into 0 as well.
    if (ret == AVERROR(EAGAIN)) {
        if (state.input_files[ist->file_index]->would_block)
            ost->starved = 1;
        return 0;
    }
    if (ret < 0)
        return ret == AVERROR_EOF ? 0 : ret;
    return reap_frames(state);
}

} // namespace

// Runs the whole conversion after setup and returns 0 once the outputs are finished. Only setup
// and reader start failures are returned; errors met in the loop or while draining are recorded in
// state.outcome instead.
int run_transcode(DriverRunState& state)
{
    int ret = transcode_setup(state);
    if (ret < 0)
        return ret;
    if (state.opts.stdin_interaction && state.access.announce_keys)
        state.log(AV_LOG_INFO, "Press [q] to stop, [?] for help\n");
    // Background readers are started only for a metadata_variant run with two or more inputs, and
    // they are stopped again if starting fails.
    if (state.metadata_variant && state.input_files.size() >= 2 && (ret = start_readers(state)) < 0) {
        stop_readers(state);
        return ret;
    }

    RunOutcome& outcome = state.outcome;
    outcome.inputs.resize(state.input_files.size());
    using Stopper = RunOutcome::Stopper;
    // Each pass checks, in this order, the stop flag, a key press, a signal when no key checker is
    // set, and whether any output still needs data, before running one transcodeStep. A signal
    // counted at stop time marks the run as stopped by Signal.
    for (;;) {
        if (state.stop_flag.load(std::memory_order_relaxed)) {
            outcome.stopped_by = state.signal_count.load() != 0 ? Stopper::Signal : Stopper::Cancel;
            break;
        }
        const int64_t now = state.clock();
        if (state.opts.stdin_interaction && state.key_check && state.key_check(now)) {
            outcome.stopped_by = state.signal_count.load() != 0 ? Stopper::Signal : Stopper::Key;
            break;
        }
        if (state.opts.stdin_interaction && !state.key_check && state.signal_count.load() != 0) {
            outcome.stopped_by = Stopper::Signal;
            break;
        }
        if (!needOutput(state)) {
            state.log(AV_LOG_VERBOSE, "No more output streams to write to, finishing.\n");
            break;
        }
        ret = transcodeStep(state);
        // EOF and EAGAIN from a step are not fatal; the loop goes back to the checks above.
        if (ret == AVERROR_EOF || ret == AVERROR(EAGAIN))
            continue;
        if (ret < 0) {
            // The outputs are finished, but hold only what came before the error.
            state.log(AV_LOG_ERROR, "Error while filtering: %s\n", error_text(ret).c_str());
            outcome.fail(RunOutcome::LoopError);
            break;
        }
        // Progress is reported only after steps that succeeded.
        report_progress(state, false, now);
    }
    // The signals that ended the loop leave the outputs to be finished.
    state.finishing_signals.store(state.signal_count.load());
    // A tag rewrite stopped halfway holds only part of its source: never report it as a success.
    if (state.metadata_variant && outcome.stopped_by != Stopper::None && needOutput(state)) {
        state.log(AV_LOG_WARNING, "Conversion stopped before the end of its input.\n");
        outcome.fail(RunOutcome::StoppedEarly);
    }
    stop_readers(state);

    // Flushes, once each, the decoders of inputs that never reached their end, using a null
    // packet.
    for (size_t i = 0; i < state.input_streams.size(); i++) {
        DriverInputStream& ist = *state.input_streams[i];
        if (ist.decode_for && !state.input_files[ist.file_index]->at_end)
            decode_packet(state, ist, static_cast<int>(i), nullptr);
    }
    // After a stop, only up to what the inputs gave.
    const bool stopped = state.stop_flag.load(std::memory_order_relaxed) != 0;
    // When stopped is set, graphs are drained only up to what their inputs gave. A failed drain
    // records a loop error, but the remaining steps still run.
    for (auto& fg : state.filtergraphs) {
        if (drain_filtergraph(state, *fg, stopped) < 0)
            outcome.fail(RunOutcome::LoopError);
    }
    // Encoders are finished before the trailers are written, and the input and audio checks run
    // after the trailers, before the final progress report.
    finish_encoding(state);
    terminal_restore();
    write_trailers(state);
    judge_inputs(state);
    check_audio_written(state);
    check_decode_error_rate(state);
    report_progress(state, true, state.clock());
    return 0;
}

} // namespace driver
