/*
 * Tests ReplayGainSynthesis, which scales FLAC channel samples, optionally limits and dithers
 * them, and packs them at a target bit depth. The synthesize helper runs one channel through apply
 * and rebuilds signed values from the bytes, reading least significant byte first. That is the
 * layout the tests expect when the format argument is default-constructed. The tests cover
 * rounding and clipping, unsigned and big-endian packing with interleaving, soft limiting, and
 * dither with noise shaping. Dither and shaping are judged by smoothing the quantisation error.
 */
#include "tagging/flac_tool/ReplayGainSynthesis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using vorn::flac_tool::ReplayGainSynthesis;

namespace {

// Runs one channel through a synthesis and reads the packed output back as signed values.
std::vector<int32_t> synthesize(ReplayGainSynthesis& synthesis, unsigned targetBits, const std::vector<FLAC__int32>& in,
                                unsigned sourceBits, double scale, bool limit = false, bool dither = false)
{
    // Three bytes per sample cover the widest target used here, 24 bits.
    std::vector<FLAC__byte> bytes(in.size() * 3);
    const FLAC__int32* channels[] = {in.data()};
    const size_t written = synthesis.apply(bytes.data(), {}, channels, 1, unsigned(in.size()), sourceBits, scale, limit, dither);
    const unsigned width = targetBits / 8;
    EXPECT_EQ(written, in.size() * width);
    std::vector<int32_t> out;
    for (size_t i = 0; i < in.size(); ++i) {
        uint32_t v = 0;
        for (unsigned b = 0; b < width; ++b)
            v |= uint32_t(bytes[i * width + b]) << (8 * b);
        const uint32_t sign = 1u << (targetBits - 1);
        // Sign extension: for 16 bits, bytes FF FF give v = 0xFFFF, then 0x7FFF after the xor,
        // minus 0x8000 is -1.
        out.push_back(int32_t(v ^ sign) - int32_t(sign));
    }
    return out;
}

// Without dither a value lands on the nearest step; one exactly halfway lands on the lower step
// (the full scale is 2^31 - 1, not 2^31).
TEST(ReplayGainSynthesis, ScalesAndRoundsWithoutDither)
{
    // Worked roundings: 256·1000 + 128 is 1000.5 steps and gives 1000; at scale 0.5, -1001 becomes
    // -500.5 and gives -501; 384 at 8 bits is 1.5 steps and gives 1.
    struct Case {
        unsigned sourceBits, targetBits;
        double scale;
        std::vector<FLAC__int32> in, out;
    } const cases[] = {
        {16, 16, 1.0, {-32768, -1, 0, 1, 12345, 32767}, {-32768, -1, 0, 1, 12345, 32767}},
        {24, 16, 1.0, {256 * 1000, 256 * 1000 + 128, 256 * 1000 + 129, -256 * 7}, {1000, 1000, 1001, -7}},
        {16, 16, 0.5, {1000, 1001, 1003, -1001, 32767}, {500, 500, 501, -501, 16383}},
        {16, 24, 1.0, {1, -2, 32767}, {256, -512, 32767 * 256}},
        {16, 8, 1.0, {256, 384, 385, -32768}, {1, 1, 2, -128}},
        {16, 16, 4.0, {10000, -10000}, {32767, -32768}}, // clipped to the range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sourceBits) + " to " + std::to_string(c.targetBits) + " bits at " + std::to_string(c.scale));
        // The second constructor argument is the shaping order; 0 is used for plain rounding.
        ReplayGainSynthesis synthesis(c.targetBits, 0);
        const std::vector<int32_t> out = synthesize(synthesis, c.targetBits, c.in, c.sourceBits, c.scale);
        EXPECT_EQ(out, std::vector<int32_t>(c.out.begin(), c.out.end()));
    }
}

TEST(ReplayGainSynthesis, PacksUnsignedBigEndianAndInterleaves)
{
    ReplayGainSynthesis eight(8, 0);
    const std::vector<FLAC__int32> left = {0, -32768}, right = {32767, 256};
    const FLAC__int32* channels[] = {left.data(), right.data()};
    FLAC__byte bytes[8] = {};
    EXPECT_EQ(eight.apply(bytes, {true, true}, channels, 2, 2, 16, 1.0, false, false), 4u);
    // The samples are interleaved frame by frame, and at 8 bits unsigned 0 becomes 128, 32767
    // becomes 255, -32768 becomes 0 and 256 becomes 129.
    EXPECT_EQ(std::vector<FLAC__byte>(bytes, bytes + 4), (std::vector<FLAC__byte>{128, 255, 0, 129}));

    ReplayGainSynthesis wide(24, 0);
    const std::vector<FLAC__int32> mono = {0x123456, -2};
    const FLAC__int32* one[] = {mono.data()};
    EXPECT_EQ(wide.apply(bytes, {false, false}, one, 1, 2, 24, 1.0, false, false), 6u);
    // The 24-bit samples are written most significant byte first, and -2 appears as FF FF FE.
    EXPECT_EQ(std::vector<FLAC__byte>(bytes, bytes + 6), (std::vector<FLAC__byte>{0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFE}));

    ReplayGainSynthesis twelve(12, 0);
    // A 12-bit target writes no bytes.
    EXPECT_EQ(twelve.apply(bytes, {}, one, 1, 2, 24, 1.0, false, false), 0u);
}

TEST(ReplayGainSynthesis, HardLimitingBendsPeaksBelowFullScale)
{
    const std::vector<FLAC__int32> in = {8000, 8192, 30000, -30000};
    ReplayGainSynthesis plain(16, 0), limited(16, 0);
    // Without limiting, 30000 × 2 = 60000 is clipped to 32767.
    EXPECT_EQ(synthesize(plain, 16, in, 16, 2.0), (std::vector<int32_t>{16000, 16384, 32767, -32768}));
    const std::vector<int32_t> out = synthesize(limited, 16, in, 16, 2.0, true);
    // Up to half scale nothing changes; beyond it 0.5 tanh(2 (x - 0.5)) + 0.5.
    EXPECT_EQ(out[0], 16000);
    // 8192 × 2 = 16384 is exactly half scale, where the limiting curve begins.
    EXPECT_EQ(out[1], 16384);
    // 60000/32768 ≈ 1.831 gives tanh(2.662) ≈ 0.9903, so the expected value is about 0.99516 ×
    // 32767.99 ≈ 32609.
    EXPECT_EQ(out[2], int32_t(std::floor((0.5 * std::tanh(2 * (60000 / 32768.0 - 0.5)) + 0.5) * 32767.99)));
    EXPECT_LT(out[2], 32767);
    EXPECT_LE(std::abs(out[3] + out[2]), 1); // symmetric within one step
}

// Quantisation error of a quiet low sine reduced to 16 bits, in steps of the output.
std::vector<double> errorOf(int shaping, bool dither)
{
    std::vector<FLAC__int32> in(20000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = FLAC__int32(std::lround(300.0 * std::sin(2 * std::numbers::pi * 100.0 * double(i) / 44100.0)));
    ReplayGainSynthesis synthesis(16, shaping);
    const std::vector<int32_t> out = synthesize(synthesis, 16, in, 24, 1.0, false, dither);
    std::vector<double> error;
    for (size_t i = 0; i < in.size(); ++i)
        error.push_back(double(out[i]) - double(in[i]) / 256.0);
    return error;
}

// The power of the error below about 700 Hz: three passes of a 64-sample mean.
double lowFrequencyPower(std::vector<double> error)
{
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<double> smooth;
        // Each pass shortens the series by 63, e.g. 20000, 19937, 19874, 19811; the 64-sample mean
        // first nulls at 44100/64 ≈ 689 Hz.
        for (size_t i = 64; i <= error.size(); ++i) {
            double sum = 0;
            for (size_t k = i - 64; k < i; ++k)
                sum += error[k];
            smooth.push_back(sum / 64);
        }
        error = std::move(smooth);
    }
    double power = 0;
    for (double e : error)
        power += e * e;
    return power / double(error.size());
}

TEST(ReplayGainSynthesis, DitherAndNoiseShaping)
{
    const std::vector<double> plain = errorOf(0, false);
    const std::vector<double> dithered = errorOf(0, true);
    EXPECT_NE(plain, dithered);
    for (size_t i = 0; i < plain.size(); ++i) {
        // Plain rounding stays within half a step, while dither may move a sample by up to one and
        // a half steps.
        ASSERT_LE(std::abs(plain[i]), 0.5 + 1e-9);
        ASSERT_LE(std::abs(dithered[i]), 1.5);
    }
    // Every shaping order moves the error further from the low frequencies.
    double previous = lowFrequencyPower(dithered);
    for (int shaping = 1; shaping <= 3; ++shaping) {
        SCOPED_TRACE(shaping);
        const double power = lowFrequencyPower(errorOf(shaping, true));
        // Each higher order must at least halve the low-frequency error power of the order before
        // it.
        EXPECT_LT(power, previous * 0.5);
        previous = power;
    }
    // Orders beyond the last are the last.
    EXPECT_EQ(errorOf(7, true), errorOf(3, true));
}

} // namespace
