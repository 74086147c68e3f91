/*
 * Checks the biquad filter family, clipping detection and the sound level meter. The helpers make
 * an interleaved stereo sine, measure the left channel's level in dB after a settling span, and
 * evaluate a filter's transfer function straight from its coefficients, so frequency responses are
 * checked without running audio. The other tests run samples through filterData and compare them
 * exactly. That pins down identity at zero gain, flat bands at or above half the rate, history
 * kept between calls, and the channel-count rules.
 */
#include "core/dsp/VornClippingDetection.h"
#include "core/dsp/VornFilters.h"
#include "core/dsp/VornSoundLevelMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr float kFs = 176400.0f;

std::vector<float> stereoSine(double freq, double fs, std::size_t frames, float amp = 0.5f)
{
    std::vector<float> v(2 * frames);
    for (std::size_t i = 0; i < frames; ++i)
        v[2 * i] = v[2 * i + 1] = amp * static_cast<float>(std::sin(2 * std::numbers::pi * freq * i / fs));
    return v;
}

// Averages the squares of the left samples (even indices) from frame skipFrames on, so settling is
// left out. 10·log10 of the mean square gives about −9.03 dB for a 0.5 sine, whose mean square is
// 0.125.
double rmsDb(const std::vector<float>& v, std::size_t skipFrames)
{
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 2 * skipFrames; i < v.size(); i += 2, ++n)
        sum += double(v[i]) * v[i];
    return 10 * std::log10(sum / n);
}

// Magnitude of the transfer function at frequency f.
double response(const VornDSP& d, double f, double fs)
{
    // The denominator's leading 1 means the coefficients are stored with a0 divided out. z1 is
    // e^(−jω) with ω = 2πf/fs, so f = 0 gives z1 = 1 and f = fs/2 gives z1 = −1.
    const auto& c = d.coefficients();
    const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * f / fs);
    const auto z2 = z1 * z1;
    return std::abs((double(c.b0) + double(c.b1) * z1 + double(c.b2) * z2) /
                    (1.0 + double(c.a1) * z1 + double(c.a2) * z2));
}

} // namespace

// With zero gain the numerator must equal the denominator, so the response is exactly 1, and
// filterData must leave each sample bit for bit as it was.
TEST(VornDSP, PeakingBandWithZeroGainIsIdentity)
{
    VornPeakingEQFilter peq(kFs);
    peq.setQ(4.0f);
    peq.setCenterFrequency(1000.0f);
    peq.setG(0.0f);
    const auto& c = peq.coefficients();
    EXPECT_FLOAT_EQ(c.b0, 1.0f);
    EXPECT_EQ(c.b1, c.a1);
    EXPECT_EQ(c.b2, c.a2);
    auto v = stereoSine(997, kFs, 4096);
    const auto in = v;
    peq.filterData(v.data(), 4096, 2);
    EXPECT_EQ(v, in);
}

TEST(VornDSP, LowShelfPlusSixDbRaisesBassOnly)
{
    // Each frequency gets a new filter, so no history carries over. The 176400 frames are one
    // second at kFs, filtered in calls of 65536 and 110864 frames. The level is taken over the
    // last 88200 frames only.
    const auto measure = [](double freq) {
        VornLowShelvingFilter lsf(kFs);
        lsf.setCenterFrequency(140.0f);
        lsf.setQ(4.0f);
        lsf.setG(6.0f);
        auto v = stereoSine(freq, kFs, 176400);
        const double before = rmsDb(v, 88200);
        lsf.filterData(v.data(), 65536, 2);
        lsf.filterData(v.data() + 2 * 65536, 176400 - 65536, 2);
        return rmsDb(v, 88200) - before;
    };
    EXPECT_NEAR(measure(50), 6.0, 1.0);
    EXPECT_NEAR(measure(10000), 0.0, 0.1);
}

