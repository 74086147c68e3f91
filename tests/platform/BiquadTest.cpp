#include "platform/dsp/Biquad.h"
#include "platform/dsp/VectorOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace platform::dsp;

namespace {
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
    biquadCascadeStereo(stages, 3, cascaded.data(), 600);
    biquadCascadeStereo(stages, 3, cascaded.data() + 1200, 400);

    std::vector<float> left(1000), right(1000);
    deinterleave(input.data(), left.data(), right.data(), 1000);
    for (const auto& c : kSections) {
        BiquadChannelHistory hl, hr;
        biquadFilter(c, hl, left.data(), 1000);
        biquadFilter(c, hr, right.data(), 1000);
    }
    std::vector<float> planar(2000);
    interleave(planar.data(), left.data(), right.data(), 1000);
    EXPECT_EQ(cascaded, planar);
    EXPECT_NE(cascaded, input);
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
    EXPECT_FLOAT_EQ(v[0], std::ldexp(1.0f, -20));
    EXPECT_FLOAT_EQ(v[1], -std::ldexp(1.0f, -20));
}

TEST(VectorOps, MeanSquareAndDecibels)
{
    const float x[] = {1.0f, -1.0f, 0.5f, -0.5f};
    EXPECT_FLOAT_EQ(meanSquare(x, 4), 0.625f);
    EXPECT_EQ(meanSquare(x, 0), 0.0f);
    EXPECT_FLOAT_EQ(powerToDecibels(0.01f, 1.0f), -20.0f);
    EXPECT_TRUE(std::isinf(powerToDecibels(0.0f, 1.0f)));
}
