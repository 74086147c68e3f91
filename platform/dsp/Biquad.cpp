#include "platform/dsp/Biquad.h"

#include <array>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace platform::dsp {

namespace {

// A decaying filter state reaches denormal numbers in every silent passage, and those are very
// slow to compute with; within the filter loops they count as zero.
class FlushDenormals {
public:
#if defined(__SSE__)
    FlushDenormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
    ~FlushDenormals() { _mm_setcsr(saved_); }

private:
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned saved_;
#endif
};

// Each past term is paired with its feedback term, so a section whose b equals its a (a band at
// 0 dB) passes its input through exactly; the new input comes last, keeping the path from one
// stage to the next short.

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
    const Lanes y = ((c.b1 * s.x1 - c.a1 * s.y1) + (c.b2 * s.x2 - c.a2 * s.y2)) + c.b0 * x;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

// Stages handled in one pass; longer cascades run in several passes.
constexpr std::size_t kMaxPassStages = 16;
constexpr std::size_t kMaxPairs = kMaxPassStages / 2;

// Two stages in the four lanes of one vector: lanes 0-1 stage 2p at frame k − p, lanes 2-3
// stage 2p + 1 one frame behind, fed with what the low lanes gave one step earlier. This halves
// the vector operations of a cascade while every stage still does exactly its own arithmetic,
// frame by frame.
using Quad = float __attribute__((vector_size(16)));

struct QuadStage {
    Quad b0, b1, b2, a1, a2;
    Quad x1, x2, y1, y2;
};

Quad join(Lanes lo, Lanes hi)
{
    return Quad{lo[0], lo[1], hi[0], hi[1]};
}

Lanes low(Quad q)
{
    return Lanes{q[0], q[1]};
}

Lanes high(Quad q)
{
    return Lanes{q[2], q[3]};
}

QuadStage pack(const LaneCoefficients& ca, const LaneState& sa, const LaneCoefficients& cb, const LaneState& sb)
{
    return {join(ca.b0, cb.b0), join(ca.b1, cb.b1), join(ca.b2, cb.b2), join(ca.a1, cb.a1), join(ca.a2, cb.a2),
            join(sa.x1, sb.x1), join(sa.x2, sb.x2), join(sa.y1, sb.y1), join(sa.y2, sb.y2)};
}

void unpack(const QuadStage& q, LaneState& sa, LaneState& sb)
{
    sa = {low(q.x1), low(q.x2), low(q.y1), low(q.y2)};
    sb = {high(q.x1), high(q.x2), high(q.y1), high(q.y2)};
}

inline Quad step(QuadStage& q, Quad x)
{
    const Quad y = ((q.b1 * q.x1 - q.a1 * q.y1) + (q.b2 * q.x2 - q.a2 * q.y2)) + q.b0 * x;
    q.x2 = q.x1;
    q.x1 = x;
    q.y2 = q.y1;
    q.y1 = y;
    return y;
}

struct Pipeline {
    std::size_t count = 0, pairs = 0;
    std::array<LaneCoefficients, kMaxPassStages> c;
    std::array<LaneState, kMaxPassStages> s;
    std::array<Lanes, kMaxPairs> carried{}; // output of stage 2p at its last frame

    // Step k at the edges of the block, where some stages have no frame: stage by stage, only
    // those whose frame lies in 0..n−1.
    void edgeStep(float* frames, std::size_t n, std::size_t k)
    {
        const auto valid = [n](std::size_t frame, std::size_t behind) { return frame >= behind && frame - behind < n; };
        Lanes in = k < n ? Lanes{frames[2 * k], frames[2 * k + 1]} : Lanes{};
        for (std::size_t p = 0; p < pairs; ++p) {
            Lanes out{};
            if (valid(k, p + 1))
                out = dsp::step(c[2 * p + 1], s[2 * p + 1], carried[p]);
            if (valid(k, p))
                carried[p] = dsp::step(c[2 * p], s[2 * p], in);
            in = out;
        }
        if (count % 2 && valid(k, pairs))
            in = dsp::step(c[count - 1], s[count - 1], in);
        if (valid(k, pairs)) {
            frames[2 * (k - pairs)] = in[0];
            frames[2 * (k - pairs) + 1] = in[1];
        }
    }
};

void cascadePass(const BiquadStage* stages, std::size_t count, float* frames, std::size_t n)
{
    if (n == 0 || count == 0)
        return;
    Pipeline pl;
    pl.count = count;
    pl.pairs = count / 2;
    for (std::size_t j = 0; j < count; ++j) {
        pl.c[j] = lanes(*stages[j].coefficients);
        pl.s[j] = load(*stages[j].history);
    }
    const std::size_t pairs = pl.pairs, last = n - 1 + pairs;
    // Steps pairs..n−1 have a frame for every stage.
    std::size_t k = 0;
    for (; k < pairs && k <= last; ++k)
        pl.edgeStep(frames, n, k);
    if (k < n) {
        std::array<QuadStage, kMaxPairs> q;
        for (std::size_t p = 0; p < pairs; ++p)
            q[p] = pack(pl.c[2 * p], pl.s[2 * p], pl.c[2 * p + 1], pl.s[2 * p + 1]);
        const bool odd = count % 2;
        LaneCoefficients& lc = pl.c[count - 1];
        LaneState& ls = pl.s[count - 1];
        for (; k < n; ++k) {
            Lanes in{frames[2 * k], frames[2 * k + 1]};
            for (std::size_t p = 0; p < pairs; ++p) {
                const Quad y = step(q[p], join(in, pl.carried[p]));
                pl.carried[p] = low(y);
                in = high(y);
            }
            if (odd)
                in = dsp::step(lc, ls, in);
            frames[2 * (k - pairs)] = in[0];
            frames[2 * (k - pairs) + 1] = in[1];
        }
        for (std::size_t p = 0; p < pairs; ++p)
            unpack(q[p], pl.s[2 * p], pl.s[2 * p + 1]);
    }
    for (; k <= last; ++k)
        pl.edgeStep(frames, n, k);
    for (std::size_t j = 0; j < count; ++j)
        store(pl.s[j], *stages[j].history);
}

} // namespace

void biquadFilter(const BiquadCoefficients& c, BiquadChannelHistory& h, float* samples, std::size_t n)
{
    const FlushDenormals flush;
    float x1 = h.x1, x2 = h.x2, y1 = h.y1, y2 = h.y2;
    for (std::size_t k = 0; k < n; ++k) {
        const float x = samples[k];
        const float y = ((c.b1 * x1 - c.a1 * y1) + (c.b2 * x2 - c.a2 * y2)) + c.b0 * x;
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
    const FlushDenormals flush;
    const BiquadStage stage{&c, &h};
    cascadePass(&stage, 1, frames, n);
}

void biquadCascadeStereo(const BiquadStage* stages, std::size_t stageCount, float* frames, std::size_t n)
{
    const FlushDenormals flush;
    for (std::size_t first = 0; first < stageCount; first += kMaxPassStages) {
        const std::size_t count = stageCount - first < kMaxPassStages ? stageCount - first : kMaxPassStages;
        cascadePass(stages + first, count, frames, n);
    }
}

} // namespace platform::dsp
