/*
 * Runs the converter in-process through DriverHarness on generated WAV, MP3, subtitle and video
 * inputs and on a shared FLAC fixture, then opens each result with libavformat to check its codec,
 * rate, length, tags, pictures and streams. The Conversion fixture writes a two-second 44100 Hz
 * stereo WAV before every test. Its convert helper puts the program name, -y and that input in
 * front of the given options and runs them on slot index 5. Progress callbacks are plain C
 * functions, so they reach test state through file-scope globals that each test sets before its
 * run. Failure cases check the return code (0, 1 or -1) and the exact message the run logged.
 */
#include "Converter/driver/DriverEntries.h"
#include "Converter/driver/DriverInstance.h"
#include "tests/support/AudioProbe.h"
#include "tests/converter/DriverHarness.h"
#include "tests/support/AvFixture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TagFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/VbriMp3.h"
#include "tests/support/WavFixture.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <filesystem>
#include <thread>

using vorn::test::DriverHarness;

namespace {

// Codec, sampleRate and sampleFormat come from the first audio stream and stay at their defaults
// when ok is false. Duration and artist are read from the container whenever its stream info is
// found, even if no audio stream is.
struct Probe {
    bool ok = false;
    std::string codec;
    int sampleRate = 0;
    std::string sampleFormat;
    double duration = 0;
    std::string artist;
};

// Opens the file, finds its stream info and fills a Probe. A file that cannot be opened yields a
// default Probe with ok false. Once the open succeeds, the context is closed on every path.
Probe probe(const std::string& path)
{
    Probe p;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return p;
    if (avformat_find_stream_info(ic, nullptr) >= 0) {
        for (unsigned i = 0; i < ic->nb_streams; i++) {
            const AVCodecParameters* par = ic->streams[i]->codecpar;
            if (par->codec_type != AVMEDIA_TYPE_AUDIO)
                continue;
            p.ok = true;
            p.codec = avcodec_get_name(par->codec_id);
            p.sampleRate = par->sample_rate;
            // For an audio stream, par->format holds an AVSampleFormat. A format with no name
            // gives a null pointer, which is stored as an empty string.
            const char* fmt = av_get_sample_fmt_name(static_cast<AVSampleFormat>(par->format));
            p.sampleFormat = fmt ? fmt : "";
            break;
        }
        // The container duration is in AV_TIME_BASE units (microseconds), so 2000000 becomes 2.0
        // s. An unknown duration is reported as 0.
        p.duration = ic->duration == AV_NOPTS_VALUE ? 0 : ic->duration / 1e6;
        // Only the container's tags are read, so an artist tag set on a stream alone is not seen.
        if (const AVDictionaryEntry* e = av_dict_get(ic->metadata, "artist", nullptr, 0))
            p.artist = e->value;
    }
    avformat_close_input(&ic);
    return p;
}

// The first audio stream decoded to interleaved 16-bit samples; empty when unreadable.
std::vector<int16_t> decodeS16(const std::string& path)
{
    std::vector<int16_t> out;
    vorn::test::forEachDecodedFrame(path, [&](const AVFrame& frame) {
        const auto fmt = static_cast<AVSampleFormat>(frame.format);
        // Frames whose samples are not 2 bytes wide are skipped rather than converted, so a source
        // that decodes to floats gives an empty vector.
        if (av_get_bytes_per_sample(fmt) != 2)
            return;
        const int channels = frame.ch_layout.nb_channels;
        // Planar formats keep each channel in its own plane, and packed ones interleave the
        // channels in plane 0. Either way the output is interleaved: in stereo, sample i of the
        // frame lands at out[2i] and out[2i+1].
        for (int i = 0; i < frame.nb_samples; i++)
            for (int c = 0; c < channels; c++)
                out.push_back(av_sample_fmt_is_planar(fmt)
                                  ? reinterpret_cast<const int16_t*>(frame.extended_data[c])[i]
                                  : reinterpret_cast<const int16_t*>(frame.data[0])[i * channels + c]);
    });
    return out;
}

// The first audio stream decoded to interleaved float samples; empty when unreadable.
std::vector<float> decodeFloats(const std::string& path)
{
    std::vector<float> out;
    vorn::test::forEachDecodedFrame(path, [&](const AVFrame& frame) {
        const auto fmt = static_cast<AVSampleFormat>(frame.format);
        // av_get_packed_sample_fmt maps both flt and fltp to flt, so this accepts either layout
        // and skips every other format.
        if (av_get_packed_sample_fmt(fmt) != AV_SAMPLE_FMT_FLT)
            return;
        const int channels = frame.ch_layout.nb_channels;
        for (int i = 0; i < frame.nb_samples; i++)
            for (int c = 0; c < channels; c++)
                out.push_back(av_sample_fmt_is_planar(fmt) ? reinterpret_cast<const float*>(frame.extended_data[c])[i]
                                                           : reinterpret_cast<const float*>(frame.data[0])[i * channels + c]);
    });
    return out;
}

// One progress report, with the values as the callback read them.
struct ProgressCall {
    int32_t index;
    int32_t duration;
    uint32_t position;
};
// Filled by onProgress. Because it outlives each test, a test that reads it clears it before its
// run.
std::vector<ProgressCall> g_progress;

// C-linkage callback of the driver's progress type. It dereferences all three pointers, so it must
// be called with non-null ones.
extern "C" void onProgress(int32_t* index, int32_t* duration, uint32_t* position)
{
    g_progress.push_back({*index, *duration, *position});
}

class Conversion : public testing::Test {
protected:
    // Each test starts from a fresh 2.0 s, 44100 Hz stereo WAV, which is 88200 frames.
    void SetUp() override { vorn::test::writeWav(input, 44100, 2, 2.0); }

