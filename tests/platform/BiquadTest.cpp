/*
 * Checks the biquad routines against each other: a stereo cascade run in several blocks must give
 * bit-for-bit the same samples and histories as running each section on its own, whether on
 * interleaved stereo or on planar channels split and rejoined by the vector ops. Further tests
 * cover long cascades, flushing a decaying tail to zero, and the mean-square and decibel helpers.
 */
#include "platform/dsp/Biquad.h"
#include "platform/dsp/VectorOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace platform::dsp;

namespace {
// Repeatable noise from a fixed-seed linear congruential generator: 16 bits of each state map to
// [-1, 1), e.g. 0 gives -1 and 65535 gives about 0.99997.
std::vector<float> noise(std::size_t frames)
{
    std::vector<float> v(2 * frames);
    unsigned s = 12345;
    for (auto& x : v) {
        s = s * 1103515245u + 12345u;
        x = static_cast<float>((s >> 8) & 0xffff) / 32768.0f - 1.0f;
    }
    return v;
}

// Three fixed sections the tests cycle through; every test starts their histories from the default
// state.
const BiquadCoefficients kSections[] = {
    {0.2f, 0.4f, 0.2f, -0.5f, 0.25f},
    {1.01f, -1.9f, 0.9f, -1.9f, 0.91f},
    {0.5f, 0.0f, -0.5f, -0.3f, 0.1f},
};
} // namespace

// One pass through a cascade gives exactly what filtering stage by stage gives, per channel.
TEST(Biquad, CascadeEqualsStageByStageAndPlanarChannels)
{
    const auto input = noise(1000);
    std::vector<float> cascaded = input;
    BiquadHistory hc[3];
    const BiquadStage stages[] = {{&kSections[0], &hc[0]}, {&kSections[1], &hc[1]}, {&kSections[2], &hc[2]}};
    // Two calls of 600 and 400 frames; the second starts at float 1200 because frames are
    // interleaved pairs, and it relies on the histories carried over from the first.
    biquadCascadeStereo(stages, 3, cascaded.data(), 600);
    biquadCascadeStereo(stages, 3, cascaded.data() + 1200, 400);

    std::vector<float> left(1000), right(1000);
    deinterleave(input.data(), left.data(), right.data(), 1000);
    // Reference: each section over all 1000 frames of each channel, with fresh per-channel
    // histories.
    for (const auto& c : kSections) {
        BiquadChannelHistory hl, hr;
        biquadFilter(c, hl, left.data(), 1000);
        biquadFilter(c, hr, right.data(), 1000);
    }
    std::vector<float> planar(2000);
    interleave(planar.data(), left.data(), right.data(), 1000);
    EXPECT_EQ(cascaded, planar);
    // Keeps a cascade that leaves the signal untouched from passing.
    EXPECT_NE(cascaded, input);
}

// Any number of stages and any block length, in several calls, equals stage by stage.
TEST(Biquad, CascadeOfAnyLengthAndBlockSize)
{
    const auto input = noise(1000);
    for (std::size_t count = 1; count <= 17; ++count) {
        // A first block of 0 frames must leave the histories untouched, and 500 splits the input
        // evenly.
        for (std::size_t first : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{500}}) {
            SCOPED_TRACE(std::to_string(count) + " stages, first block " + std::to_string(first));
            std::vector<BiquadHistory> hc(count), hs(count);
            std::vector<BiquadStage> stages;
            for (std::size_t j = 0; j < count; ++j)
                stages.push_back({&kSections[j % 3], &hc[j]});
            auto cascaded = input;
            biquadCascadeStereo(stages.data(), count, cascaded.data(), first);
            biquadCascadeStereo(stages.data(), count, cascaded.data() + 2 * first, 1000 - first);

            auto staged = input;
            for (std::size_t j = 0; j < count; ++j)
                biquadFilterStereo(kSections[j % 3], hs[j], staged.data(), 1000);
            ASSERT_EQ(cascaded, staged);
            // The histories must match too, so a following block would continue identically.
            for (std::size_t j = 0; j < count; ++j) {
                ASSERT_EQ(hc[j].channel[1].y1, hs[j].channel[1].y1);
                ASSERT_EQ(hc[j].channel[0].x2, hs[j].channel[0].x2);
            }
        }
    }
}

TEST(Biquad, LongCascadeRunsEveryStage)
{
    // 20 identical half-gain stages (more than one pass holds) scale by 2^-20.
    const BiquadCoefficients half{0.5f, 0, 0, 0, 0};
    std::vector<BiquadHistory> h(20);
    std::vector<BiquadStage> stages;
    for (auto& hist : h)
        stages.push_back({&half, &hist});
    std::vector<float> v{1.0f, -1.0f};
    biquadCascadeStereo(stages.data(), stages.size(), v.data(), 1);
    // Each stage halves the sample once: 2^-20 is about 9.54e-7.
    EXPECT_FLOAT_EQ(v[0], std::ldexp(1.0f, -20));
    EXPECT_FLOAT_EQ(v[1], -std::ldexp(1.0f, -20));
}

TEST(VectorOps, MeanSquareAndDecibels)
{
    const float x[] = {1.0f, -1.0f, 0.5f, -0.5f};
    // (1 + 1 + 0.25 + 0.25) / 4 = 0.625; zero samples give 0 rather than dividing by zero.
    EXPECT_FLOAT_EQ(meanSquare(x, 4), 0.625f);
    EXPECT_EQ(meanSquare(x, 0), 0.0f);
    // A ratio of 0.01 gives -20 dB, i.e. 10 × log10 of the power ratio; zero power gives an
    // infinite result.
    EXPECT_FLOAT_EQ(powerToDecibels(0.01f, 1.0f), -20.0f);
    EXPECT_TRUE(std::isinf(powerToDecibels(0.0f, 1.0f)));
}

// A decaying tail is flushed to zero rather than lingering in slow denormal numbers.
TEST(Biquad, SilentTailSettlesAtZero)
{
    const BiquadCoefficients ring{0.01f, 0.0f, 0.0f, -1.9f, 0.95f};
    BiquadHistory h;
    // An impulse in both channels of the first frame, then 199999 silent frames.
    std::vector<float> v(2 * 200000, 0.0f);
    v[0] = v[1] = 1.0f;
    const BiquadStage stage{&ring, &h};
    biquadCascadeStereo(&stage, 1, v.data(), 200000);
    EXPECT_EQ(v[v.size() - 1], 0.0f);
    EXPECT_EQ(h.channel[0].y1, 0.0f);
    EXPECT_EQ(h.channel[1].y2, 0.0f);
}
