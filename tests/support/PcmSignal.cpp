/*
 * Generates deterministic interleaved test PCM, one sine per channel, as floats or as integers of
 * the spec's width; both come from the same sample function, so the two forms agree sample for
 * sample.
 */
#include "tests/support/PcmSignal.h"

#include <cmath>
#include <numbers>

namespace vorn::test {

namespace {
double sample(const PcmSpec& spec, std::size_t frame, unsigned channel)
{
    const double freq = 1000.0 + 500.0 * channel;
    return 0.5 * std::sin(2 * std::numbers::pi * freq * static_cast<double>(frame) / spec.sampleRate + 0.3 * channel);
}
} // namespace

std::vector<float> pcmFloats(const PcmSpec& spec)
{
    std::vector<float> out(spec.frames * spec.channels);
    for (std::size_t f = 0; f < spec.frames; ++f)
        for (unsigned c = 0; c < spec.channels; ++c)
            out[f * spec.channels + c] = static_cast<float>(sample(spec, f, c));
    return out;
}

std::vector<int32_t> pcmIntegers(const PcmSpec& spec)
{
    // Full scale is 2^(bits−1), e.g. 32768 for 16 bits, or 2^31 for float specs; with amplitude
    // 0.5 every value is at most half of that, so it fits int32.
    const double scale = std::ldexp(1.0, (spec.isFloat ? 32 : static_cast<int>(spec.bits)) - 1);
    std::vector<int32_t> out(spec.frames * spec.channels);
    for (std::size_t f = 0; f < spec.frames; ++f)
        for (unsigned c = 0; c < spec.channels; ++c)
            out[f * spec.channels + c] = static_cast<int32_t>(std::lround(sample(spec, f, c) * scale));
    return out;
}

} // namespace vorn::test
