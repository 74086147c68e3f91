#pragma once

#include "core/dsp/VornDSP.h"

// Counts and tames samples at or above a magnitude threshold (frames × channels floats).
class VornClippingDetection : public VornDSP {
public:
    VornClippingDetection() = default;

    float getClippedPercentage(const float* buffer, unsigned numFrames, unsigned numChannels) const;
    unsigned getClippedSamples(const float* buffer, unsigned numFrames, unsigned numChannels) const;
    // The largest magnitude at or above the threshold, or 0.
    float getClippingSample(const float* buffer, unsigned numFrames, unsigned numChannels) const;
    // Resets the threshold to 1 and scales the block by 0.9 until no sample reaches it.
    // A block holding an infinite sample is left as it is, since no scaling brings it down.
    void counterClipping(float* buffer, unsigned numFrames, unsigned numChannels);

    float threshold = 1.0f;
};
