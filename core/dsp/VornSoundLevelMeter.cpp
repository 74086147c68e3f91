/*
 * Smooths the level in dB of each block's mean power with a one-pole step, keeping the running
 * value in dBLevel between calls.
 */
#include "core/dsp/VornSoundLevelMeter.h"

#include "platform/dsp/VectorOps.h"

#include <cmath>

float VornSoundLevelMeter::getdBLevel(const float* buffer, unsigned numFrames, unsigned numChannels)
{
    const std::size_t n = std::size_t{numFrames} * numChannels;
    if (n == 0)
        return dBLevel;
    const float level = platform::dsp::powerToDecibels(platform::dsp::meanSquare(buffer, n), one_);
    // A step of 0.2: from 0 towards a block at −20 dB the level moves to −4, then −7.2.
    dBLevel = static_cast<float>(static_cast<double>(dBLevel) + 0.2 * (static_cast<double>(level) - dBLevel));
    if (std::isnan(dBLevel))
        dBLevel = -50.0f;
    return dBLevel;
}