    // args is taken by value so the prefix can be inserted in front of it. The final 5 passed to
    // run is the index, which the cue test expects back in every progress report.
    int convert(DriverHarness& h, std::vector<std::string> args, driver::DriverProgressFn progress = nullptr)
    {
        args.insert(args.begin(), {"halvoran", "-y", "-i", input});
        return h.run(args, progress, 5);
    }

    // dir is declared before input, so it is constructed first. input's initializer calls dir.file
    // and relies on that order.
    vorn::test::TempDir dir;
    std::string input = dir.file("in.wav");
};

} // namespace

// Each case appends its output name last, converts, and checks the codec, the rate and, when
// given, the sample format. It also checks that the 2 s input stays 2 s within 0.1 s.
TEST_F(Conversion, EveryOutputFormatOfTheConverter)
{
    struct Case {
        std::vector<std::string> args;
        std::string file;
        std::string codec;
        int rate;
        std::string sampleFormat; // empty: not checked
    };
    const std::vector<Case> cases = {
        {{"-codec:a", "flac", "-compression_level", "12", "-sample_fmt", "s32", "-ar", "96000"}, "o.flac", "flac", 96000, "s32"},
        {{"-codec:a", "flac", "-compression_level", "0", "-sample_fmt", "s16", "-ar", "44100"}, "o16.flac", "flac", 44100, "s16"},
        {{"-codec:a", "libmp3lame", "-b:a", "128k"}, "o.mp3", "mp3", 44100, ""},
        {{"-codec:a", "libmp3lame", "-q:a", "2", "-ar", "32000"}, "q.mp3", "mp3", 32000, ""},
        {{"-vn", "-codec:a", "aac", "-ar", "48000", "-b:a", "256k", "-cutoff", "20000"}, "o.m4a", "aac", 48000, ""},
        {{"-vn", "-codec:a", "alac", "-ar", "44100"}, "a.m4a", "alac", 44100, ""},
        {{"-vn", "-codec:a", "wavpack", "-ar", "48000"}, "o.wv", "wavpack", 48000, ""},
        {{"-vn", "-codec:a", "pcm_s32le", "-ar", "192000"}, "o.wav", "pcm_s32le", 192000, ""},
        {{"-vn", "-codec:a", "pcm_s16le", "-ar", "48000", "-filter", "volume=6.0dB"}, "g.wav", "pcm_s16le", 48000, ""},
        {{"-vn", "-c:a", "copy"}, "copy.wav", "pcm_s16le", 44100, ""},
    };
    for (const Case& c : cases) {
        // A new harness for each case keeps state from one conversion out of the next.
        DriverHarness h(vorn::test::Open::Everything);
        std::vector<std::string> args = c.args;
        args.push_back(dir.file(c.file));
        ASSERT_EQ(convert(h, args), 0) << c.file;
        const Probe p = probe(dir.file(c.file));
        ASSERT_TRUE(p.ok) << c.file;
        EXPECT_EQ(p.codec, c.codec) << c.file;
        EXPECT_EQ(p.sampleRate, c.rate) << c.file;
        if (!c.sampleFormat.empty()) {
            EXPECT_EQ(p.sampleFormat, c.sampleFormat) << c.file;
        }
        EXPECT_NEAR(p.duration, 2.0, 0.1) << c.file;
    }
}

// The source decodes to 2 channels × 88200 frames = 176400 values. Each lossless output must
// decode to exactly the same vector.
TEST_F(Conversion, LosslessOutputsKeepEverySample)
{
    const std::vector<int16_t> source = decodeS16(input);
    ASSERT_EQ(source.size(), 2u * 88200u);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"flac", "l.flac"}, {"alac", "l.m4a"}, {"wavpack", "l.wv"}, {"pcm_s16le", "l.wav"}, {"pcm_s16be", "l.aiff"}};
    for (const auto& [codec, file] : cases) {
        DriverHarness h(vorn::test::Open::Everything);
        // ALAC and WavPack are given the planar s16p format, and the other codecs the packed s16.
        ASSERT_EQ(convert(h, {"-vn", "-codec:a", codec, "-sample_fmt", codec == "alac" || codec == "wavpack" ? "s16p" : "s16",
                              dir.file(file)}),
                  0)
            << file;
        EXPECT_TRUE(decodeS16(dir.file(file)) == source) << file;
    }
}

