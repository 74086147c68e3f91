/*
 * Checks applyVolume and measureLevels over interleaved samples. The frame count is multiplied by
 * the channel count, so 2 frames of stereo are 4 samples.
 */
#include "platform/audio/SampleOps.h"
#include "tests/platform/AudioQueueHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace platform;

TEST(SampleOps, VolumeRoundsAndNeverWrapsIntegers)
{
    std::vector<std::int32_t> s32 = {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 3, -3};
    // Scaling the int32 extremes by a gain just below 1 must keep their signs. For ±3, the product
    // 3 × 0.999999 = 2.999997 rounds back to 3.
    applyVolume(s32.data(), 2, {48000, 2, SampleFormat::Int32}, 0.999999f);
    EXPECT_LT(s32[0], 0);
    EXPECT_GT(s32[1], 0);
    EXPECT_EQ(s32[2], 3);
    EXPECT_EQ(s32[3], -3);

    std::vector<float> f = {1.0f, -0.5f, 2.0f, 0.0f};
    applyVolume(f.data(), 2, {48000, 2, SampleFormat::Float32}, 0.25f);
    EXPECT_EQ(f, (std::vector<float>{0.25f, -0.125f, 0.5f, 0.0f}));

    std::vector<std::int16_t> s16 = {100, -100};
    const auto before = s16;
    // One stereo frame is two samples. A gain above 1 is clamped to 1, which leaves them
    // unchanged.
    applyVolume(s16.data(), 1, {48000, 2, SampleFormat::Int16}, 1.5f); // clamped to 1: untouched
    EXPECT_EQ(s16, before);
    applyVolume(s16.data(), 1, {48000, 2, SampleFormat::Int16}, 0.0f);
    EXPECT_EQ(s16, (std::vector<std::int16_t>{0, 0}));
}

TEST(SampleOps, LevelsAreLinearPerChannelAndClamped)
{
    std::vector<float> f = {2.0f, 0.5f, -2.0f, -0.5f}; // over-range floats read as full scale
    ChannelLevels l = measureLevels(f.data(), 2, {48000, 2, SampleFormat::Float32});
    // The samples 2.0 and -2.0 clamp to full scale, so channel 0's peak and average are both 1.
    EXPECT_FLOAT_EQ(l[0].peakPower, 1.0f);
    EXPECT_FLOAT_EQ(l[0].averagePower, 1.0f);
    EXPECT_FLOAT_EQ(l[1].peakPower, 0.5f);
    EXPECT_FLOAT_EQ(l[1].averagePower, 0.5f);

    std::vector<std::int32_t> s32 = {0, std::numeric_limits<std::int32_t>::max(), 0, 0};
    l = measureLevels(s32.data(), 2, {48000, 2, SampleFormat::Int32});
    EXPECT_FLOAT_EQ(l[0].peakPower, 0.0f);
    EXPECT_FLOAT_EQ(l[1].peakPower, 1.0f);
    // Channel 1 holds max and 0, so the average is the root mean square sqrt((1 + 0) / 2).
    EXPECT_NEAR(l[1].averagePower, std::sqrt(0.5f), 1e-6);

    // No samples give zero levels, and the null pointer is never read.
    l = measureLevels(nullptr, 0, {48000, 2, SampleFormat::Int16});
    EXPECT_EQ(l[0].peakPower, 0.0f);
}
