#include "Converter/driver/SampleGuard.h"
#include "tests/support/AudioProbe.h"
#include "tests/converter/DriverHarness.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <string>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

using vorn::test::DriverHarness;

namespace {

struct FrameCase {
    AVSampleFormat format;
    int64_t replaced;
};

// A stereo frame of 4 samples per channel: 0.5, NaN, +inf, -inf (left); 0.25, 2^127, -2000, 1000
// (right).
template <typename T>
void fill(AVFrame* f)
{
    const T left[] = {0.5, std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                      -std::numeric_limits<T>::infinity()};
    const T right[] = {0.25, T(std::ldexp(1.0, 127)), -2000, 1000};
    const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f->format));
    for (int i = 0; i < 4; i++) {
        if (planar) {
            reinterpret_cast<T*>(f->extended_data[0])[i] = left[i];
            reinterpret_cast<T*>(f->extended_data[1])[i] = right[i];
        } else {
            reinterpret_cast<T*>(f->data[0])[2 * i] = left[i];
            reinterpret_cast<T*>(f->data[0])[2 * i + 1] = right[i];
        }
    }
}

// Left and right, sample by sample.
template <typename T>
std::vector<double> samples(const AVFrame* f)
{
    std::vector<double> out;
    const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f->format));
    for (int i = 0; i < 4; i++) {
        out.push_back(planar ? reinterpret_cast<const T*>(f->extended_data[0])[i]
                             : reinterpret_cast<const T*>(f->data[0])[2 * i]);
        out.push_back(planar ? reinterpret_cast<const T*>(f->extended_data[1])[i]
                             : reinterpret_cast<const T*>(f->data[0])[2 * i + 1]);
    }
    return out;
}

// NaN and infinities become silence; with a limit, finite samples beyond it are limited to it
// (one at the limit is kept); a shared frame's other holder keeps its samples.
TEST(SampleGuard, FloatFramesLoseWhatNoEncoderTakes)
{
    const double big = std::ldexp(1.0, 127);
    const struct Case {
        const char* what;
        double limit;
        int64_t limited;
        std::vector<double> expected;
    } cases[] = {
        {"after a decoder", std::numeric_limits<double>::max(), 0, {0.5, 0.25, 0, big, 0, -2000, 0, 1000}},
        {"before an encoder", 1000, 2, {0.5, 0.25, 0, 1000, 0, -1000, 0, 1000}},
    };
    for (const Case& c : cases) {
        for (const AVSampleFormat format : {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_DBL, AV_SAMPLE_FMT_DBLP}) {
            SCOPED_TRACE(std::string(c.what) + ", " + av_get_sample_fmt_name(format));
            AVFrame* f = av_frame_alloc();
            f->format = format;
            f->nb_samples = 4;
            av_channel_layout_default(&f->ch_layout, 2);
            ASSERT_EQ(av_frame_get_buffer(f, 0), 0);
            const bool isDouble = av_get_packed_sample_fmt(format) == AV_SAMPLE_FMT_DBL;
            isDouble ? fill<double>(f) : fill<float>(f);
            AVFrame* other = av_frame_clone(f);
            const driver::GuardedSamples guarded = driver::guard_samples(f, c.limit);
            EXPECT_EQ(guarded.error, 0);
            EXPECT_EQ(guarded.silenced, 3);
            EXPECT_EQ(guarded.limited, c.limited);
            EXPECT_EQ(isDouble ? samples<double>(f) : samples<float>(f), c.expected);
            EXPECT_TRUE(std::isnan((isDouble ? samples<double>(other) : samples<float>(other))[2]));
            av_frame_free(&other);
            av_frame_free(&f);
        }
    }
}