TEST_F(Conversion, CueTrackSplitCutsAndTagsAndReportsProgress)
{
    DriverHarness h(vorn::test::Open::Everything);
    int64_t now = 0;
    // A fake clock that moves on by 100000 each time it is read, so the reports do not depend on
    // wall time.
    h.instance.state().clock = [&now] { return now += 100000; };
    // Drops reports left in the global by earlier tests.
    g_progress.clear();
    const std::string out = dir.file("track.flac");
    // Placed after -i, -ss and -t cut the output to 1.2 s starting at 0.5 s. The two -metadata
    // options tag that track.
    ASSERT_EQ(convert(h, {"-ss", "0.500000", "-t", "1.200000", "-metadata", "artist=A", "-metadata", "track=01",
                          "-codec:a", "flac", out},
                      onProgress),
              0);
    const Probe p = probe(out);
    EXPECT_NEAR(p.duration, 1.2, 0.05);
    EXPECT_EQ(p.artist, "A");
    ASSERT_FALSE(g_progress.empty());
    // Every report carries the index 5 that convert passes to run.
    for (const ProgressCall& c : g_progress) {
        EXPECT_EQ(c.index, 5);
        EXPECT_EQ(c.duration, 2); // the whole input, not the track
    }
    EXPECT_EQ(g_progress.back().position, 1u);
}

