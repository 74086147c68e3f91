/*
 * Turns decoded integer samples into packed 8-, 16- or 24-bit PCM scaled by a ReplayGain factor.
 * Each sample is normalised to about ±1. Above ±0.5 it can be softened with tanh, and it is then
 * raised to a 32-bit scale. Noise shaping subtracts its channel's filtered past quantisation
 * errors, and triangular dither from two shift registers is added before the value is rounded to
 * the kept top bits. The result is stored in the requested byte order and signedness. Error
 * histories and register states live in the object and carry over between apply calls.
 */
#include "tagging/flac_tool/ReplayGainSynthesis.h"

#include <algorithm>
#include <cmath>

namespace vorn::flac_tool {
namespace {

// Error feedback of the noise shaper: the quantisation error is filtered by (1 - z^-1)^n, which
// moves it away from low frequencies, more so with each order.
constexpr double kShapingFilters[ReplayGainSynthesis::kMaxShaping + 1][16] = {
    {},
    {1.0},
    {2.0, -1.0},
    {3.0, -3.0, 1.0},
};

// Dither strength (hundredths of the output's step) by output bits less shaping order.
constexpr int kDitherStrength[10] = {92, 92, 88, 84, 81, 78, 74, 67, 0, 0};

// Feedback taps of a maximal-length 32-bit shift register (x^32 + x^22 + x^2 + x + 1).
constexpr uint32_t kTaps = 0x80200003u;

// Parity of every byte value, built at compile time, so that nextRandom can XOR the tapped bits of
// a 32-bit register one byte at a time.
constexpr std::array<uint8_t, 256> kParity = [] {
    std::array<uint8_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned bits = 0;
        for (unsigned v = i; v; v >>= 1)
            bits ^= v & 1;
        table[i] = uint8_t(bits);
    }
    return table;
}();

// Writes the low `bytes` bytes of value. For example, 0x123456 over 3 bytes gives 56 34 12
// little-endian and 12 34 56 big-endian.
void store(FLAC__byte* out, int32_t value, unsigned bytes, bool littleEndian)
{
    const uint32_t v = uint32_t(value);
    for (unsigned i = 0; i < bytes; ++i) {
        const unsigned shift = 8 * (littleEndian ? i : bytes - 1 - i);
        out[i] = FLAC__byte(v >> shift);
    }
}

} // namespace

// Worked example for 16 bits and shaping 2: 16 low bits are dropped, mask_ clears them, and
// offset_ is 32767.5. The dither index is 16-2-11 = 3, giving strength 84, so amplitude_ is 0.84 /
// 65536 × 2147483647 ≈ 27525.
ReplayGainSynthesis::ReplayGainSynthesis(unsigned targetBits, int shaping)
    : bits_(std::clamp(targetBits, 1u, 32u)), shaping_(std::clamp(shaping, 0, kMaxShaping))
{
    const unsigned dropped = 32 - bits_;
    mask_ = ~((int64_t(1) << dropped) - 1);
    offset_ = double((int64_t(1) << dropped) - 1) / 2.0;
    const int index = std::clamp(int(bits_) - shaping_ - 11, 0, 9);
    amplitude_ = 0.01 * kDitherStrength[index] / std::ldexp(1.0, int(bits_)) * 2147483647.0;
}

// Shifts the register 32 times, so each call returns 32 newly generated bits rather than one.
uint32_t ReplayGainSynthesis::nextRandom(uint32_t& shiftRegister) const
{
    for (int bit = 0; bit < 32; ++bit) {
        const uint32_t tapped = shiftRegister & kTaps;
        const uint32_t feedback = kParity[tapped & 0xFF] ^ kParity[(tapped >> 8) & 0xFF] ^ kParity[(tapped >> 16) & 0xFF]
                                  ^ kParity[tapped >> 24];
        shiftRegister = (shiftRegister << 1) | feedback;
    }
    return shiftRegister;
}

// The difference of two independent uniform values in [0, 1) has a triangular distribution on (-1,
// 1), which is then scaled to ±amplitude_.
double ReplayGainSynthesis::triangularNoise()
{
    const double a = nextRandom(first_) / 4294967296.0;
    const double b = nextRandom(second_) / 4294967296.0;
    return (a - b) * amplitude_;
}

size_t ReplayGainSynthesis::apply(FLAC__byte* out, const Output& format, const FLAC__int32* const input[],
                                  unsigned channels, unsigned samples, unsigned sourceBits, double scale,
                                  bool hardLimit, bool dither)
{
    // Rejected calls return before out or any state is touched.
    if (channels > kMaxChannels || (bits_ != 8 && bits_ != 16 && bits_ != 24) || sourceBits == 0 || sourceBits > 32)
        return 0;
    const unsigned bytes = bits_ / 8;
    // Maps the source width onto about ±scale. For example, a 16-bit sample of 32767 at scale 1
    // becomes 0.99997.
    const double factor = scale / std::ldexp(1.0, int(sourceBits) - 1);
    const int64_t top = (int64_t(1) << (bits_ - 1)) - 1;
    const double* filter = kShapingFilters[shaping_];
    for (unsigned i = 0; i < samples; ++i) {
        for (unsigned c = 0; c < channels; ++c) {
            double value = double(input[c][i]) * factor;
            // Soft knee beyond ±0.5 that never reaches ±1. For example, an input of 1.0 becomes
            // 0.5·tanh(1)+0.5 ≈ 0.881.
            if (hardLimit && value > 0.5)
                value = 0.5 * std::tanh(2.0 * (value - 0.5)) + 0.5;
            else if (hardLimit && value < -0.5)
                value = 0.5 * std::tanh(2.0 * (value + 0.5)) - 0.5;
            std::array<double, 16>& errors = errors_[c];
            double wanted = value * 2147483647.0;
            for (int k = 0; k < 16; ++k)
                wanted -= filter[k] * errors[size_t(k)];
            const double noisy = wanted + (dither ? triangularNoise() : 0.0) + offset_;
            // The inner clamp keeps the double within int64 range before the conversion, and the
            // outer clamp keeps it within 32-bit range. Floor after adding offset_, followed by
            // the mask, lands on the nearest multiple of the dropped step.
            const int64_t rounded = std::clamp<int64_t>(int64_t(std::floor(std::clamp(noisy, -4e18, 4e18))),
                                                        INT32_MIN, INT32_MAX)
                                    & mask_;
            // The newest error goes first; with shaping 0 the histories stay zero, so the filter
            // loop above subtracts nothing.
            if (shaping_ > 0) {
                std::copy_backward(errors.begin(), errors.end() - 1, errors.end());
                errors[0] = double(rounded) - wanted;
            }
            // The arithmetic shift keeps the top bits_ bits, clamped to the signed range, e.g.
            // -32768..32767 for 16 bits.
            int64_t sample = std::clamp<int64_t>(rounded >> (32 - bits_), -top - 1, top);
            // Unsigned output moves the range up by half. For example, 8-bit -128..127 becomes
            // 0..255.
            if (format.unsignedSamples)
                sample += top + 1;
            store(out + (size_t(i) * channels + c) * bytes, int32_t(sample), bytes, format.littleEndian);
        }
    }
    return size_t(samples) * channels * bytes;
}

} // namespace vorn::flac_tool
