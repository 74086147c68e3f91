#pragma once

#include <cstddef>

namespace platform::dsp {

// x[i] *= gain for n samples.
void scale(float* x, std::size_t n, float gain);

// Mean of the squares of n samples; 0 for n = 0.
float meanSquare(const float* x, std::size_t n);

// 10·log10(power / reference).
float powerToDecibels(float power, float reference);

// Splits n interleaved stereo frames into two planar channels (and back).
void deinterleave(const float* interleaved, float* left, float* right, std::size_t n);
void interleave(float* interleaved, const float* left, const float* right, std::size_t n);

} // namespace platform::dsp