// An MP3 copied into an MP3 file decodes to the source's samples from the first on: a source
// whose info frame announces no delay (a plain Xing frame, a VBRI frame) gets no new info frame
// that would have readers take 529 samples off; one with an encoder tag keeps its delay (its
// end padding is not carried: the copy may run on past the source's end).
TEST_F(Conversion, AnMp3CopyKeepsItsFirstSamples)
{
    // The case needs libmp3lame, so without it the test is skipped rather than failed.
    if (!avcodec_find_encoder_by_name("libmp3lame"))
        GTEST_SKIP() << "no MP3 encoder in this FFmpeg";
    // sameEnd is false only for the source with an encoder tag, whose copy may decode to more
    // samples than the source.
    const struct {
        const char* name;
        void (*write)(const std::string&);
        bool sameEnd;
    } cases[] = {
        {"xing.mp3", [](const std::string& p) { vorn::test::writeXingMp3(p); }, true},
        {"vbri.mp3", [](const std::string& p) { vorn::test::writeVbriMp3(p); }, true},
        {"lame.mp3", [](const std::string& p) { vorn::test::writeMp3WithTag(p, "", {2, 44100, 16, false, 19000}); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = dir.file(c.name), copy = dir.file(std::string("copy-") + c.name);
        c.write(source);
        DriverHarness h(vorn::test::Open::Everything);
        // Runs the copy directly instead of through convert, because the input here is the
        // generated MP3 and not the fixture WAV.
        ASSERT_EQ(h.run({"halvoran", "-y", "-i", source, "-c:a", "copy", copy}), 0);
        const std::vector<float> before = decodeFloats(source), after = decodeFloats(copy);
        // Requires more than 18000 stereo frames, so the comparison covers more than a trivial
        // stretch.
        ASSERT_GT(before.size(), 2u * 18000);
        if (c.sameEnd) {
            ASSERT_EQ(after.size(), before.size());
        }
        // std::equal with three iterators reads before.size() elements of after, so this length
        // check must pass first to keep that read in bounds.
        ASSERT_GE(after.size(), before.size());
        EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    }
}

TEST_F(Conversion, CancelBeforeTheRunStopsItAtTheOpen)
{
    DriverHarness h(vorn::test::Open::Everything);
    // resetCancel clears any earlier request, and cancel then sets a new one before the run
    // starts. The run must stop at the open, return -1 and leave no output file.
    h.instance.resetCancel();
    h.instance.cancel();
    const std::string out = dir.file("c.flac");
    EXPECT_EQ(convert(h, {"-codec:a", "flac", out}), -1);
    EXPECT_FALSE(std::filesystem::exists(out));
    // stop_flag must read 0 after the refused run, so the request does not carry into a later run
    // on this instance.
    EXPECT_EQ(h.instance.state().stop_flag.load(), 0);
}

namespace {
// Set by the test before its run, because a C callback cannot capture the instance.
driver::DriverInstance* g_cancelTarget = nullptr;
// Cancels at every report; the first one is what cuts the loop short.
extern "C" void cancelOnFirstReport(int32_t*, int32_t*, uint32_t*)
{
    g_cancelTarget->cancel();
}
} // namespace

TEST_F(Conversion, CancelDuringTheLoopFinishesAValidShorterOutput)
{
    DriverHarness h(vorn::test::Open::Everything);
    int64_t now = 0;
    // The clock moves on by 300000 per read.
    h.instance.state().clock = [&now] { return now += 300000; };
    g_cancelTarget = &h.instance;
    const std::string out = dir.file("partial.flac");
    // A cancel during the loop still returns 0. The output is finished: it probes as audio, and
    // its length is above 0 and under 1.9 of the 2 s.
    EXPECT_EQ(convert(h, {"-codec:a", "flac", out}, cancelOnFirstReport), 0);
    const Probe p = probe(out);
    EXPECT_TRUE(p.ok);
    EXPECT_GT(p.duration, 0.0);
    EXPECT_LT(p.duration, 1.9);
}

TEST_F(Conversion, FailedWritesReturnOneOnlyForThatRun)
{
    DriverHarness h(vorn::test::Open::Everything);
    // /dev/full can be opened, but every write to it fails, which gives return code 1. -f wav is
    // needed because the name has no extension. The next run on the same harness returns 0, so the
    // failure is not kept.
    EXPECT_EQ(convert(h, {"-f", "wav", "/dev/full"}), 1);
    EXPECT_EQ(convert(h, {dir.file("ok.wav")}), 0);
}

TEST_F(Conversion, ExistingOutputIsKeptWithoutOverwriteOption)
{
    // The picture output goes through the image muxer, which opens its files itself.
    const std::string withPicture = dir.file("pic.mkv");
    vorn::test::AvSpec spec;
    spec.format = "matroska";
    spec.codec = "flac";
    spec.picture = vorn::test::jpegBytes();
    vorn::test::writeAvFile(withPicture, spec);
    // Each of the two outputs is checked: the audio output and the picture output. Each must be
    // left byte for byte as it was, and the run must return -1 with the fatal log line.
    for (const std::string name : {"keep.wav", "keep.png"}) {
        DriverHarness h(vorn::test::Open::Everything);
        const std::string out = dir.file(name);
        vorn::test::writeFile(out, "precious");
        // No -y here, unlike convert, which always adds it.
        EXPECT_EQ(h.run({"halvoran", "-i", withPicture, out}), -1) << name;
        EXPECT_EQ(vorn::test::readFile(out), "precious") << name;
        EXPECT_TRUE(h.logged("File '" + out + "' already exists. Exiting.\n", AV_LOG_FATAL)) << name;
    }
}

TEST_F(Conversion, BadOptionValueFailsTheRunWithoutOutput)
{
    DriverHarness h(vorn::test::Open::Everything);
    const std::string out = dir.file("bad.wav");
    // 44100.5 is not a valid value for -ar, so the run fails with -1 and must leave no output
    // file.
    EXPECT_EQ(convert(h, {"-ar", "44100.5", out}), -1);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(Conversion, FiveWorkSlotsConvertAtOnce)
{
    // Quiet logging and captured stdout keep five concurrent runs from flooding the test output.
    // The captured text is discarded after the join.
    av_log_set_level(AV_LOG_QUIET);
    testing::internal::CaptureStdout();
    using Entry = int32_t (*)(int32_t, int, char**, av_encoder_progress_fn);
    using Hook = void (*)();
    // Each slot has its own C entry point and its own cancel-reset hook. Thread n uses pair n and
    // passes n as its index.
    const Entry entries[] = {av_0_encoder_main, av_1_encoder_main, av_2_encoder_main, av_3_encoder_main,
                             av_4_encoder_main};
    const Hook resets[] = {av_0_encoder_reset_cancel, av_1_encoder_reset_cancel, av_2_encoder_reset_cancel,
                           av_3_encoder_reset_cancel, av_4_encoder_reset_cancel};
    int results[5] = {};
    std::vector<std::thread> threads;
    for (int n = 0; n < 5; n++) {
        threads.emplace_back([&, n] {
            std::vector<std::string> args = {"halvoran", "-y", "-i", input, "-codec:a", "flac", "-ar", "48000",
                                             dir.file("slot" + std::to_string(n) + ".flac")};
            // argv points into args, which lives until the entry returns. a.data() gives the
            // writable char* that the C signature takes.
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            resets[n]();
            // Each thread writes only its own element of results, and the main thread reads them
            // only after every join.
            results[n] = entries[n](n, static_cast<int>(argv.size()), argv.data(), nullptr);
        });
    }
    for (std::thread& t : threads)
        t.join();
    testing::internal::GetCapturedStdout();
    for (int n = 0; n < 5; n++) {
        EXPECT_EQ(results[n], 0) << n;
        // The 48000 rate in each output shows that every slot applied its own options.
        EXPECT_EQ(probe(dir.file("slot" + std::to_string(n) + ".flac")).sampleRate, 48000) << n;
    }
}

TEST_F(Conversion, CoverArtIsExtractedAndPutIntoAnMp3)
{
    const std::string source = vorn::test::realFixture("silence-44-s.flac");
    const std::string art = dir.file(".tmp_song.png");
    const std::string wav = dir.file(".tmp_song.wav");
    const std::string out = dir.file("song.mp3");
    if (!std::filesystem::exists(source))
        GTEST_SKIP() << "shared fixture missing: " << source;
    // The three runs share one harness. The first extracts the fixture's picture to PNG, the
    // second its audio to a 48 kHz WAV, and the third muxes both into an MP3 with ID3v2.3, copying
    // the PNG as stream 1.
    DriverHarness h(vorn::test::Open::Everything);
    EXPECT_EQ(h.run({"halvoran", "-y", "-i", source, art}), 0);
    EXPECT_EQ(h.run({"halvoran", "-y", "-i", source, "-vn", "-codec:a", "pcm_s16le", "-ar", "48000", wav}), 0);
    EXPECT_EQ(h.run({"halvoran", "-y", "-i", wav, "-i", art, "-c:v", "copy", "-map", "0:0", "-map", "1:0",
                     "-id3v2_version", "3", "-metadata:s:v", "title=\"Album cover\"", "-codec:a", "libmp3lame",
                     "-b:a", "320k", out}),
              0);

    AVFormatContext* ic = nullptr;
    ASSERT_EQ(avformat_open_input(&ic, out.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(ic, nullptr), 0);
    ASSERT_EQ(ic->nb_streams, 2u);
    EXPECT_EQ(ic->streams[0]->codecpar->codec_id, AV_CODEC_ID_MP3);
    EXPECT_EQ(ic->streams[1]->codecpar->codec_id, AV_CODEC_ID_PNG);
    // The picture stream must carry the attached-picture disposition, which makes it a cover
    // rather than a video stream.
    EXPECT_TRUE(ic->streams[1]->disposition & AV_DISPOSITION_ATTACHED_PIC);
    avformat_close_input(&ic);
    // The picture is written once.
    const std::string bytes = vorn::test::readFile(out);
    // APIC is the ID3v2 frame ID of an attached picture. A second match after the first one's 4
    // bytes would mean the cover was written twice.
    const size_t first = bytes.find("APIC");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(bytes.find("APIC", first + 4), std::string::npos);
}

// A cover stands for the whole file: a cut by the output's start and length keeps it, whether
// the picture is copied or encoded.
TEST_F(Conversion, ACutKeepsTheCoverCopiedOrEncoded)
{
    const std::string source = vorn::test::realFixture("silence-44-s.flac");
    // Counts the streams marked as attached pictures. It returns -1 when the file cannot be
    // opened, so a missing output fails the equality checks.
    auto pictures = [](const std::string& path) {
        int count = 0;
        AVFormatContext* ic = nullptr;
        if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
            return -1;
        if (avformat_find_stream_info(ic, nullptr) >= 0)
            for (unsigned i = 0; i < ic->nb_streams; i++)
                count += (ic->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) ? 1 : 0;
        avformat_close_input(&ic);
        return count;
    };
    ASSERT_EQ(pictures(source), 1);
    struct Case {
        std::string name;
        std::vector<std::string> codecs;
    };
    const std::vector<Case> cases = {
        {"copied.flac", {"-c:a", "flac", "-c:v", "copy"}},
        {"encoded.flac", {"-c:a", "flac", "-c:v", "png"}},
        {"copied.mp3", {"-c:a", "libmp3lame", "-c:v", "copy"}},
        {"encoded.mp3", {"-c:a", "libmp3lame", "-c:v", "png"}},
    };
    for (const Case& c : cases) {
        DriverHarness h(vorn::test::Open::Everything);
        const std::string out = dir.file(c.name);
        // -ss 2.5 and -t 3 come after -i, so they cut the output, not the input.
        std::vector<std::string> args = {"halvoran", "-y", "-i", source, "-ss", "2.5", "-t", "3"};
        args.insert(args.end(), c.codecs.begin(), c.codecs.end());
        args.push_back(out);
        ASSERT_EQ(h.run(args), 0) << c.name;
        EXPECT_EQ(pictures(out), 1) << c.name;
        // Only the FLAC outputs have their decoded sample count checked against an exact number.
        if (c.name.ends_with(".flac")) {
            EXPECT_EQ(vorn::test::decodedSamples(out), 162496 - 110250) << c.name;
        }
    }
}

TEST_F(Conversion, TagsFollowTheInputUnlessMappedOrRemoved)
{
    const std::string tagged = dir.file("tagged.flac");
    DriverHarness h(vorn::test::Open::Everything);
    // Builds the tagged source once; every case then re-encodes it on the same harness.
    ASSERT_EQ(convert(h, {"-metadata", "artist=A", "-codec:a", "flac", tagged}), 0);
    struct Case {
        std::vector<std::string> options;
        std::string artist;
    };
    // With no option the input's artist carries over. -map_metadata -1 drops every input tag, an
    // empty -metadata value removes that one tag, and a new value replaces it.
    const std::vector<Case> cases = {
        {{}, "A"},
        {{"-map_metadata", "-1"}, ""},
        {{"-metadata", "artist="}, ""},
        {{"-metadata", "artist=B"}, "B"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string out = dir.file("retag" + std::to_string(n++) + ".flac");
        std::vector<std::string> args = {"halvoran", "-y", "-i", tagged};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"-codec:a", "flac", out});
        ASSERT_EQ(h.run(args), 0) << out;
        EXPECT_EQ(probe(out).artist, c.artist) << out;
    }
}

TEST_F(Conversion, FilterChainOptions)
{
    // The file read by -filter_script holds a one-filter graph that halves the volume.
    vorn::test::writeFile(dir.file("half.txt"), "volume=0.5");
    struct Case {
        std::vector<std::string> options;
        int result;
        std::string message;
        // A channels value of 0 marks the failing cases, whose output is not opened.
        int channels;
    };
    // The -vol case shows the mapping to a gain: 512 is logged as volume=2.000000, so 256 stands
    // for a gain of 1.
    const std::vector<Case> cases = {
        {{"-map_channel", "0.0.1", "-map_channel", "0.0.0"}, 0,
         "-map_channel is forwarded to lavfi similarly to -af pan=0x3|c0=c1|c1=c0.\n", 2},
        {{"-async", "1"}, 0, "-async is forwarded to lavfi similarly to -af aresample=async=1:first_pts=0.\n", 2},
        {{"-vol", "512"}, 0, "-vol is forwarded to lavfi similarly to -af volume=2.000000.\n", 2},
        {{"-filter_script", dir.file("half.txt"), "-ac", "1"}, 0, "", 1},
        {{"-filter", "asplit"}, -1,
         "Simple filtergraph 'asplit' was expected to have exactly 1 input and 1 output. However, it had 1 input(s) "
         "and >1 output(s). Please adjust, or use a complex filtergraph (-filter_complex) instead.\n",
         0},
        {{"-c:a", "copy", "-vol", "300"}, -1, "-acodec copy and -vol are incompatible (frames are not decoded)\n", 0},
        {{"-c:a", "copy", "-bsf:a", "noise=amount=0"}, 0, "", 2},
        {{"-c:a", "copy", "-bsf:a", "null,nosuch"}, -1, "Unknown bitstream filter nosuch\n", 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        DriverHarness h(vorn::test::Open::Everything);
        std::vector<std::string> args = c.options;
        const std::string out = dir.file("chain" + std::to_string(n++) + ".wav");
        args.push_back(out);
        EXPECT_EQ(convert(h, args), c.result) << out;
        // An empty message means nothing is looked for in the log.
        if (!c.message.empty()) {
            EXPECT_TRUE(h.logged(c.message)) << c.message;
        }
        if (c.channels) {
            AVFormatContext* ic = nullptr;
            ASSERT_EQ(avformat_open_input(&ic, out.c_str(), nullptr, nullptr), 0);
            EXPECT_EQ(ic->streams[0]->codecpar->ch_layout.nb_channels, c.channels) << out;
            avformat_close_input(&ic);
        }
    }
}

TEST_F(Conversion, AttachmentsBecomeFinishedStreams)
{
    const std::string note = dir.file("notes.txt");
    vorn::test::writeFile(note, "liner notes");
    const std::string out = dir.file("a.mkv");
    DriverHarness h(vorn::test::Open::Everything);
    // -metadata:s:1 addresses the attachment, which becomes output stream 1 after audio stream 0.
    ASSERT_EQ(convert(h, {"-attach", note, "-metadata:s:1", "mimetype=text/plain", "-c:a", "flac", out}), 0);
    AVFormatContext* ic = nullptr;
    ASSERT_EQ(avformat_open_input(&ic, out.c_str(), nullptr, nullptr), 0);
    ASSERT_EQ(ic->nb_streams, 2u);
    const AVStream* st = ic->streams[1];
    EXPECT_EQ(st->codecpar->codec_type, AVMEDIA_TYPE_ATTACHMENT);
    // The attachment's bytes are stored as the stream's extradata, and its filename tag holds the
    // attached file's base name.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(st->codecpar->extradata), st->codecpar->extradata_size),
              "liner notes");
    const AVDictionaryEntry* name = av_dict_get(st->metadata, "filename", nullptr, 0);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->value, "notes.txt");
    avformat_close_input(&ic);

    const std::string dumped = dir.file("dumped.txt");
    // -dump_attachment:t writes the attachment stream's data to the named file. The null muxer
    // with "-" as its output discards everything else.
    ASSERT_EQ(h.run({"halvoran", "-y", "-dump_attachment:t", dumped, "-i", out, "-f", "null", "-"}), 0);
    EXPECT_EQ(vorn::test::readFile(dumped), "liner notes");

    DriverHarness missing(vorn::test::Open::Everything);
    // A missing attachment file fails the run with -1 and a fatal log line.
    EXPECT_EQ(convert(missing, {"-attach", dir.file("none.txt"), dir.file("b.mkv")}), -1);
    EXPECT_TRUE(missing.logged("Could not open attachment file " + dir.file("none.txt") + ".\n", AV_LOG_FATAL));
}

TEST_F(Conversion, ComplexGraphsFeedTheirOutputs)
{
    const std::string second = dir.file("mono.wav");
    vorn::test::writeWav(second, 44100, 1, 1.0);
    const std::string a = dir.file("split_a.flac");
    const std::string b = dir.file("split_b.wav");
    const std::string mix = dir.file("mix.flac");
    {
        DriverHarness h(vorn::test::Open::Everything);
        // asplit's two labelled outputs feed two files. The second has no -c:a, and the log line
        // shows it took pcm_s16le.
        ASSERT_EQ(h.run({"halvoran", "-y", "-i", input, "-filter_complex", "asplit[a][b]", "-map", "[a]", "-c:a",
                         "flac", a, "-map", "[b]", b}),
                  0);
        EXPECT_TRUE(h.logged("  asplit:output1 -> Stream #1:0 (pcm_s16le)\n", AV_LOG_INFO));
        EXPECT_NEAR(probe(a).duration, 2.0, 0.1);
        EXPECT_NEAR(probe(b).duration, 2.0, 0.1);
    }
    {
        DriverHarness h(vorn::test::Open::Everything);
        // duration=shortest ends the mix with the 1 s mono input rather than the 2 s stereo one.
        ASSERT_EQ(h.run({"halvoran", "-y", "-i", input, "-i", second, "-filter_complex",
                         "[0:a][1:a]amix=inputs=2:duration=shortest", "-c:a", "flac", mix}),
                  0);
        EXPECT_NEAR(probe(mix).duration, 1.0, 0.1);
    }
    // The failing graphs cover three cases: a file index beyond the single input, a -map label no
    // graph defines, and a video specifier on an audio-only input.
    const std::vector<std::pair<std::vector<std::string>, std::string>> failures = {
        {{"-filter_complex", "[5:a]anull"}, "Invalid file index 5 in filtergraph description [5:a]anull.\n"},
        {{"-filter_complex", "anull[x]", "-map", "[y]"},
         "Output with label 'y' does not exist in any defined filter graph, or was already used elsewhere.\n"},
        {{"-filter_complex", "[0:v]null"}, "Stream specifier 'v' in filtergraph description [0:v]null matches no streams.\n"},
    };
    for (const auto& [options, message] : failures) {
        DriverHarness h(vorn::test::Open::Everything);
        std::vector<std::string> args = options;
        args.push_back(dir.file("never.flac"));
        EXPECT_EQ(convert(h, args), -1) << message;
        EXPECT_TRUE(h.logged(message)) << message;
    }
}

TEST_F(Conversion, InputSeekAndLengthOptions)
{
    struct Case {
        std::vector<std::string> inputOptions;
        double duration;
    };
    // The options go before -i, so they seek in and cut the 2 s input. -ss 1.5 leaves 0.5 s,
    // -sseof -0.5 keeps the last 0.5 s, and -ss 0.5 with -t 1 keeps 1 s.
    const std::vector<Case> cases = {
        {{"-ss", "1.5"}, 0.5},
        {{"-sseof", "-0.5"}, 0.5},
        {{"-t", "0.25"}, 0.25},
        {{"-ss", "0.5", "-t", "1"}, 1.0},
    };
    int n = 0;
    for (const Case& c : cases) {
        DriverHarness h(vorn::test::Open::Everything);
        std::vector<std::string> args = {"halvoran", "-y"};
        args.insert(args.end(), c.inputOptions.begin(), c.inputOptions.end());
        const std::string out = dir.file("seek" + std::to_string(n++) + ".wav");
        args.insert(args.end(), {"-i", input, out});
        ASSERT_EQ(h.run(args), 0) << out;
        EXPECT_NEAR(probe(out).duration, c.duration, 0.03) << out;
    }
}

namespace {
// Set before the run so the callback can reach the instance that is busy converting.
driver::DriverInstance* g_busyInstance = nullptr;
int g_nestedResult = 0;
// Called from within the running conversion's progress report. A second run started there on the
// same instance must return -1.
extern "C" void startAnotherRun(int32_t*, int32_t*, uint32_t*)
{
    g_nestedResult = g_busyInstance->main(0, {"halvoran"}, nullptr);
}
} // namespace

TEST_F(Conversion, ABusyInstanceRefusesASecondRun)
{
    DriverHarness h(vorn::test::Open::Everything);
    g_busyInstance = &h.instance;
    g_nestedResult = 0;
    ASSERT_EQ(convert(h, {dir.file("busy.wav")}, startAnotherRun), 0);
    EXPECT_EQ(g_nestedResult, -1);
    // The outer run is unaffected by the refused one and still writes a readable file.
    EXPECT_TRUE(probe(dir.file("busy.wav")).ok);
}

TEST_F(Conversion, SubtitlesAreSelectedEncodedAndCopied)
{
    const std::string srt = dir.file("s.srt");
    // Two cues that check how SRT's comma milliseconds become ASS centiseconds: 00:00:00,500 turns
    // into 0:00:00.50.
    vorn::test::writeFile(srt, "1\n00:00:00,500 --> 00:00:01,000\nHello\n\n2\n00:00:01,200 --> 00:00:01,800\nWorld\n\n");
    DriverHarness h(vorn::test::Open::Everything);
    const std::string ass = dir.file("s.ass");
    ASSERT_EQ(h.run({"halvoran", "-y", "-i", srt, ass}), 0);
    const std::string text = vorn::test::readFile(ass);
    EXPECT_NE(text.find("Dialogue: 0,0:00:00.50,0:00:01.00,Default,,0,0,0,,Hello"), std::string::npos);
    EXPECT_NE(text.find("Dialogue: 0,0:00:01.20,0:00:01.80,Default,,0,0,0,,World"), std::string::npos);

    const std::string mkv = dir.file("a.mkv");
    // -c:s copy keeps the SRT stream as SubRip in Matroska, beside the FLAC audio from the first
    // input.
    ASSERT_EQ(h.run({"halvoran", "-y", "-i", input, "-i", srt, "-c:a", "flac", "-c:s", "copy", mkv}), 0);
    AVFormatContext* ic = nullptr;
    ASSERT_EQ(avformat_open_input(&ic, mkv.c_str(), nullptr, nullptr), 0);
    ASSERT_EQ(ic->nb_streams, 2u);
    EXPECT_EQ(ic->streams[1]->codecpar->codec_id, AV_CODEC_ID_SUBRIP);
    avformat_close_input(&ic);
}

namespace {
// Counts video packets as the demuxer reads them, without decoding. It returns -1 if the file
// cannot be opened.
int videoFrames(const std::string& path)
{
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    AVPacket* pkt = av_packet_alloc();
    int n = 0;
    while (av_read_frame(ic, pkt) >= 0) {
        // The comparison adds 1 for each packet from a video stream and 0 for all others.
        n += ic->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ic);
    return n;
}
} // namespace

namespace {

// An MPEG-4 video in AVI: a real file's cover repeated at `rate` pictures a second for `seconds`.
std::string coverVideo(DriverHarness& h, const vorn::test::TempDir& dir, const std::string& rate,
                       const std::string& seconds)
{
    const std::string png = dir.file("cover.png");
    const std::string video = dir.file("v" + rate + "x" + seconds + ".avi");
    // EXPECT is used rather than ASSERT, since gtest's ASSERT cannot be used in a function that
    // returns a value. A failed step still returns the path.
    EXPECT_EQ(h.run({"halvoran", "-y", "-i", vorn::test::realFixture("silence-44-s.flac"), png}), 0);
    // -loop 1 repeats the single PNG as input frames at the given -framerate, and -t limits the
    // result to the given seconds.
    EXPECT_EQ(h.run({"halvoran", "-y", "-loop", "1", "-framerate", rate, "-i", png, "-t", seconds, "-c:v", "mpeg4",
                     video}),
              0);
    return video;
}

} // namespace

TEST_F(Conversion, VideoFrameRateConversionDropsAndRepeats)
{
    DriverHarness h(vorn::test::Open::Everything);
    const std::string v30 = coverVideo(h, dir, "30", "1");
    // 30 pictures a second for 1 s gives 30 packets.
    EXPECT_EQ(videoFrames(v30), 30);
    // Constant-rate output lets the timing drift up to 1.1 frames before it drops or repeats.
    struct Case {
        std::string rate;
        int least, most;
    };
    // Each case converts the 30 fps video and bounds its packet count: 25 to 27 at 25 fps and 58
    // to 61 at 60 fps.
    for (const Case& c : std::vector<Case>{{"25", 25, 27}, {"60", 58, 61}}) {
        const std::string out = dir.file("v" + c.rate + ".mp4");
        ASSERT_EQ(h.run({"halvoran", "-y", "-i", v30, "-r", c.rate, "-c:v", "mpeg4", out}), 0) << c.rate;
        const int frames = videoFrames(out);
        EXPECT_GE(frames, c.least) << c.rate;
        EXPECT_LE(frames, c.most) << c.rate;
    }
}

// A length counts from the first picture of a timeline that does not start at zero.
TEST_F(Conversion, AVideoLengthCountsFromTheFirstPicture)
{
    DriverHarness h(vorn::test::Open::Everything);
    const std::string video = coverVideo(h, dir, "25", "3");
    const std::string out = dir.file("copyts.mp4");
    // -copyts keeps the input timestamps, so after -ss 1 the output's pictures start at 1 s. -t 1
    // still yields 1 s of 25 fps pictures, 25 in all.
    ASSERT_EQ(h.run({"halvoran", "-y", "-copyts", "-ss", "1", "-i", video, "-t", "1", "-c:v", "mpeg4", out}), 0);
    EXPECT_EQ(videoFrames(out), 25);
}

TEST_F(Conversion, CodecOptionsNoStreamTookAreReported)
{
    // The shared middle of the unused-option warnings; each case adds its own ending.
    const std::string tail = " has not been used for any stream. The most likely reason is either wrong type (e.g. a "
                             "video option with no video streams) or that it is a private option of some ";
    struct Case {
        std::vector<std::string> inputOptions, outputOptions;
        int result;
        std::string message; // the file's name is put in at @
    };
    const std::vector<Case> cases = {
        {{"-dia_size", "1"}, {}, -1,
         "Codec AVOption dia_size (diamond type & size for motion estimation) specified for input file #0 (@) is not "
         "a decoding option.\n"},
        {{}, {"-skip_frame", "nokey"}, -1,
         "Codec AVOption skip_frame (skip decoding for the selected frames) specified for output file #0 (@) is not "
         "an encoding option.\n"},
        {{"-skip_loop_filter", "all"}, {}, 0,
         "Codec AVOption skip_loop_filter (skip loop filtering process for the selected frames) specified for input "
         "file #0 (@)" + tail
             + "decoder which was not actually used for any stream.\n"},
        {{}, {"-g", "5"}, 0,
         "Codec AVOption g (set the group of picture (GOP) size) specified for output file #0 (@)" + tail
             + "encoder which was not actually used for any stream.\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        DriverHarness h(vorn::test::Open::Everything);
        const std::string out = dir.file("opt" + std::to_string(n++) + ".flac");
        std::vector<std::string> args = {"halvoran", "-y"};
        args.insert(args.end(), c.inputOptions.begin(), c.inputOptions.end());
        args.insert(args.end(), {"-i", input});
        args.insert(args.end(), c.outputOptions.begin(), c.outputOptions.end());
        args.push_back(out);
        EXPECT_EQ(h.run(args), c.result) << c.message;
        std::string message = c.message;
        // Cases with no input options name the output file at @, the others the input file. Every
        // template holds exactly one @.
        message.replace(message.find('@'), 1, c.inputOptions.empty() ? out : input);
        // A misplaced option fails the run with -1 and is logged as an error, while an unused
        // option only warns and the run returns 0.
        EXPECT_TRUE(h.logged(message, c.result ? AV_LOG_ERROR : AV_LOG_WARNING)) << message;
    }
}
