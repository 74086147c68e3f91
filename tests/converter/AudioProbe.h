/*
 * Probes a media file for the tests through libavformat and libavcodec: one function lists the
 * packet durations of the best audio stream, the other decodes that stream and counts its samples
 * per channel. Each opens the file itself and releases all it allocates before returning.
 */
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::test {

// Filled by audioPackets; ok stays false, and durations empty, when the file cannot be opened or
// holds no audio stream.
struct Packets {
    bool ok = false;
    std::vector<int64_t> durations; // of the first audio stream, in its time base
};

inline Packets audioPackets(const std::string& path)
{
    Packets p;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return p;
    const int index = avformat_find_stream_info(ic, nullptr) >= 0
        ? av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)
        : -1;
    AVPacket* pkt = av_packet_alloc();
    while (index >= 0 && av_read_frame(ic, pkt) >= 0) {
        if (pkt->stream_index == index)
            p.durations.push_back(pkt->duration);
        av_packet_unref(pkt);
    }
    p.ok = index >= 0;
    av_packet_free(&pkt);
    avformat_close_input(&ic);
    return p;
}

// Samples per channel of the first audio stream, decoded.
inline int64_t decodedSamples(const std::string& path)
{
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    const int index = avformat_find_stream_info(ic, nullptr) >= 0
        ? av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)
        : -1;
    const AVCodec* codec = index >= 0 ? avcodec_find_decoder(ic->streams[index]->codecpar->codec_id) : nullptr;
    AVCodecContext* dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // -1 marks a file that cannot be opened or decoded, while a readable stream without frames
    // gives 0.
    int64_t samples = -1;
    if (dec && avcodec_parameters_to_context(dec, ic->streams[index]->codecpar) >= 0
        && avcodec_open2(dec, codec, nullptr) >= 0) {
        samples = 0;
        // Receives until the decoder wants more input, since one packet can yield several frames.
        auto drain = [&] {
            while (avcodec_receive_frame(dec, frame) >= 0) {
                samples += frame->nb_samples;
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(ic, pkt) >= 0) {
            if (pkt->stream_index == index && avcodec_send_packet(dec, pkt) >= 0)
                drain();
            av_packet_unref(pkt);
        }
        // A null packet flushes the decoder so that frames it still holds after the last packet
        // are counted as well.
        avcodec_send_packet(dec, nullptr);
        drain();
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&ic);
    return samples;
}

} // namespace vorn::test
