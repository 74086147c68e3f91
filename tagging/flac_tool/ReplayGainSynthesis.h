#pragma once

#include <FLAC/ordinals.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace vorn::flac_tool {

// Turning decoded samples into packed PCM at a ReplayGain scale, with optional hard limiting,
// triangular dither and noise shaping.
class ReplayGainSynthesis {
public:
    static constexpr unsigned kMaxChannels = 8;
    static constexpr int kMaxShaping = 3;

    struct Output {
        bool littleEndian = true;
        bool unsignedSamples = false;
    };

    // Output of `targetBits` bits (8, 16 or 24 can be stored), noise shaping 0 (none) to 3
    // (limited to that range).
    ReplayGainSynthesis(unsigned targetBits, int shaping);

    // Scales `samples` samples of each channel (`sourceBits` wide) by `scale`, limits, dithers
    // and writes them interleaved into `out` (room for samples × channels × bits / 8 bytes).
    // Returns the bytes written; 0 for more than kMaxChannels channels or output bits other
    // than 8, 16 or 24.
    size_t apply(FLAC__byte* out, const Output& format, const FLAC__int32* const input[], unsigned channels,
                 unsigned samples, unsigned sourceBits, double scale, bool hardLimit, bool dither);

private:
    uint32_t nextRandom(uint32_t& shiftRegister) const;
    double triangularNoise();

    unsigned bits_;
    int shaping_;
    int64_t mask_;      // keeps the top bits_ bits of a 32-bit sample
    double offset_;     // rounds to the nearest kept value
    double amplitude_;  // dither peak, in 32-bit sample units
    uint32_t first_ = 0x2F4A5B61u;
    uint32_t second_ = 0x9E3779B9u;
    std::array<std::array<double, 16>, kMaxChannels> errors_{}; // newest first
};

} // namespace vorn::flac_tool
