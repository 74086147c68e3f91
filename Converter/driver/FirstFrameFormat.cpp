/*
 * Finds the sample format of audio streams that learn it only from a decoded frame. It decodes
 * each stream ahead with a decoder of its own, and queues every packet it reads on the file's
 * read_ahead list. read_input_packet returns those queued packets first, in order, and only then
 * reads from the reader or the demuxer, so the main decode still gets every packet.
 */
#include "Converter/driver/FirstFrameFormat.h"

#include "Converter/driver/ReaderThreads.h"

#include <memory>

namespace driver {

namespace {

// Most packet bytes read ahead for one stream.
constexpr int64_t kReadAheadLimit = 32 << 20;

// Lets the unique_ptr free the probe decoder on every early return.
struct DecoderCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

// Sets format to that of the first frame of ist, read ahead from file; AV_SAMPLE_FMT_NONE when
// none comes within the limit. 0 or an error.
int firstFrameFormat(DriverInputFile& file, const DriverInputStream& ist, int& format)
{
    format = AV_SAMPLE_FMT_NONE;
    std::unique_ptr<AVCodecContext, DecoderCloser> dec(avcodec_alloc_context3(ist.decoder));
    if (!dec)
        return AVERROR(ENOMEM);
    int ret = avcodec_parameters_to_context(dec.get(), ist.stream->codecpar);
    if (ret < 0)
        return ret;
    dec->pkt_timebase = ist.stream->time_base;
    if ((ret = avcodec_open2(dec.get(), ist.decoder, nullptr)) < 0)
        return ret;
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return AVERROR(ENOMEM);
    int64_t bytes = 0;
    // bytes counts only ist's packets; packets of other streams are queued but not counted toward
    // the limit.
    while (format == AV_SAMPLE_FMT_NONE && bytes < kReadAheadLimit) {
        AVPacket* pkt = av_packet_alloc();
        if (!pkt) {
            ret = AVERROR(ENOMEM);
            break;
        }
        if (av_read_frame(file.demuxer, pkt) < 0) {
            av_packet_free(&pkt); // the loop meets the end (or the error) again
            break;
        }
        // Each packet is queued before the stream check, so the replay keeps the file's order
        // across all streams.
        file.read_ahead.push_back(pkt);
        if (pkt->stream_index != ist.stream->index)
            continue;
        bytes += pkt->size;
        if (avcodec_send_packet(dec.get(), pkt) < 0)
            continue; // a packet that does not decode: the decode proper counts it
        // One receive per packet; a decoder that needs more input yields no frame here and the
        // loop reads on.
        if (avcodec_receive_frame(dec.get(), frame) >= 0)
            format = frame->format;
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
    // ret is negative here only after a failed packet allocation.
    return ret < 0 ? ret : 0;
}

} // namespace

int learn_first_frame_formats(DriverRunState& state)
{
    for (auto& ist : state.input_streams) {
        // Skips streams that are not decoded, have no decoder, are not audio, or already hold a
        // sample format (a value of 0 or more).
        if (!ist->decode_for || !ist->decoder || ist->decoder_context->codec_type != AVMEDIA_TYPE_AUDIO
            || ist->last_sample_format >= 0)
            continue;
        DriverInputFile& file = *state.input_files[ist->file_index];
        int format = AV_SAMPLE_FMT_NONE;
        const int ret = firstFrameFormat(file, *ist, format);
        if (ret < 0)
            return ret;
        if (format != AV_SAMPLE_FMT_NONE) {
            state.log(AV_LOG_VERBOSE, "Input stream #%d:%d takes its sample format %s from its first frame\n",
                      ist->file_index, ist->stream->index, av_get_sample_fmt_name(static_cast<AVSampleFormat>(format)));
            ist->last_sample_format = format;
        }
    }
    return 0;
}

int read_input_packet(DriverInputFile& file, AVPacket* pkt)
{
    if (!file.read_ahead.empty()) {
        AVPacket* next = file.read_ahead.front();
        file.read_ahead.pop_front();
        // The move leaves next empty, so av_packet_free releases only its shell.
        av_packet_move_ref(pkt, next);
        av_packet_free(&next);
        return 0;
    }
    return file.packet_queue ? receive_packet(file, pkt) : av_read_frame(file.demuxer, pkt);
}

} // namespace driver