// Known points of each response: DC, Nyquist and the centre frequency.
TEST(VornDSP, ResponsesOfTheFamily)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<VornDSP>()> make;
        double f;
        double expected;
    };
    const double fs = 48000;
    auto lp = [] { auto f = std::make_unique<VornLowpassFilter>(48000); f->setCornerFrequency(1000); f->setQ(0.707f); return f; };
    auto hp = [] { auto f = std::make_unique<VornHighpassFilter>(48000); f->setCornerFrequency(1000); f->setQ(0.707f); return f; };
    auto bp = [] { auto f = std::make_unique<VornBandpassFilter>(48000); f->setCenterFrequency(1000); f->setQ(2); return f; };
    auto bpq = [] { auto f = std::make_unique<VornBandpassQPeakGainFilter>(48000); f->setCenterFrequency(1000); f->setQ(2); return f; };
    auto notch = [] { auto f = std::make_unique<VornNotchFilter>(48000); f->setCenterFrequency(1000); f->setQ(2); return f; };
    auto ap = [] { auto f = std::make_unique<VornAllpassFilter>(48000); f->setCenterFrequency(1000); f->setQ(2); return f; };
    auto peq = [] { auto f = std::make_unique<VornPeakingEQFilter>(48000); f->setCenterFrequency(1000); f->setQ(2); f->setG(6); return f; };
    auto hs = [] { auto f = std::make_unique<VornHighShelvingFilter>(48000); f->setCenterFrequency(1000); f->setQ(1); f->setG(-6); return f; };
    const double plus6 = std::pow(10.0, 6.0 / 20), minus6 = 1 / plus6;
    // The bandpass with Q peak gain reaches Q, here 2, at its centre, where the other bandpass
    // reaches 1. The allpass must have magnitude 1 at 3 kHz.
    const Case cases[] = {
        {"lowpass DC", lp, 0, 1}, {"lowpass Nyquist", lp, fs / 2, 0},
        {"highpass DC", hp, 0, 0}, {"highpass Nyquist", hp, fs / 2, 1},
        {"bandpass centre", bp, 1000, 1}, {"bandpass DC", bp, 0, 0},
        {"bandpass Q centre", bpq, 1000, 2}, {"notch centre", notch, 1000, 0}, {"notch DC", notch, 0, 1},
        {"allpass 3 kHz", ap, 3000, 1}, {"peaking centre", peq, 1000, plus6}, {"peaking DC", peq, 0, 1},
        {"high shelf Nyquist", hs, fs / 2, minus6}, {"high shelf DC", hs, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(response(*c.make(), c.f, fs), c.expected, 1e-3) << c.name;
}

// A zero Q or zero centre frequency is ignored and the last valid coefficients stay. Even
// setG(−6), made while the frequency is zero, leaves b0 and a2 at their +6 dB values.
TEST(VornDSP, ZeroQOrFrequencyKeepsCoefficients)
{
    VornPeakingEQFilter peq(kFs);
    peq.setCenterFrequency(1000);
    peq.setQ(4);
    peq.setG(6);
    const auto before = peq.coefficients();
    peq.setQ(0);
    EXPECT_EQ(peq.coefficients().b0, before.b0);
    peq.setQ(4);
    peq.setCenterFrequency(0);
    peq.setG(-6);
    EXPECT_EQ(peq.coefficients().b0, before.b0);
    EXPECT_EQ(peq.coefficients().a2, before.a2);
}

// A band at or above half the sampling rate (or without a rate) has no digital form: it stays
// flat, and what passes through stays finite. Just below, it filters.
TEST(VornDSP, BandsAtOrAboveHalfTheRateStayFlat)
{
    // 12000 Hz is exactly half of 24000 and 16000 Hz is above it. A rate of 0 has no half at all.
    // Only 11000 Hz must change the samples.
    struct Case {
        float fs, frequency;
        bool flat;
    } cases[] = {{24000, 12000, true}, {24000, 16000, true}, {0, 1000, true}, {24000, 11000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fs) + " Hz, band " + std::to_string(c.frequency));
        VornPeakingEQFilter peq(c.fs);
        VornLowShelvingFilter lsf(c.fs);
        for (VornGainFilter* f : {static_cast<VornGainFilter*>(&peq), static_cast<VornGainFilter*>(&lsf)}) {
            f->setQ(4);
            f->setCenterFrequency(c.frequency);
            f->setG(6);
            auto v = stereoSine(997, 24000, 4096);
            const auto in = v;
            f->filterData(v.data(), 4096, 2);
            for (float x : v)
                ASSERT_TRUE(std::isfinite(x));
            EXPECT_EQ(v == in, c.flat);
        }
    }
}

