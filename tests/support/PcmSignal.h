#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn::test {

// A test signal: a sine per channel (1 kHz left, 1.5 kHz right, … at −6 dBFS, phases differing),
// so every channel and every sample is told apart.
struct PcmSpec {
    unsigned channels = 2;
    unsigned sampleRate = 44100;
    unsigned bits = 16;      // 16, 24 or 32 (integer), 32 with isFloat
    bool isFloat = false;
    std::size_t frames = 4410;
};

// Interleaved samples as integers of the spec's width (±2^(bits−1)); for float specs, the
// value × 2^31.
std::vector<int32_t> pcmIntegers(const PcmSpec& spec);
// Interleaved samples as floats in [−1, 1].
std::vector<float> pcmFloats(const PcmSpec& spec);

} // namespace vorn::test
