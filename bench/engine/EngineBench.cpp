// Cost of the playback engine per second of audio, for 44.1 kHz/16 and 192 kHz/24 stereo FLAC:
//  (a) decoding alone (demux + decode),
//  (b) the plain path: decode + resample/convert to the output format (the decoder's blocks),
//  (c) the equaliser path: decode + resample to the chain's rate + pre-gain + 12 bands + shelf,
//      and, to show what the filters cost, the same with the filters bypassed.
// Each figure is the best of three runs, as × real time and as the ratio of its cost to (a).

#include "core/HVAudioDecoder.h"
#include "core/HVGlobalData.h"
#include "platform/foundation/Log.h"
#include "tests/support/FlacFixture.h"
#include "tests/support/TempDir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Three runs and the shortest kept; best starts at 1e9, so the first run always replaces it.
double bestSeconds(const std::function<void()>& run)
{
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// Aborts if the file cannot be opened or probed and takes stream 0 as the audio; the other calls'
// results are not checked.
void decodeOnly(const std::string& path)
{
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(ctx, nullptr) < 0)
        std::abort();
    const AVCodec* codec = avcodec_find_decoder(ctx->streams[0]->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, ctx->streams[0]->codecpar);
    avcodec_open2(dec, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool eof = false;
    while (!eof) {
        // At the end of the packets one null packet is sent to flush the decoder; the frames it
        // returns are drained below before the loop ends.
        if (av_read_frame(ctx, pkt) < 0) {
            eof = true;
            avcodec_send_packet(dec, nullptr);
        } else {
            avcodec_send_packet(dec, pkt);
            av_packet_unref(pkt);
        }
        // Frames are received and dropped: only the decoding is timed.
        while (avcodec_receive_frame(dec, frame) == 0)
            ;
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&ctx);
}

void engine(const std::string& path, std::vector<std::uint8_t>& sink)
{
    HVAudioDecoder d;
    d.initCodec();
    if (d.loadFile(path) != 0)
        std::abort();
    nlohmann::json meta;
    std::vector<std::uint8_t> art;
    d.getAudioInfo(path, meta, art);
    // The loop ends after three calls that decoded nothing; a negative result moves on to the next
    // packet without counting.
    for (int empty = 0; empty < 3;) {
        const long n = d.decodeAudio();
        if (n <= 0) {
            empty += n == 0;
            d.nextPacket();
            continue;
        }
        // Copies the n decoded bytes into sink, which holds kAudioBufferBytes.
        d.getAudioBuffer(sink.data(), n);
        d.nextPacket();
    }
}

void line(const std::string& name, double audioSeconds, double seconds, double decodeSeconds)
{
    // For example, 60 s of audio in 0.5 s prints 120.0 x real time; a run of 0.75 s against a 0.5
    // s decode prints (1.50).
    std::printf("%s: %.1f x real time (%.2f)\n", name.c_str(), audioSeconds / seconds, seconds / decodeSeconds);
}

} // namespace

int main()
{
    vorn::test::TempDir home;
    // HOME points into the temporary folder before the global data is first taken below.
    setenv("HOME", home.path().c_str(), 1);
    // The hook drops every log line, so standard output holds only the figures.
    platform::setLogHook([](const std::string&) {});
    HVGlobalData& g = HVGlobalData::theGlobalData();
    std::vector<std::uint8_t> sink(HVAudioDecoder::kAudioBufferBytes);

    struct Source {
        const char* name;
        unsigned rate, bits;
    };
    for (const Source& s : {Source{"44.1k/16", 44100, 16}, Source{"192k/24", 192000, 24}}) {
        const double audioSeconds = 60;
        const std::string path = home.file(std::string("bench-") + std::to_string(s.rate) + ".flac");
        // 60 seconds of stereo frames: 2,646,000 at 44.1 kHz, 11,520,000 at 192 kHz.
        vorn::test::writeFlac(path, vorn::test::PcmSpec{2, s.rate, s.bits, false, static_cast<std::size_t>(audioSeconds * s.rate)});

        const double decode = bestSeconds([&] { decodeOnly(path); });
        line(std::string("engine ") + s.name + " decode", audioSeconds, decode, decode);

        // The global settings carry over into every later run, so the order matters: the plain run
        // needs the equaliser off, and bypass must be on before the filters-bypassed run and off
        // before the filtered one.
        g.setIsOSEQModeOn(false);
        g.setIsDACModeOn(false);
        g.setOutSampleRate(1);
        g.setOutSampleBit(s.bits);
        const double plain = bestSeconds([&] { engine(path, sink); });
        line(std::string("engine ") + s.name + " plain", audioSeconds, plain, decode);

        g.setIsOSEQModeOn(true);
        g.setIsOSEQBypass(true);
        const double upsample = bestSeconds([&] { engine(path, sink); });
        line(std::string("engine ") + s.name + " equaliser rate, filters bypassed", audioSeconds, upsample, decode);

        g.setIsOSEQBypass(false);
        g.setIsBassGainOn(true);
        g.setBassGain(4.0f);
        // Twelve band gains, one for each of the 12 bands.
        g.setEqGainValues({3, -2, 1, 0, 2, -3, 4, 1, -1, 2, 0, 3});
        const double eq = bestSeconds([&] { engine(path, sink); });
        line(std::string("engine ") + s.name + " equaliser", audioSeconds, eq, decode);
    }
    return 0;
}
