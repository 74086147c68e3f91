/*
 * Holds one biquad's normalised coefficients and per-channel history, and runs them over audio
 * through platform vector routines. A subclass calls intermediateVariables with its frequency and
 * Q, then design, which normalises, puts the coefficients in force and warns when they leave the
 * stability triangle. The same object also scales, splits, joins and downmixes buffers.
 */
#include "core/dsp/VornDSP.h"

#include "platform/dsp/VectorOps.h"
#include "platform/foundation/Log.h"

#include <cmath>
#include <cstdio>
#include <numbers>

VornDSP::VornDSP() = default;

VornDSP::VornDSP(float samplingRate) : samplingRate_(samplingRate) {}

void VornDSP::design(float b0, float b1, float b2, float a0, float a1, float a2)
{
    // Dividing by a0 makes the leading feedback term 1, so only five coefficients are kept; a0
    // itself is stored only for logging.
    b0_ = b0 / a0;
    b1_ = b1 / a0;
    b2_ = b2 / a0;
    a1_ = a1 / a0;
    a2_ = a2 / a0;
    a0_ = a0;
    setCoefficients();
}

void VornDSP::setCoefficients()
{
    coefficients_ = {b0_, b1_, b2_, a1_, a2_};
    stabilityWarning();
}

void VornDSP::applyGain(float* buffer, std::size_t length, float gain) const
{
    platform::dsp::scale(buffer, length, gain);
}

void VornDSP::filterContiguousData(float* buffer, std::size_t numFrames, unsigned channel)
{
    // Only channels 0 and 1 have a history; any other index leaves the buffer untouched.
    if (channel > 1)
        return;
    platform::dsp::biquadFilter(coefficients_, history_.channel[channel], buffer, numFrames);
}

void VornDSP::filterData(float* buffer, std::size_t numFrames, unsigned numChannels)
{
    if (numChannels > 2)
        return;
    platform::dsp::biquadFilterStereo(coefficients_, history_, buffer, numFrames);
}

void VornDSP::deinterleave(const float* interleaved, float* left, float* right, std::size_t length) const
{
    platform::dsp::deinterleave(interleaved, left, right, length);
}

void VornDSP::interleave(float* interleaved, const float* left, const float* right, std::size_t length) const
{
    platform::dsp::interleave(interleaved, left, right, length);
}

void VornDSP::mono(float* interleaved, float* left, float* right, std::size_t length) const
{
    // Halving before the sum averages the channels and keeps two full-scale samples from reaching
    // 2; for example, 0.8 and 0.4 give 0.6.
    platform::dsp::scale(left, length, 0.5f);
    platform::dsp::scale(right, length, 0.5f);
    for (std::size_t i = 0; i < length; ++i)
        left[i] += right[i];
    platform::dsp::interleave(interleaved, left, left, length);
}

void VornDSP::intermediateVariables(float frequency, float q)
{
    // For example, 1000 Hz at a 48000 Hz sampling rate gives an omega of about 0.1309 rad.
    omega_ = static_cast<float>(static_cast<double>(frequency) * 2.0 * std::numbers::pi / samplingRate_);
    omegaS_ = std::sin(omega_);
    omegaC_ = std::cos(omega_);
    // For example, alpha = sin(omega) / (2q); with q = 0.7071 and the omega above, this is about
    // 0.0923.
    alpha_ = omegaS_ / (q + q);
}

void VornDSP::logCoefficients() const
{
    char line[64];
    platform::log("------------\n");
    platform::log("Coefficients:\n");
    const std::pair<const char*, float> values[] = {
        {"b0", b0_}, {"b1", b1_}, {"b2", b2_}, {"a0", a0_}, {"a1", a1_}, {"a2", a2_}};
    for (const auto& [name, value] : values) {
        std::snprintf(line, sizeof line, "%s: %f\n", name, static_cast<double>(value));
        platform::log(line);
    }
    platform::log("\n");
    platform::log("|a1| < 1 + a2 ");
    platform::log(std::fabs(a1_) < 1.0f + a2_ ? "a1 is stable\n" : "a1 is unstable\n");
    platform::log("|a2| < 1");
    platform::log(std::fabs(a2_) < 1.0f ? "a2 is stable\n" : "a2 is unstable\n");
    platform::log("------------\n");
}

void VornDSP::stabilityWarning() const
{
    // Written as the negation of the stable test, so NaN coefficients also warn.
    if (!(1.0f + a2_ > std::fabs(a1_))) {
        platform::log("|a1| < 1 + a2 ");
        platform::log("Warning: a1 is unstable\n");
    }
    if (!(std::fabs(a2_) < 1.0f)) {
        platform::log("|a2| < 1");
        platform::log("Warning: a2 is unstable\n");
    }
}
