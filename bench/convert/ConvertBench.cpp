// Seconds of audio converted per second of wall time: one driver job (WAV to FLAC) against a bare
// libav loop doing the same work (demux, decode, encode, write the FLAC file) on the same input,
// then five work slots at once against one job, beside five bare loops at once, which shows what
// the machine itself gives five workers. The rounds interleave the runs and each figure is the
// best of its rounds after a warm-up round, so that a moment of load elsewhere on the machine
// falls on every run alike and does not decide a figure.
#include "Converter/driver/DriverEntries.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
}

#include <algorithm>
#include <array>
#include <functional>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr double kSeconds = 300.0; // length of the input: long enough that set-up costs do not count
constexpr int kSlots = 5;
constexpr int kRounds = 7;

using Clock = std::chrono::steady_clock;
using Entry = int32_t (*)(int32_t, int, char**, av_encoder_progress_fn);
const Entry kEntries[kSlots] = {av_0_encoder_main, av_1_encoder_main, av_2_encoder_main, av_3_encoder_main,
                                av_4_encoder_main};

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One silent driver run in slot n; true on success.
bool driverJob(int n, const std::string& input, const std::string& output)
{
    std::vector<std::string> args = {"vorn-convert", "-d", "-y", "-i", input, "-codec:a", "flac", output};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return kEntries[n](n, static_cast<int>(argv.size()), argv.data(), nullptr) == 0;
}

// Sends frame (none to flush) and writes the packets to oc; false on an encoder or write error.
bool encode(AVCodecContext* enc, AVFormatContext* oc, AVFrame* frame, AVPacket* pkt, long& packets)
{
    if (avcodec_send_frame(enc, frame) < 0)
        return false;
    int ret;
    while ((ret = avcodec_receive_packet(enc, pkt)) >= 0) {
        packets++;
        av_packet_rescale_ts(pkt, enc->time_base, oc->streams[0]->time_base);
        if (av_write_frame(oc, pkt) < 0)
            return false;
    }
    return ret == AVERROR(EAGAIN) || ret == AVERROR_EOF;
}

// A FLAC file at path for the encoder's stream, its header written; null on failure.
AVFormatContext* openOutput(const std::string& path, const AVCodecContext* enc)
{
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, "flac", path.c_str()) < 0)
        return nullptr;
    AVStream* stream = avformat_new_stream(oc, nullptr);
    const bool ok = stream && avcodec_parameters_from_context(stream->codecpar, enc) >= 0
        && (stream->time_base = enc->time_base, avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0)
        && avformat_write_header(oc, nullptr) >= 0;
    if (!ok) {
        avio_closep(&oc->pb);
        avformat_free_context(oc);
        return nullptr;
    }
    return oc;
}

// The same work with nothing around it: demux, decode, encoder-sized frames, encode, write.
bool bareLoop(const std::string& input, const std::string& output)
{
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, input.c_str(), nullptr, nullptr) < 0)
        return false;
    bool ok = avformat_find_stream_info(ic, nullptr) >= 0 && ic->nb_streams == 1;
    const AVCodecParameters* par = ok ? ic->streams[0]->codecpar : nullptr;
    const AVCodec* decoder = par ? avcodec_find_decoder(par->codec_id) : nullptr;
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_FLAC);
    AVCodecContext* dec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    AVCodecContext* enc = encoder ? avcodec_alloc_context3(encoder) : nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVFrame* chunk = av_frame_alloc();
    AVAudioFifo* fifo = nullptr;
    ok = ok && dec && enc && pkt && frame && chunk && avcodec_parameters_to_context(dec, par) >= 0
        && avcodec_open2(dec, decoder, nullptr) >= 0;
    if (ok) {
        enc->sample_rate = dec->sample_rate;
        enc->sample_fmt = dec->sample_fmt;
        enc->time_base = AVRational{1, dec->sample_rate};
        ok = av_channel_layout_copy(&enc->ch_layout, &dec->ch_layout) >= 0 && avcodec_open2(enc, encoder, nullptr) >= 0
            && (fifo = av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, enc->frame_size));
    }
    AVFormatContext* oc = ok ? openOutput(output, enc) : nullptr;
    ok = ok && oc;
    long packets = 0;
    int64_t pts = 0;
    auto drainFifo = [&](bool all) {
        while (ok && (av_audio_fifo_size(fifo) >= enc->frame_size || (all && av_audio_fifo_size(fifo) > 0))) {
            av_frame_unref(chunk);
            chunk->nb_samples = std::min(enc->frame_size, av_audio_fifo_size(fifo));
            chunk->format = enc->sample_fmt;
            chunk->sample_rate = enc->sample_rate;
            ok = av_channel_layout_copy(&chunk->ch_layout, &enc->ch_layout) >= 0 && av_frame_get_buffer(chunk, 0) >= 0
                && av_audio_fifo_read(fifo, reinterpret_cast<void**>(chunk->data), chunk->nb_samples) >= 0;
            chunk->pts = pts;
            pts += chunk->nb_samples;
            ok = ok && encode(enc, oc, chunk, pkt, packets);
        }
    };
    auto decode = [&](const AVPacket* in) {
        ok = avcodec_send_packet(dec, in) >= 0;
        while (ok && avcodec_receive_frame(dec, frame) >= 0) {
            ok = av_audio_fifo_write(fifo, reinterpret_cast<void**>(frame->data), frame->nb_samples) >= 0;
            av_frame_unref(frame);
            drainFifo(false);
        }
    };
    while (ok && av_read_frame(ic, pkt) >= 0) {
        decode(pkt);
        av_packet_unref(pkt);
    }
    if (ok)
        decode(nullptr);
    drainFifo(true);
    ok = ok && encode(enc, oc, nullptr, pkt, packets) && packets > 0;
    if (oc) {
        ok = av_write_trailer(oc) >= 0 && ok;
        ok = avio_closep(&oc->pb) >= 0 && ok;
        avformat_free_context(oc);
    }
    av_audio_fifo_free(fifo);
    av_frame_free(&chunk);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&enc);
    avcodec_free_context(&dec);
    avformat_close_input(&ic);
    return ok;
}