// One sample the guard takes, at every place of a frame longer than the blocks it looks at at a
// time (their starts and ends, the samples after the last whole block), is found and replaced.
TEST(SampleGuard, FindsOneSampleAtAnyPlaceOfALongFrame)
{
    constexpr int kSamples = 37;
    for (const AVSampleFormat format : {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_DBL}) {
        const bool isDouble = format == AV_SAMPLE_FMT_DBL;
        for (const double bad : {std::numeric_limits<double>::quiet_NaN(), -5000.0}) {
            for (int at = 0; at < kSamples; at++) {
                SCOPED_TRACE(std::string(av_get_sample_fmt_name(format)) + " " + std::to_string(bad) + " at "
                             + std::to_string(at));
                AVFrame* f = av_frame_alloc();
                f->format = format;
                f->nb_samples = kSamples;
                av_channel_layout_default(&f->ch_layout, 1);
                ASSERT_EQ(av_frame_get_buffer(f, 0), 0);
                for (int i = 0; i < kSamples; i++) {
                    const double v = i == at ? bad : 0.5;
                    isDouble ? reinterpret_cast<double*>(f->data[0])[i] = v
                             : reinterpret_cast<float*>(f->data[0])[i] = static_cast<float>(v);
                }
                const driver::GuardedSamples guarded = driver::guard_samples(f, 1000);
                EXPECT_EQ(guarded.silenced + guarded.limited, 1);
                const double kept = isDouble ? reinterpret_cast<const double*>(f->data[0])[at]
                                             : reinterpret_cast<const float*>(f->data[0])[at];
                EXPECT_EQ(kept, std::isnan(bad) ? 0.0 : -1000.0);
                av_frame_free(&f);
            }
        }
    }
}

TEST(SampleGuard, AnEncoderNeverReceivesNonFiniteSamples)
{
    vorn::test::TempDir dir;
    const std::string in = dir.file("in.wav");
    vorn::test::writeWav(in, 44100, 2, 1.0);
    DriverHarness h(vorn::test::Open::Everything);
    const std::string out = dir.file("o.mp3");
    ASSERT_EQ(h.run({"halvoran", "-y", "-i", in, "-af", "aeval=0/0|1/0", "-codec:a", "libmp3lame", "-ar", "48000", out}),
              0);
    EXPECT_GE(vorn::test::decodedSamples(out), 48000);
    const bool counted = std::any_of(h.messages.begin(), h.messages.end(), [](const auto& m) {
        return m.first == AV_LOG_WARNING
            && m.second.find(" non-finite samples replaced by silence in output stream #0:0\n") != std::string::npos
            && std::atoll(m.second.c_str()) >= 2 * 48000;
    });
    EXPECT_TRUE(counted);
}

// A mono IEEE float WAV file of the samples, as a recorder or editor writes one.
std::string floatWav(const std::vector<float>& samples, uint32_t rate)
{
    const auto le = [](uint64_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>(v >> (8 * i)));
        return out;
    };
    const std::string format = le(3, 2) + le(1, 2) + le(rate, 4) + le(rate * 4, 4) + le(4, 2) + le(32, 2);
    std::string data(samples.size() * 4, '\0');
    std::memcpy(data.data(), samples.data(), data.size());
    const std::string body = "WAVE" + vorn::test::riffChunk("fmt ", format) + vorn::test::riffChunk("data", data);
    return "RIFF" + le(body.size(), 4) + body;
}

