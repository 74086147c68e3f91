/*
 * Simple loops over float buffers: gain applied in place, a mean square with a double accumulator,
 * a power ratio in decibels, and conversion between interleaved stereo and separate channel
 * arrays.
 */
#include "platform/dsp/VectorOps.h"

#include <cmath>

namespace platform::dsp {

void scale(float* x, std::size_t n, float gain)
{
    for (std::size_t i = 0; i < n; ++i)
        x[i] *= gain;
}

float meanSquare(const float* x, std::size_t n)
{
    if (n == 0)
        return 0.0f;
    // Summing in double keeps long blocks of small samples from losing precision.
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return static_cast<float>(sum / static_cast<double>(n));
}

float powerToDecibels(float power, float reference)
{
    // A ratio of 100 gives 20 dB, and a power of 0 gives negative infinity.
    return 10.0f * std::log10(power / reference);
}

void deinterleave(const float* interleaved, float* left, float* right, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        left[i] = interleaved[2 * i];
        right[i] = interleaved[2 * i + 1];
    }
}

void interleave(float* interleaved, const float* left, const float* right, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        interleaved[2 * i] = left[i];
        interleaved[2 * i + 1] = right[i];
    }
}

} // namespace platform::dsp
