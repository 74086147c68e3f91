#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn::test {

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

// The container's start or length of the first audio stream, in its time base.
inline std::optional<int64_t> containerTime(const std::string& path, bool start)
{
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<int64_t> time;
    if (avformat_find_stream_info(ic, nullptr) >= 0) {
        const int s = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        const int64_t t = s < 0 ? AV_NOPTS_VALUE : start ? ic->streams[s]->start_time : ic->streams[s]->duration;
        if (t != AV_NOPTS_VALUE)
            time = t;
    }
    avformat_close_input(&ic);
    return time;
}
inline std::optional<int64_t> containerLength(const std::string& path) { return containerTime(path, false); }
inline std::optional<int64_t> containerStart(const std::string& path) { return containerTime(path, true); }

// Calls onFrame with every frame of the first audio stream, decoded; false when the file or its
// decoder cannot be opened.
template <typename OnFrame>
bool forEachDecodedFrame(const std::string& path, OnFrame onFrame)
{
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return false;
    const int index = avformat_find_stream_info(ic, nullptr) >= 0
        ? av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)
        : -1;
    const AVCodec* codec = index >= 0 ? avcodec_find_decoder(ic->streams[index]->codecpar->codec_id) : nullptr;
    AVCodecContext* dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool opened = false;
    if (dec && avcodec_parameters_to_context(dec, ic->streams[index]->codecpar) >= 0
        && avcodec_open2(dec, codec, nullptr) >= 0) {
        opened = true;
        auto drain = [&] {
            while (avcodec_receive_frame(dec, frame) >= 0) {
                onFrame(*frame);
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(ic, pkt) >= 0) {
            if (pkt->stream_index == index && avcodec_send_packet(dec, pkt) >= 0)
                drain();
            av_packet_unref(pkt);
        }
        avcodec_send_packet(dec, nullptr);
        drain();
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&ic);
    return opened;
}

// Samples per channel of the first audio stream, decoded.
inline int64_t decodedSamples(const std::string& path)
{
    int64_t samples = 0;
    return forEachDecodedFrame(path, [&](const AVFrame& f) { samples += f.nb_samples; }) ? samples : -1;
}

// The first audio stream's integer samples, decoded: interleaved, each one moved to the top of
// 32 bits, so that a 16-bit and a 32-bit copy of the same audio compare equal. Float frames are
// not read (channels stays 0).
struct DecodedPcm {
    int channels = 0;
    int sampleRate = 0;
    std::vector<int32_t> samples;
    int64_t frames() const { return channels ? static_cast<int64_t>(samples.size()) / channels : 0; }
};

inline DecodedPcm decodedPcm(const std::string& path)
{
    DecodedPcm pcm;
    bool integers = true;
    forEachDecodedFrame(path, [&](const AVFrame& f) {
        const auto format = static_cast<AVSampleFormat>(f.format);
        const int bytes = av_get_bytes_per_sample(format);
        const AVSampleFormat packed = av_get_packed_sample_fmt(format);
        integers = integers && (packed == AV_SAMPLE_FMT_S16 || packed == AV_SAMPLE_FMT_S32);
        if (!integers)
            return;
        pcm.channels = f.ch_layout.nb_channels;
        pcm.sampleRate = f.sample_rate;
        const bool planar = av_sample_fmt_is_planar(format);
        for (int i = 0; i < f.nb_samples; i++)
            for (int c = 0; c < pcm.channels; c++) {
                const uint8_t* at = planar ? f.extended_data[c] + i * bytes : f.data[0] + (i * pcm.channels + c) * bytes;
                pcm.samples.push_back(bytes == 2 ? static_cast<int32_t>(static_cast<uint32_t>(*reinterpret_cast<const int16_t*>(at)) << 16)
                                                 : *reinterpret_cast<const int32_t*>(at));
            }
    });
    if (!integers)
        pcm = {};
    return pcm;
}

// Empty when both hold the same samples, else where they first differ.
inline std::string pcmDifference(const DecodedPcm& got, const DecodedPcm& want)
{
    if (got.channels != want.channels || got.sampleRate != want.sampleRate)
        return std::to_string(got.channels) + " channels at " + std::to_string(got.sampleRate) + " Hz instead of "
            + std::to_string(want.channels) + " at " + std::to_string(want.sampleRate);
    const auto [g, w] = std::mismatch(got.samples.begin(), got.samples.end(), want.samples.begin(), want.samples.end());
    if (g == got.samples.end() && w == want.samples.end())
        return {};
    const std::string lengths = std::to_string(got.frames()) + " frames instead of " + std::to_string(want.frames());
    if (g == got.samples.end() || w == want.samples.end())
        return lengths;
    return lengths + ", first differing at frame " + std::to_string((g - got.samples.begin()) / got.channels);
}

// The frames [from, from + count) of a decoded source, as decodedPcm gives them.
inline DecodedPcm pcmSlice(const DecodedPcm& pcm, int64_t from, int64_t count)
{
    DecodedPcm slice = pcm;
    slice.samples.assign(pcm.samples.begin() + from * pcm.channels, pcm.samples.begin() + (from + count) * pcm.channels);
    return slice;
}

} // namespace vorn::test
