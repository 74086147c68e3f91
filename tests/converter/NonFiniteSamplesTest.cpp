/*
 * Checks that driver::silence_non_finite_samples zeroes NaN and infinite samples in float and
 * double frames and reports how many it replaced. It also checks that a second reference to the
 * frame still sees the original samples. The first test builds small stereo frames in all four
 * float layouts, packed and planar, and reads them back. The second test runs the whole driver
 * with a filter that produces only non-finite audio. It then checks that the MP3 output still
 * decodes and that a warning counts the replaced samples.
 */
#include "Converter/driver/NonFiniteSamples.h"
#include "tests/support/AudioProbe.h"
#include "tests/converter/DriverHarness.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <limits>

using vorn::test::DriverHarness;

namespace {

struct FrameCase {
    AVSampleFormat format;
    int64_t replaced;
};

// A stereo frame of 4 samples per channel holding 0.5, NaN, +inf, -inf (left) and 0.25 (right).
template <typename T>
void fill(AVFrame* f)
{
    const T values[] = {0.5, std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                        -std::numeric_limits<T>::infinity()};
    // Planar frames keep each channel in its own plane, extended_data[0] and [1]. Packed frames
    // interleave left and right in data[0], so frame i's left sample sits at index 2*i.
    const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f->format));
    for (int i = 0; i < 4; i++) {
        if (planar) {
            reinterpret_cast<T*>(f->extended_data[0])[i] = values[i];
            reinterpret_cast<T*>(f->extended_data[1])[i] = 0.25;
        } else {
            reinterpret_cast<T*>(f->data[0])[2 * i] = values[i];
            reinterpret_cast<T*>(f->data[0])[2 * i + 1] = 0.25;
        }
    }
}

// Reads the frame back as left, right for each of the 4 frames, whatever its layout, so one
// expected vector serves all four formats.
template <typename T>
std::vector<T> samples(const AVFrame* f)
{
    std::vector<T> out;
    const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f->format));
    for (int i = 0; i < 4; i++) {
        out.push_back(planar ? reinterpret_cast<const T*>(f->extended_data[0])[i]
                             : reinterpret_cast<const T*>(f->data[0])[2 * i]);
        out.push_back(planar ? reinterpret_cast<const T*>(f->extended_data[1])[i]
                             : reinterpret_cast<const T*>(f->data[0])[2 * i + 1]);
    }
    return out;
}

TEST(NonFiniteSamples, FloatFramesLoseTheirNonFiniteSamplesOnly)
{
    for (const AVSampleFormat format : {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_DBL, AV_SAMPLE_FMT_DBLP}) {
        AVFrame* f = av_frame_alloc();
        f->format = format;
        f->nb_samples = 4;
        av_channel_layout_default(&f->ch_layout, 2);
        ASSERT_EQ(av_frame_get_buffer(f, 0), 0);
        // av_get_packed_sample_fmt maps DBLP to DBL, so isDouble holds for both double layouts and
        // for neither float layout.
        const bool isDouble = av_get_packed_sample_fmt(format) == AV_SAMPLE_FMT_DBL;
        isDouble ? fill<double>(f) : fill<float>(f);
        // A second reference: the frame is shared, the other holder keeps its samples.
        AVFrame* other = av_frame_clone(f);
        // The NaN, +inf and -inf on the left are the only non-finite samples, so the count is 3.
        EXPECT_EQ(driver::silence_non_finite_samples(f), 3) << av_get_sample_fmt_name(format);
        // The left 0.5 is kept, each non-finite left sample becomes 0, and every right 0.25 is
        // untouched.
        const std::vector<double> expected = {0.5, 0.25, 0, 0.25, 0, 0.25, 0, 0.25};
        // Float samples are widened to double; 0.5 and 0.25 are exact in float, so exact equality
        // still holds.
        const std::vector<double> got = isDouble ? samples<double>(f) : [&] {
            const auto v = samples<float>(f);
            return std::vector<double>(v.begin(), v.end());
        }();
        EXPECT_EQ(got, expected) << av_get_sample_fmt_name(format);
        const std::vector<double> kept = isDouble ? samples<double>(other) : [&] {
            const auto v = samples<float>(other);
            return std::vector<double>(v.begin(), v.end());
        }();
        // kept[2] is the clone's left sample of frame 1, the NaN that was written before the call.
        EXPECT_TRUE(std::isnan(kept[2])) << av_get_sample_fmt_name(format);
        av_frame_free(&other);
        av_frame_free(&f);
    }
}

TEST(NonFiniteSamples, AnEncoderNeverReceivesThem)
{
    vorn::test::TempDir dir;
    const std::string in = dir.file("in.wav");
    vorn::test::writeWav(in, 44100, 2, 1.0);
    DriverHarness h(vorn::test::Open::Everything);
    const std::string out = dir.file("o.mp3");
    // The aeval expressions 0/0 and 1/0 make every sample NaN in one channel and infinite in the
    // other before resampling to 48000 Hz.
    ASSERT_EQ(h.run({"halvoran", "-y", "-i", in, "-af", "aeval=0/0|1/0", "-codec:a", "libmp3lame", "-ar", "48000", out}),
              0);
    // The encoder still produced at least one second of audio at the output rate.
    EXPECT_GE(vorn::test::decodedSamples(out), 48000);
    // atoll reads the count that starts the warning text, so both channels' 48000 frames must have
    // been replaced.
    const bool counted = std::any_of(h.messages.begin(), h.messages.end(), [](const auto& m) {
        return m.first == AV_LOG_WARNING
            && m.second.find(" non-finite samples replaced by silence in output stream #0:0\n") != std::string::npos
            && std::atoll(m.second.c_str()) >= 2 * 48000;
    });
    EXPECT_TRUE(counted);
}

} // namespace
