/*
 * Tests the ReplayGain loudness analysis by feeding it synthetic signals and comparing the gains
 * it reports. The signals are sines, a seeded pink noise, and a sum of log-spaced sines. Most
 * tests go through titleGainOf, which feeds one channel in 777-sample pieces and reads a single
 * title gain. The gains are checked against each other across levels and sample rates, and against
 * one reference figure. Other tests cover which rates init accepts, the silence and empty results,
 * the stability of every filter row's denominator, and how title gains, the album gain and the
 * peaks build up on one analyzer.
 */
#include "tagging/flac_tool/ReplayGainAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using vorn::flac_tool::ReplayGainAnalysis;

namespace {

std::vector<float> sine(unsigned rate, double seconds, double amplitude, double frequency = 1000.0)
{
    // The length is rate × seconds truncated, e.g. 44100 × 1.0 gives 44100 samples; the amplitude
    // is a fraction of the 16-bit full scale 32767.
    std::vector<float> s(size_t(rate * seconds));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = float(amplitude * 32767.0 * std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    return s;
}

// Pink noise (-3 dB per octave) from a fixed linear congruential generator, so every run is alike.
std::vector<float> pinkNoise(unsigned rate, double seconds)
{
    std::vector<float> s(size_t(rate * seconds));
    // The fixed seed and the 32-bit wrap of the generator make every run produce the same samples;
    // white maps the state onto [-1, 1).
    uint32_t state = 12345;
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (float& v : s) {
        state = state * 1664525u + 1013904223u;
        const double white = double(state) / 4294967296.0 * 2.0 - 1.0;
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        // b6 is added before it is updated, so it holds the previous sample's white term.
        const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
        b6 = white * 0.115926;
        v = float(pink * 0.11 * 32767.0);
    }
    return s;
}

// The same pink noise at every rate: equal-amplitude sines (equal power per octave) at
// log-spaced frequencies from 20 Hz to top Hz, with fixed pseudo-random phases.
std::vector<float> bandPinkNoise(unsigned rate, double top, double seconds)
{
    constexpr int kTones = 240;
    // Each tone has mean square amplitude²/2, so 240 of them sum to (0.1 × 32767)², an RMS of one
    // tenth of full scale whatever top is.
    const double amplitude = 0.1 * 32767.0 * std::sqrt(2.0 / kTones);
    std::vector<double> mix(size_t(rate * seconds), 0.0);
    uint32_t state = 2024;
    for (int k = 0; k < kTones; ++k) {
        state = state * 1664525u + 1013904223u;
        const double phase = 2 * std::numbers::pi * double(state) / 4294967296.0;
        // Tone k sits at 20 × (top/20)^(k/239) Hz, so k = 0 is 20 Hz and k = 239 is top; step is
        // its phase advance per sample in radians.
        const double step = 2 * std::numbers::pi * 20.0 * std::pow(top / 20.0, double(k) / (kTones - 1)) / rate;
        // Multiplying the phasor by turn each sample replaces a sin call per sample; its imaginary
        // part is amplitude × sin(phase + n·step), summed in double and narrowed to float at the
        // end.
        std::complex<double> z = std::polar(amplitude, phase);
        const std::complex<double> turn = std::polar(1.0, step);
        for (double& v : mix) {
            v += z.imag();
            z *= turn;
        }
    }
    return std::vector<float>(mix.begin(), mix.end());
}

float titleGainOf(unsigned rate, const std::vector<float>& samples)
{
    // Only the left channel is passed (right is null), and init is expected to succeed for every
    // rate used here.
    ReplayGainAnalysis rg;
    EXPECT_TRUE(rg.init(rate));
    // In uneven pieces, so windows and filter histories run across blocks.
    for (size_t done = 0; done < samples.size();) {
        // The last piece may be shorter, e.g. 44100 samples are 56 pieces of 777 and one of 588.
        const size_t n = std::min<size_t>(samples.size() - done, 777);
        rg.analyze(samples.data() + done, nullptr, n);
        done += n;
    }
    return rg.titleGain();
}

TEST(ReplayGainAnalysis, SampleRates)
{
    struct Case {
        unsigned rate;
        bool valid;
    } const cases[] = {
        {48000, true}, {44100, true}, {37800, true}, {36000, true}, {32000, true}, {28000, true}, {24000, true},
        {22050, true}, {18900, true}, {16000, true}, {12000, true}, {11025, true}, {8000, true}, {96000, true},
        {88200, true}, {176400, true}, {192000, true}, {50000, false}, {7999, false}, {0, false}, {44101, false},
    };
    for (const Case& c : cases) {
        // The static check and init must agree on every rate; 44101 shows that a rate one off a
        // listed value is refused.
        EXPECT_EQ(ReplayGainAnalysis::isValidSampleRate(c.rate), c.valid) << c.rate;
        ReplayGainAnalysis rg;
        EXPECT_EQ(rg.init(c.rate), c.valid) << c.rate;
    }
}

TEST(ReplayGainAnalysis, SilenceAndNothing)
{
    // A second of zeros still yields a finite gain, whereas an analyzer fed nothing reports
    // kNotEnoughSamples for both title and album.
    EXPECT_FLOAT_EQ(titleGainOf(44100, std::vector<float>(44100, 0.0f)), 64.82f);
    ReplayGainAnalysis rg;
    ASSERT_TRUE(rg.init(44100));
    EXPECT_EQ(rg.titleGain(), ReplayGainAnalysis::kNotEnoughSamples);
    EXPECT_EQ(rg.albumGain(), ReplayGainAnalysis::kNotEnoughSamples);
}

TEST(ReplayGainAnalysis, LouderBy6dBGivesAGain6dBLower)
{
    for (unsigned rate : {44100u, 48000u, 96000u, 37800u}) {
        const float quiet = titleGainOf(rate, sine(rate, 1.0, 0.25));
        const float loud = titleGainOf(rate, sine(rate, 1.0, 0.5));
        // Doubling the amplitude raises the level by 20 log10 2 ≈ 6.02 dB, checked within 0.02 dB
        // at each rate.
        EXPECT_NEAR(quiet - loud, 20.0 * std::log10(2.0), 0.02) << rate;
    }
}

TEST(ReplayGainAnalysis, RatesAgreeOnTheSameSound)
{
    // The same pink noise measured at every rate; the derived rows must fit between their
    // published neighbours.
    const unsigned rates[] = {48000, 44100, 37800, 36000, 32000, 28000, 24000, 22050, 18900, 16000};
    std::vector<float> gains;
    for (unsigned rate : rates)
        gains.push_back(titleGainOf(rate, pinkNoise(rate, 2.0)));
    // Every rate is compared with gains[1], the 44100 Hz result, within 0.3 dB.
    for (size_t i = 0; i < gains.size(); ++i)
        EXPECT_NEAR(gains[i], gains[1], 0.3) << rates[i];
    // A 96 kHz stream is decimated to 48 kHz.
    EXPECT_NEAR(titleGainOf(96000, sine(96000, 1.0, 0.5)), titleGainOf(48000, sine(48000, 1.0, 0.5)), 0.05);
}

TEST(ReplayGainAnalysis, FittedRatesLieBetweenTheirPublishedNeighbours)
{
    struct Case {
        unsigned lower, rate, upper;
    } const cases[] = {{32000, 36000, 44100}, {32000, 37800, 44100}, {24000, 28000, 32000}, {16000, 18900, 22050}};
    for (const Case& c : cases) {
        // top is 90 % of the lower rate's Nyquist frequency, e.g. 14400 Hz for 32000, so all three
        // rates carry the same tones.
        const double top = 0.9 * c.lower / 2; // content every rate of the three carries alike
        const float lower = titleGainOf(c.lower, bandPinkNoise(c.lower, top, 2.0));
        const float gain = titleGainOf(c.rate, bandPinkNoise(c.rate, top, 2.0));
        const float upper = titleGainOf(c.upper, bandPinkNoise(c.upper, top, 2.0));
        EXPECT_GE(gain, std::min(lower, upper) - 0.1f) << c.rate;
        EXPECT_LE(gain, std::max(lower, upper) + 0.1f) << c.rate;
    }
}

// Schur-Cohn step-down: every root of a (a[0] = 1) lies inside the unit circle.
template <size_t N>
bool polesInsideUnitCircle(const std::array<float, N>& a)
{
    // Each step takes the reflection coefficient k = last/first and reduces the order by one; for
    // {1, -0.5}, k = -0.5 and next = {(1 - 0.25)/0.75} = {1}, so the single root 0.5 is accepted.
    std::vector<double> p(a.begin(), a.end());
    while (p.size() > 1) {
        const double k = p.back() / p.front();
        if (std::abs(k) >= 1.0)
            return false;
        std::vector<double> next(p.size() - 1);
        for (size_t i = 0; i < next.size(); ++i)
            next[i] = (p[i] - k * p[p.size() - 1 - i]) / (1 - k * k);
        p = std::move(next);
    }
    return true;
}

TEST(ReplayGainAnalysis, EveryFilterIsStable)
{
    for (const auto& row : vorn::flac_tool::kReplayGainFilters) {
        // Both the Yule-Walker and the Butterworth denominators of every table row must pass.
        EXPECT_TRUE(polesInsideUnitCircle(row.yuleA)) << row.sampleRate;
        EXPECT_TRUE(polesInsideUnitCircle(row.butterA)) << row.sampleRate;
    }
}

TEST(ReplayGainAnalysis, AlbumCollectsTitlesAndPeaks)
{
    ReplayGainAnalysis rg;
    ASSERT_TRUE(rg.init(44100));
    const std::vector<float> loud = sine(44100, 1.0, 0.5);
    rg.analyze(loud.data(), loud.data(), loud.size());
    const float first = rg.titleGain();
    const std::vector<float> quiet = sine(44100, 1.0, 0.125);
    // The expected 12.04 dB (20 log10 4) gap means this title gain measures only what came after
    // the previous titleGain call.
    rg.analyze(quiet.data(), nullptr, quiet.size());
    const float second = rg.titleGain();
    EXPECT_NEAR(second - first, 12.04, 0.05);
    // The album's loudest 5 % are those of the loud title.
    EXPECT_NEAR(rg.albumGain(), first, 0.02);

    // Frames of 24 bits: scaled to 16-bit full scale, peak as a fraction of full scale.
    std::vector<FLAC__int32> left(4096, 0), right(4096, 0);
    // 1 << 22 is half the 24-bit full scale 2^23, and the right channel's -(1 << 21) is a quarter,
    // so the larger, 0.5, is the peak.
    left[100] = 1 << 22;
    right[5] = -(1 << 21);
    const FLAC__int32* const frame[] = {left.data(), right.data()};
    rg.analyzeFrame(frame, 2, 24, 4096);
    EXPECT_FLOAT_EQ(rg.takeTitlePeak(), 0.5f);
    // Taking the title peak resets it, while the album peak keeps the largest value seen.
    EXPECT_FLOAT_EQ(rg.takeTitlePeak(), 0.0f);
    EXPECT_FLOAT_EQ(rg.takeAlbumPeak(), 0.5f);
}

} // namespace

namespace {

// The figure of the reference algorithm for a full-scale 1 kHz sine at 44.1 kHz.
TEST(ReplayGainAnalysis, AFullScaleSineAt1kHzGivesMinus14Point17dB)
{
    char text[16];
    // The gain of ten seconds of full-scale sine is printed with a sign and two decimals, so it
    // must round to exactly -14.17.
    std::snprintf(text, sizeof text, "%+2.2f", double(titleGainOf(44100, sine(44100, 10.0, 1.0))));
    EXPECT_STREQ(text, "-14.17");
}

} // namespace
