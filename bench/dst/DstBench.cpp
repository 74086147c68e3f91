// Frames per second of the DST decoder on 1, 2 and all processors, against real time (75 frames
// a second for one stereo DSD64 stream) and against libavcodec's single-threaded dst decoder on
// the same frames. libavcodec's dst decoder also turns the DSD into PCM; the time of its plain
// dsd_msbf decoder on the source shows that part's share.
#include "libdstdec/dst_decoder.h"
#include "tests/support/DstEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace vorn::test;

namespace {

constexpr int kChannels = 2;
// The 150 frames are cut from one test signal, each 2 × kDstBytesPerChannel bytes long.
constexpr int kFrames = 150;   // 2 s of music
// Each figure decodes all 150 frames four times, so 600 frames are timed.
constexpr int kRounds = 4;
// line() divides by this, so 150 frames/s prints as 2.00x real time.
constexpr double kRealTime = 75.0;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Delivery callback: adds each block's length to the size_t passed as user, so ours() can check
// that every byte came out.
void countBytes(uint8_t*, size_t length, void* user)
{
    *static_cast<size_t*>(user) += length;
}

// Frames a second of our decoder with the given thread count, or 0 on failure.
double ours(const std::vector<std::vector<uint8_t>>& frames, int threads)
{
    size_t delivered = 0;
    // The clock starts before the decoder is created, so setting up its threads counts in the
    // figure.
    const auto start = Clock::now();
    dst_decoder* decoder = dst_decoder_create_with(kChannels, countBytes, nullptr, &delivered, {threads, nullptr});
    if (!decoder)
        return 0.0;
    // Any nonzero return from a frame ends the run with 0 instead of a rate.
    for (int round = 0; round < kRounds; ++round)
        for (const auto& f : frames)
            if (dst_decoder_decode(decoder, f.data(), f.size()) != 0)
                return 0.0;
    // The time is read only after this returns, so the work it completes counts in the figure.
    if (finish_decoding_jobs(decoder) != 0)
        return 0.0;
    const double elapsed = seconds(start);
    // For example, 4 rounds × 150 frames × 2 channels gives 1,200 × kDstBytesPerChannel bytes; a
    // short total yields 0 rather than a rate for partial work.
    const size_t expected = static_cast<size_t>(kRounds) * frames.size() * kChannels * kDstBytesPerChannel;
    return delivered == expected ? kRounds * static_cast<double>(frames.size()) / elapsed : 0.0;
}

// Frames a second of one libavcodec decoder over the packets, or 0 on failure.
double libavcodec(AVCodecID id, const std::vector<std::vector<uint8_t>>& packets)
{
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!ctx)
        return 0.0;
    av_channel_layout_default(&ctx->ch_layout, kChannels);
    ctx->sample_rate = 352800;
    // These are set before avcodec_open2, which reads them; thread_count 1 keeps the comparison
    // single-threaded.
    ctx->thread_count = 1;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    double rate = 0.0;
    if (avcodec_open2(ctx, codec, nullptr) == 0 && packet && frame) {
        int decoded = 0;
        const auto start = Clock::now();
        for (int round = 0; round < kRounds; ++round) {
            for (const auto& p : packets) {
                // A failed allocation leaves only this round's loop, so the frame count falls
                // short and the rate stays 0.
                if (av_new_packet(packet, static_cast<int>(p.size())) < 0)
                    break;
                std::memcpy(packet->data, p.data(), p.size());
                if (avcodec_send_packet(ctx, packet) == 0)
                    while (avcodec_receive_frame(ctx, frame) == 0)
                        ++decoded;
                av_packet_unref(packet);
            }
        }
        const double elapsed = seconds(start);
        // A rate is given only for exactly one frame per packet: 4 × 150 = 600 frames.
        if (decoded == kRounds * static_cast<int>(packets.size()))
            rate = decoded / elapsed;
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return rate;
}

void line(const char* name, double fps, double reference, const char* against)
{
    // A reference of 0 (libavcodec failed) prints 0.00x instead of dividing by zero.
    std::printf("%s: %.1f frames/s (%.2fx real time, %.2fx %s)\n", name, fps, fps / kRealTime,
                reference > 0 ? fps / reference : 0.0, against);
}

} // namespace

int main()
{
    const auto signal = dsdTestSignal(kChannels, kFrames, 1);
    const size_t frameSize = static_cast<size_t>(kChannels) * kDstBytesPerChannel;
    std::vector<std::vector<uint8_t>> sources;
    std::vector<std::vector<uint8_t>> frames;
    size_t coded = 0;
    for (int i = 0; i < kFrames; ++i) {
        // Frame i's source is bytes [i × frameSize, (i + 1) × frameSize) of the signal.
        sources.emplace_back(signal.begin() + static_cast<long>(i * frameSize),
                             signal.begin() + static_cast<long>((i + 1) * frameSize));
        frames.push_back(dstEncodeFrame(dstDesignFrame(sources.back(), kChannels, DstDesign{64, 48, 2, 2, false, false}),
                                        sources.back()).bytes);
        coded += frames.back().size();
    }
    // Coded bytes against 150 plain frames, as a percentage.
    std::printf("dst frames: %d stereo DSD64, filter order 64, %.1f %% of plain size (1.00x)\n", kFrames,
                100.0 * static_cast<double>(coded) / static_cast<double>(kFrames * frameSize));

    const double av = libavcodec(AV_CODEC_ID_DST, frames);
    // dsd_msbf gets the uncoded sources, so its time is the DSD-to-PCM work alone.
    const double pcm = libavcodec(AV_CODEC_ID_DSD_MSBF, sources);
    // Measured against itself, so this line is the 1.00x baseline.
    line("libavcodec dst", av, av, "libavcodec dst");
    line("libavcodec dsd_msbf (its DSD to PCM part)", pcm, av, "libavcodec dst");

    // Thread counts: 1, then 2 when there are at least two processors, then all when there are
    // more than two; on two processors the list is just 1 and 2, with no duplicate.
    const int all = dst_processor_count();
    std::vector<int> counts{1};
    if (all >= 2)
        counts.push_back(2);
    if (all > 2)
        counts.push_back(all);
    for (int threads : counts) {
        char name[64];
        std::snprintf(name, sizeof name, "dst decoder %d thread%s", threads, threads == 1 ? "" : "s");
        line(name, ours(frames, threads), av, "libavcodec dst");
    }
    // Only a libavcodec dst failure fails the program; a failed run of ours prints 0 frames/s.
    return av > 0 ? 0 : 1;
}
