/*
 * Measures and reduces samples whose magnitude reaches the threshold in an interleaved block of
 * frames times channels; counterClipping rescales with the base's applyGain and leaves the
 * threshold at 1.
 */
#include "core/dsp/VornClippingDetection.h"

#include <cmath>
#include <cstddef>

namespace {
float peak(const float* buffer, std::size_t n)
{
    float p = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
        p = std::fmax(p, std::fabs(buffer[i]));
    return p;
}
} // namespace

unsigned VornClippingDetection::getClippedSamples(const float* buffer, unsigned numFrames, unsigned numChannels) const
{
    // Widened before multiplying, so a large frame count times channels does not wrap in unsigned.
    const std::size_t n = std::size_t{numFrames} * numChannels;
    unsigned count = 0;
    // The comparison adds 1 or 0; a NaN sample compares false and is not counted.
    for (std::size_t i = 0; i < n; ++i)
        count += std::fabs(buffer[i]) >= threshold;
    return count;
}

float VornClippingDetection::getClippedPercentage(const float* buffer, unsigned numFrames, unsigned numChannels) const
{
    const std::size_t n = std::size_t{numFrames} * numChannels;
    if (n == 0)
        return 0.0f;
    return static_cast<float>(static_cast<double>(getClippedSamples(buffer, numFrames, numChannels)) / static_cast<double>(n));
}

float VornClippingDetection::getClippingSample(const float* buffer, unsigned numFrames, unsigned numChannels) const
{
    const float p = peak(buffer, std::size_t{numFrames} * numChannels);
    return p >= threshold ? p : 0.0f;
}

void VornClippingDetection::counterClipping(float* buffer, unsigned numFrames, unsigned numChannels)
{
    threshold = 1.0f;
    const std::size_t n = std::size_t{numFrames} * numChannels;
    if (std::isinf(peak(buffer, n)))
        return;
    // A peak of 1.5 takes four passes: 1.35, 1.215, 1.0935, then 0.984.
    while (peak(buffer, n) >= threshold)
        applyGain(buffer, n, 0.9f);
}
