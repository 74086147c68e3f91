#pragma once

#include "platform/dsp/Biquad.h"

#include <cstddef>

// Base of the biquad filter family over 32-bit float audio. On its own it serves as a gain
// stage; its coefficients stay 0 until a subclass computes them.
class VornDSP {
public:
    VornDSP();                              // no sampling rate: gain stage only
    explicit VornDSP(float samplingRate);
    virtual ~VornDSP() = default;
    VornDSP(const VornDSP&) = default;
    VornDSP& operator=(const VornDSP&) = default;

    float samplingRate() const { return samplingRate_; }

    // Stores b0, b1, b2, a1, a2 as the coefficients in force, then warns when unstable.
    void setCoefficients();
    void applyGain(float* buffer, std::size_t length, float gain) const;
    // n contiguous samples of one channel (0 = left, 1 = right), in place, with that channel's history.
    void filterContiguousData(float* buffer, std::size_t numFrames, unsigned channel);
    // n interleaved stereo frames for numChannels ≤ 2; numChannels > 2 leaves the buffer alone.
    void filterData(float* buffer, std::size_t numFrames, unsigned numChannels);
    void deinterleave(const float* interleaved, float* left, float* right, std::size_t length) const;
    void interleave(float* interleaved, const float* left, const float* right, std::size_t length) const;
    // Averages both channels into l and writes that into both channels of the interleaved buffer.
    void mono(float* interleaved, float* left, float* right, std::size_t length) const;
    void intermediateVariables(float frequency, float q);
    void logCoefficients() const;
    void stabilityWarning() const;

    const platform::dsp::BiquadCoefficients& coefficients() const { return coefficients_; }
    float a0() const { return a0_; }
    float omega() const { return omega_; }
    float omegaS() const { return omegaS_; }
    float omegaC() const { return omegaC_; }
    float alpha() const { return alpha_; }

    // This filter as one section of a cascade (the history stays owned here).
    platform::dsp::BiquadStage stage() { return {&coefficients_, &history_}; }

protected:
    // Normalises by a0 and puts the result in force.
    void design(float b0, float b1, float b2, float a0, float a1, float a2);

    float one_ = 1.0f; // reference level of the level meter

private:
    float samplingRate_ = 0.0f;
    platform::dsp::BiquadHistory history_;
    float omega_ = 0, omegaS_ = 0, omegaC_ = 0, alpha_ = 0;
    platform::dsp::BiquadCoefficients coefficients_;
    float a0_ = 0, a1_ = 0, a2_ = 0, b0_ = 0, b1_ = 0, b2_ = 0;
};