// Runs every five at once in threads; true when all of them succeeded.
template <class F>
bool fiveAtOnce(F run)
{
    std::vector<char> results(kSlots, 0);
    std::vector<std::thread> threads;
    for (int n = 0; n < kSlots; n++)
        threads.emplace_back([&, n] { results[n] = run(n); });
    for (std::thread& t : threads)
        t.join();
    return std::all_of(results.begin(), results.end(), [](char r) { return r != 0; });
}

// Shortest wall times of the runs, taken in turn round after round (the first round warms up);
// negative for a run that failed.
template <size_t N>
std::array<double, N> bestSeconds(const std::array<std::function<bool()>, N>& runs)
{
    std::array<double, N> best;
    best.fill(1e9);
    for (int round = 0; round <= kRounds; round++) {
        for (size_t i = 0; i < N; i++) {
            if (best[i] < 0)
                continue;
            const auto start = Clock::now();
            const bool ok = runs[i]();
            const double seconds = since(start);
            if (!ok)
                best[i] = -1;
            else if (round > 0)
                best[i] = std::min(best[i], seconds);
        }
    }
    return best;
}

} // namespace

int main()
{
    vorn::test::TempDir dir;
    const std::string input = dir.file("in.wav");
    vorn::test::writeWav(input, 44100, 2, kSeconds);
    av_log_set_level(AV_LOG_QUIET);
    // The driver echoes every vector on standard output: send it away while the jobs run.
    std::fflush(stdout);
    const int kept = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (kept < 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0)
        return 1;
    close(null);

    const auto slotFile = [&](const char* kind, int n) { return dir.file(kind + std::to_string(n) + ".flac"); };
    const auto [bareTime, oneTime, fiveTime, fiveBareTime] = bestSeconds<4>({
        [&] { return bareLoop(input, dir.file("bare.flac")); },
        [&] { return driverJob(0, input, dir.file("one.flac")); },
        [&] { return fiveAtOnce([&](int n) { return driverJob(n, input, slotFile("slot", n)); }); },
        [&] { return fiveAtOnce([&](int n) { return bareLoop(input, slotFile("bare", n)); }); },
    });
    const bool bareOk = bareTime > 0, oneOk = oneTime > 0, allOk = fiveTime > 0 && fiveBareTime > 0;
    const double bare = kSeconds / bareTime, one = kSeconds / oneTime, five = kSlots * kSeconds / fiveTime,
                 fiveBare = kSlots * kSeconds / fiveBareTime;

    std::fflush(stdout);
    if (dup2(kept, STDOUT_FILENO) < 0)
        return 1;
    close(kept);
    if (!bareOk || !oneOk || !allOk) {
        std::fprintf(stderr, "convert: a run failed (bare %d, one job %d, five jobs %d)\n", bareOk, oneOk, allOk);
        return 1;
    }
    std::printf("bare decode-encode-write loop: %.1f s of audio/s (1.00x)\n", bare);
    std::printf("one conversion job: %.1f s of audio/s (%.2fx the bare loop's time, limit 1.10x)\n", one,
                oneTime / bareTime);
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    std::printf("five jobs at once: %.1f s of audio/s (%.2fx one job, aim %.1fx on %u processors)\n", five,
                five / one, 0.8 * std::min<unsigned>(kSlots, processors), processors);
    std::printf("five bare loops at once: %.1f s of audio/s (%.2fx one bare loop: what this machine gives five)\n",
                fiveBare, fiveBare / bare);
    return 0;
}
