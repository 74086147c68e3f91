#pragma once

#include <array>
#include <cstdint>

namespace vorn::flac_tool {

struct ReplayGainFilterRow {
    uint32_t sampleRate;
    std::array<float, 11> yuleB; // feed-forward
    std::array<float, 11> yuleA; // feedback, yuleA[0] = 1
    std::array<float, 3> butterB;
    std::array<float, 3> butterA;
};

// From the highest rate (48 kHz) down to 8 kHz.
extern const std::array<ReplayGainFilterRow, 13> kReplayGainFilters;

} // namespace vorn::flac_tool
