#pragma once

#include <cstddef>

namespace platform::dsp {

// Coefficients of one two-pole two-zero section, already divided by a0:
// y[k] = b0·x[k] + b1·x[k−1] + b2·x[k−2] − a1·y[k−1] − a2·y[k−2]
struct BiquadCoefficients {
    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// The last two inputs and outputs of one channel; starts at zero.
struct BiquadChannelHistory {
    float x1 = 0, x2 = 0; // x[k−1], x[k−2]
    float y1 = 0, y2 = 0; // y[k−1], y[k−2]
};

// History of a stereo section: index 0 = left, 1 = right.
struct BiquadHistory {
    BiquadChannelHistory channel[2];
};

// One section of a cascade: its coefficients and the history it updates.
struct BiquadStage {
    const BiquadCoefficients* coefficients;
    BiquadHistory* history;
};

// Filters n contiguous samples of one channel in place.
void biquadFilter(const BiquadCoefficients& c, BiquadChannelHistory& h, float* samples, std::size_t n);

// Filters n interleaved stereo frames in place, each channel with its own history.
void biquadFilterStereo(const BiquadCoefficients& c, BiquadHistory& h, float* frames, std::size_t n);

// Runs n interleaved stereo frames through the stages in order, in place, in one pass over the
// block. The result equals filtering the block with each stage in turn.
void biquadCascadeStereo(const BiquadStage* stages, std::size_t stageCount, float* frames, std::size_t n);

} // namespace platform::dsp
