#pragma once

#include "platform/audio/AudioFormat.h"

#include <array>
#include <cstddef>

namespace platform {

// Linear levels of one channel, 0 for silence and 1 for full scale.
struct AudioQueueLevelMeterState {
    float averagePower = 0; // root mean square
    float peakPower = 0;
};
using ChannelLevels = std::array<AudioQueueLevelMeterState, 2>;

// Scales `frames` interleaved frames in place by `volume` (0..1). Integers are rounded and
// saturate; a volume of 1 leaves the bytes untouched.
void applyVolume(void* data, std::size_t frames, const AudioFormat& format, float volume);

// RMS and peak per channel of `frames` interleaved frames, clamped to 0..1.
ChannelLevels measureLevels(const void* data, std::size_t frames, const AudioFormat& format);

} // namespace platform