// NaN and infinite samples of a float source become silence before the format and rate
// conversions: an integer output holds the quiet signal around them and no full-scale click.
TEST(SampleGuard, IntegerOutputsOfAFloatSourceHoldNoClicks)
{
    vorn::test::TempDir dir;
    std::vector<float> samples(4410, 0.01f);
    for (size_t i = 1; i < samples.size(); i += 2)
        samples[i] = -0.01f;
    samples[1000] = std::numeric_limits<float>::quiet_NaN();
    samples[2000] = std::numeric_limits<float>::infinity();
    samples[3000] = -std::numeric_limits<float>::infinity();
    const std::string in = dir.file("in.wav");
    vorn::test::writeFile(in, floatWav(samples, 44100));
    const struct {
        const char* name;
        std::vector<std::string> options;
        int64_t frames;
    } cases[] = {
        {"o.flac", {"-c:a", "flac"}, 4410},
        {"o.wav", {"-codec:a", "pcm_s16le", "-ar", "48000"}, 4800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverHarness h(vorn::test::Open::Everything);
        std::vector<std::string> args = {"halvoran", "-y", "-i", in};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(dir.file(c.name));
        ASSERT_EQ(h.run(args), 0);
        const vorn::test::DecodedPcm pcm = vorn::test::decodedPcm(dir.file(c.name));
        ASSERT_NEAR(double(pcm.frames()), double(c.frames), 1);
        int64_t loudest = 0;
        for (const int32_t v : pcm.samples)
            loudest = std::max<int64_t>(loudest, std::llabs(int64_t(v)));
        // The signal is at 0.01 of full scale; the resampler may ring a little above it.
        EXPECT_LT(double(loudest) / 2147483648.0, 0.02);
        const bool counted = std::any_of(h.messages.begin(), h.messages.end(), [](const auto& m) {
            return m.second.find("3 non-finite samples replaced by silence in input stream #0:0\n") != std::string::npos;
        });
        EXPECT_TRUE(counted);
    }
}

// A float file with near-maximum finite samples (3e38), as a damaged or synthetic source holds
// them, converts into every encoder: none aborts the process (the MP3 encoder's psychoacoustic
// model asserts on them), each output holds the whole signal, and only a float PCM output keeps
// the huge samples as they are.
TEST(SampleGuard, HugeFiniteSamplesConvertIntoEveryEncoder)
{
    vorn::test::TempDir dir;
    std::vector<float> samples(44100);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.25f * float(std::sin(double(i) * 0.05));
    samples[20000] = 3e38f;
    samples[20001] = -3e38f;
    for (size_t i = 30000; i < 31000; ++i)
        samples[i] = (i & 1) ? 1e20f : -1e20f;
    const std::string in = dir.file("in.wav");
    vorn::test::writeFile(in, floatWav(samples, 44100));
    const struct Case {
        const char* encoder;
        const char* output;
        std::vector<std::string> options;
        bool keeps; // the huge samples, as they are
    } all[] = {
        {"libmp3lame", "o.mp3", {"-b:a", "320k"}, false},
        {"libmp3lame", "o128.mp3", {"-b:a", "128k"}, false},
        {"aac", "o.m4a", {"-b:a", "256k"}, false},
        {"libfdk_aac", "fdk.m4a", {"-b:a", "256k"}, false},
        {"flac", "o.flac", {}, false},
        {"alac", "alac.m4a", {}, false},
        {"wavpack", "o.wv", {}, false},
        {"pcm_s16le", "s16.wav", {}, false},
        {"pcm_f32le", "f32.wav", {}, true},
    };
    for (const Case& c : all) {
        SCOPED_TRACE(c.encoder + std::string(" ") + c.output);
        if (!avcodec_find_encoder_by_name(c.encoder))
            continue;
        DriverHarness h(vorn::test::Open::Everything);
        std::vector<std::string> args = {"halvoran", "-y", "-i", in, "-c:a", c.encoder};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(dir.file(c.output));
        EXPECT_EQ(h.run(args), 0);
        EXPECT_NEAR(double(vorn::test::decodedSamples(dir.file(c.output))), 44100.0, 2200.0);
        if (c.keeps) {
            const std::string out = vorn::test::readFile(dir.file(c.output));
            float kept = 0;
            std::memcpy(&kept, out.data() + out.find("data") + 8 + 4 * 20000, sizeof kept);
            EXPECT_EQ(kept, 3e38f);
        }
    }
}

// A source that reaches its encoders in their own format and rate (no filter converts it) is
// guarded for each of them apart: the limit in front of one encoder leaves another output's
// samples as they are.
TEST(SampleGuard, EachUnconvertedOutputIsGuardedForItsOwnEncoder)
{
    if (!avcodec_find_encoder_by_name("libopus"))
        GTEST_SKIP() << "no Opus encoder in this FFmpeg";
    vorn::test::TempDir dir;
    std::vector<float> samples(48000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.25f * float(std::sin(double(i) * 0.05));
    samples[20000] = 3e38f;
    const std::string in = dir.file("in.wav");
    vorn::test::writeFile(in, floatWav(samples, 48000));
    DriverHarness h(vorn::test::Open::Everything);
    // Packets of the encoder's frame size (960 samples): the decoded frames go to it as they are.
    ASSERT_EQ(h.run({"halvoran", "-y", "-max_size", "3840", "-i", in, "-c:a", "libopus", dir.file("o.opus"), "-c:a", "pcm_f32le",
                     dir.file("f32.wav")}),
              0);
    EXPECT_NEAR(double(vorn::test::decodedSamples(dir.file("o.opus"))), 48000.0, 960.0);
    EXPECT_TRUE(h.logged("1 samples beyond 1000 limited to it in output stream #0:0\n", AV_LOG_WARNING));
    const std::string out = vorn::test::readFile(dir.file("f32.wav"));
    float kept = 0;
    std::memcpy(&kept, out.data() + out.find("data") + 8 + 4 * 20000, sizeof kept);
    EXPECT_EQ(kept, 3e38f);
    EXPECT_EQ(out.size() - (out.find("data") + 8), 4 * samples.size());
}

} // namespace
