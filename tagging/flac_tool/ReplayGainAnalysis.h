#pragma once

#include "tagging/flac_tool/ReplayGainFilters.h"

#include <FLAC/ordinals.h>

#include <array>
#include <cstddef>
#include <vector>

namespace vorn::flac_tool {

// The ReplayGain loudness analysis: equal-loudness and high-pass filters, 50 ms RMS windows
// in a histogram of 0.01 dB steps, the gain from the loudest 5 % of the windows. Each object
// holds its own state.
class ReplayGainAnalysis {
public:
    static constexpr float kNotEnoughSamples = -24601.0f;

    // One of the 13 rates, or a higher one that halves down to one of them.
    static bool isValidSampleRate(unsigned rate);

    // Chooses the filters and clears everything; false for an invalid rate.
    bool init(unsigned rate);
    // n samples per channel, scaled to 16-bit full scale; right is null for mono.
    void analyze(const float* left, const float* right, size_t n);
    // One decoded frame of 1 or 2 channels at the given resolution; also notes the peak.
    void analyzeFrame(const FLAC__int32* const channels[], unsigned channelCount, unsigned bitsPerSample,
                      unsigned samples);

    // The gain of the windows since the last title; they move into the album.
    float titleGain();
    float albumGain() const;
    // The largest absolute sample as a fraction of full scale; cleared when taken.
    float takeTitlePeak();
    float takeAlbumPeak();

private:
    struct Channel {
        std::array<float, 10> input{};   // newest first
        std::array<float, 10> loudness{};
        std::array<float, 2> highpass{};
        double sum = 0;
    };
    static float gainOf(const std::vector<uint32_t>& histogram);
    float filter(Channel& ch, float x) const;
    void clearFilters();

    const ReplayGainFilterRow* row_ = nullptr;
    unsigned factor_ = 1;
    size_t windowLength_ = 0;
    size_t windowCount_ = 0;
    std::array<Channel, 2> channels_{};
    std::vector<uint32_t> title_;
    std::vector<uint32_t> album_;
    float titlePeak_ = 0;
    float albumPeak_ = 0;
};

} // namespace vorn::flac_tool
