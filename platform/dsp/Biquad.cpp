#include "platform/dsp/Biquad.h"

#include <array>

namespace platform::dsp {

namespace {

// Each past term is paired with its feedback term, so a section whose b equals its a (a band at
// 0 dB) passes its input through exactly; the term of y[k−1] comes last, keeping the recursion's
// critical path short.

// Two lanes: left and right of one frame, filtered side by side.
using Lanes = float __attribute__((vector_size(8)));

struct LaneState {
    Lanes x1, x2, y1, y2;
};

struct LaneCoefficients {
    Lanes b0, b1, b2, a1, a2;
};

LaneCoefficients lanes(const BiquadCoefficients& c)
{
    return {Lanes{c.b0, c.b0}, Lanes{c.b1, c.b1}, Lanes{c.b2, c.b2}, Lanes{c.a1, c.a1}, Lanes{c.a2, c.a2}};
}

LaneState load(const BiquadHistory& h)
{
    const auto& l = h.channel[0];
    const auto& r = h.channel[1];
    return {Lanes{l.x1, r.x1}, Lanes{l.x2, r.x2}, Lanes{l.y1, r.y1}, Lanes{l.y2, r.y2}};
}

void store(const LaneState& s, BiquadHistory& h)
{
    for (int ch = 0; ch < 2; ++ch)
        h.channel[ch] = {s.x1[ch], s.x2[ch], s.y1[ch], s.y2[ch]};
}

inline Lanes step(const LaneCoefficients& c, LaneState& s, Lanes x)
{
    const Lanes y = (c.b0 * x + (c.b2 * s.x2 - c.a2 * s.y2)) + (c.b1 * s.x1 - c.a1 * s.y1);
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

// Stages handled in one pass; longer cascades run in several passes.
constexpr std::size_t kMaxPassStages = 16;

void cascadePass(const BiquadStage* stages, std::size_t count, float* frames, std::size_t n)
{
    std::array<LaneCoefficients, kMaxPassStages> c;
    std::array<LaneState, kMaxPassStages> s;
    for (std::size_t j = 0; j < count; ++j) {
        c[j] = lanes(*stages[j].coefficients);
        s[j] = load(*stages[j].history);
    }
    for (std::size_t k = 0; k < n; ++k) {
        Lanes v{frames[2 * k], frames[2 * k + 1]};
        for (std::size_t j = 0; j < count; ++j)
            v = step(c[j], s[j], v);
        frames[2 * k] = v[0];
        frames[2 * k + 1] = v[1];
    }
    for (std::size_t j = 0; j < count; ++j)
        store(s[j], *stages[j].history);
}

} // namespace

void biquadFilter(const BiquadCoefficients& c, BiquadChannelHistory& h, float* samples, std::size_t n)
{
    float x1 = h.x1, x2 = h.x2, y1 = h.y1, y2 = h.y2;
    for (std::size_t k = 0; k < n; ++k) {
        const float x = samples[k];
        const float y = (c.b0 * x + (c.b2 * x2 - c.a2 * y2)) + (c.b1 * x1 - c.a1 * y1);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        samples[k] = y;
    }
    h = {x1, x2, y1, y2};
}

void biquadFilterStereo(const BiquadCoefficients& c, BiquadHistory& h, float* frames, std::size_t n)
{
    const BiquadStage stage{&c, &h};
    cascadePass(&stage, 1, frames, n);
}

void biquadCascadeStereo(const BiquadStage* stages, std::size_t stageCount, float* frames, std::size_t n)
{
    for (std::size_t first = 0; first < stageCount; first += kMaxPassStages) {
        const std::size_t count = stageCount - first < kMaxPassStages ? stageCount - first : kMaxPassStages;
        cascadePass(stages + first, count, frames, n);
    }
}

} // namespace platform::dsp