TEST(VornDSP, HistoryCarriesAcrossCalls)
{
    const auto make = [] {
        VornLowpassFilter f(kFs);
        f.setCornerFrequency(2000);
        f.setQ(0.707f);
        return f;
    };
    const auto input = stereoSine(1500, kFs, 1000);
    auto whole = input;
    auto split = input;
    auto once = make(), twice = make();
    once.filterData(whole.data(), 1000, 2);
    // The second call starts at interleaved index 600, which is frame 300, so the two calls cover
    // frames 0 to 999. Equal output means the state at frame 300 was carried over.
    twice.filterData(split.data(), 300, 2);
    twice.filterData(split.data() + 600, 700, 2);
    EXPECT_EQ(whole, split);

    // The same block again starts from the history of the first call.
    auto again = input;
    // once still holds the state left at the end of whole, so the same input gives different
    // samples.
    once.filterData(again.data(), 1000, 2);
    EXPECT_NE(again, whole);

    // Channel-wise filtering uses the same per-channel history.
    auto f = make();
    std::vector<float> l(1000), r(1000);
    // Channel 0 of filterContiguousData keeps the left channel's history. Filtering the
    // deinterleaved left samples as 400 + 600 frames must give whole's left channel.
    f.deinterleave(input.data(), l.data(), r.data(), 1000);
    f.filterContiguousData(l.data(), 400, 0);
    f.filterContiguousData(l.data() + 400, 600, 0);
    for (std::size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(l[i], whole[2 * i]);
}

TEST(VornDSP, ChannelCountRules)
{
    VornLowpassFilter f(kFs);
    f.setCornerFrequency(1000);
    f.setQ(1);
    const auto input = stereoSine(5000, kFs, 256);
    auto mono = input, three = input, stereo = input;
    VornLowpassFilter g = f, h = f;
    f.filterData(mono.data(), 256, 1);
    g.filterData(stereo.data(), 256, 2);
    h.filterData(three.data(), 256, 3);
    // One channel must give what two give over the same buffer, and three channels must leave the
    // buffer untouched.
    EXPECT_EQ(mono, stereo);
    EXPECT_EQ(three, input);
}

TEST(VornDSP, GainAndMono)
{
    VornDSP dsp;
    std::vector<float> v{1, 2, 3, 4};
    // Gain gives 0.5, 1, 1.5, 2, and deinterleaving gives l = {0.5, 1.5} and r = {1, 2}. mono
    // writes each frame's mean to both channels: (0.5 + 1) / 2 = 0.75 and (1.5 + 2) / 2 = 1.75.
    dsp.applyGain(v.data(), 4, 0.5f);
    EXPECT_EQ(v, (std::vector<float>{0.5f, 1, 1.5f, 2}));
    std::vector<float> l(2), r(2);
    dsp.deinterleave(v.data(), l.data(), r.data(), 2);
    dsp.mono(v.data(), l.data(), r.data(), 2);
    EXPECT_EQ(v, (std::vector<float>{0.75f, 0.75f, 1.75f, 1.75f}));
}

TEST(VornClippingDetection, CountsPeaksAndTamesClipping)
{
    VornClippingDetection clip;
    std::vector<float> v{0.5f, -1.0f, 1.5f, 0.2f};
    // Of the four samples, −1.0 and 1.5 count, so a magnitude of exactly 1 already counts. 2 of 4
    // is 0.5, and the clipping sample is the largest, 1.5.
    EXPECT_EQ(clip.getClippedSamples(v.data(), 2, 2), 2u);
    EXPECT_FLOAT_EQ(clip.getClippedPercentage(v.data(), 2, 2), 0.5f);
    EXPECT_FLOAT_EQ(clip.getClippingSample(v.data(), 2, 2), 1.5f);
    EXPECT_EQ(clip.getClippedPercentage(v.data(), 0, 2), 0.0f);
    clip.counterClipping(v.data(), 2, 2);
    // 1.5 × 0.9^4 ≈ 0.984, just under 1, after which no sample counts and the clipping sample
    // reads 0.
    EXPECT_NEAR(v[2], 1.5 * std::pow(0.9, 4), 1e-5);
    EXPECT_EQ(clip.getClippedSamples(v.data(), 2, 2), 0u);
    EXPECT_EQ(clip.getClippingSample(v.data(), 2, 2), 0.0f);

    std::vector<float> inf{INFINITY, 0.5f};
    // No scaling brings an infinite sample under 1, but the call must return and leave the other
    // sample as it was.
    clip.counterClipping(inf.data(), 1, 2);
    EXPECT_EQ(inf[1], 0.5f);
}

TEST(VornSoundLevelMeter, SilenceHoldsMinusInfinityThenRestartsAtMinus50)
{
    VornSoundLevelMeter meter;
    std::vector<float> silent(64, 0.0f), loud(64, 0.1f);
    EXPECT_TRUE(std::isinf(meter.getdBLevel(silent.data(), 32, 2)));
    // A constant 0.1 is −20 dB. The first loud block after silence reads −50, and the next moves
    // from there toward −20.
    EXPECT_EQ(meter.getdBLevel(loud.data(), 32, 2), -50.0f);
    // −50 + 0.2 × (−20 − (−50)) = −44
    EXPECT_NEAR(meter.getdBLevel(loud.data(), 32, 2), -44.0f, 1e-4);
}
