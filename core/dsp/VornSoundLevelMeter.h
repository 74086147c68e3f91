#pragma once

#include "core/dsp/VornDSP.h"

// A smoothed level in dB of the mean power of each block (reference level 1.0).
class VornSoundLevelMeter : public VornDSP {
public:
    VornSoundLevelMeter() = default;

    // Moves dBLevel a fifth of the way towards this block's level; a level that is not a number
    // (after a silent block) restarts at −50. A block of no samples leaves it unchanged.
    float getdBLevel(const float* buffer, unsigned numFrames, unsigned numChannels);

    float dBLevel = 0.0f;
};
