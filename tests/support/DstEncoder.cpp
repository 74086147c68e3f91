/*
 * Builds DST-coded test frames from a frame spec. writeHeader emits segmentation, table mapping,
 * half-probability flags, filters and probability tables through a DstBitWriter. dstEncodeFrame
 * then walks bit positions, and each channel within a position: it predicts the bit from that
 * channel's signed history with the filter in force, takes a probability from the table in force,
 * and feeds the prediction error to an arithmetic coder whose bits follow the header. The header
 * writer and the bit loop both read the spec through rowOf, tableRuns, ptableLengths and
 * ptableNumbers, so they agree on segments and tables. dstDesignFrame derives such a spec from
 * DSD, and dstTestSignal makes that DSD.
 */
#include "tests/support/DstEncoder.h"

#include "tests/support/DstBitWriter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace vorn::test {
namespace {

// Row is the method; column j multiplies values[i-1-j] when residuals predicts entry i of a
// filter. The next line holds the rows used for probability tables.
constexpr int kFilterPrediction[3][3] = {{-8, 0, 0}, {-16, 8, 0}, {-9, -5, 6}};
constexpr int kPtablePrediction[3][3] = {{-8, 0, 0}, {-16, 8, 0}, {-24, 24, -8}};
// Smallest segment in bits; writeSegments takes it off the frame length, in bytes, to get the
// largest value a length field may hold.
constexpr int kMinFilterSegmentBits = 1024;
constexpr int kMinPtableSegmentBits = 32;

// Count of significant bits, 0 for x <= 0; e.g. 5 gives 3 and 8 gives 4. Used as the field width
// for a value that can reach x.
int bitLength(int x)
{
    int n = 0;
    for (unsigned v = x > 0 ? static_cast<unsigned>(x) : 0u; v != 0; v >>= 1)
        ++n;
    return n;
}

// Rounds toward minus infinity, so -3 gives -1 where integer division would give 0.
int floorDiv8(int v)
{
    return static_cast<int>(std::floor(v / 8.0));
}

// An empty row stands in when the spec has too few rows, so a missing row reads as one segment
// using table 0.
const std::vector<int>& rowOf(const std::vector<std::vector<int>>& rows, bool sameForAll, int ch)
{
    static const std::vector<int> empty;
    const size_t i = sameForAll ? 0 : static_cast<size_t>(ch);
    return i < rows.size() ? rows[i] : empty;
}

// One more than the lengths given, since the last segment's length is never written.
int segmentCount(const DstSegments& seg, int ch)
{
    return static_cast<int>(rowOf(seg.lengths, seg.sameForAll, ch).size()) + 1;
}

// Each row writes a 0 bit before every explicit length and a 1 bit to end the row. The resolution
// is written once, before the first length of any row, in bitLength(maxSize) bits. Each length's
// width follows what is left: for filters maxSize is 4704 - 128 = 4576 (13 bits); with resolution
// 1, a first length of 4000 leaves 576, so the next length takes 10 bits.
void writeSegments(DstBitWriter& w, const DstSegments& seg, int channels, int minBits)
{
    const int maxSize = kDstBytesPerChannel - minBits / 8;
    w.putBit(seg.sameForAll);
    bool resolutionWritten = false;
    const int rows = seg.sameForAll ? 1 : channels;
    for (int ch = 0; ch < rows; ++ch) {
        int remaining = maxSize;
        for (int length : rowOf(seg.lengths, false, ch)) {
            w.putBit(false);
            if (!resolutionWritten) {
                w.put(static_cast<uint32_t>(seg.resolution), bitLength(maxSize));
                resolutionWritten = true;
            }
            // Also keeps the division on the next line from running with a zero resolution.
            if (seg.resolution <= 0)
                return;   // crafted: nothing after a bad resolution is read
            w.put(static_cast<uint32_t>(length), bitLength(remaining / seg.resolution));
            remaining -= seg.resolution * length;
        }
        w.putBit(true);
    }
}

// Table numbers are written in bitLength(count) bits, where count starts at 1 and grows each time
// a number equal to it appears, so a new table widens later fields. The first segment of channel 0
// is skipped. Example for row {0,1,1,2}: 1 goes in 1 bit and count becomes 2, then 1 goes in 2
// bits, then 2 goes in 2 bits and count becomes 3.
void writeMapping(DstBitWriter& w, const DstSegments& tables, const DstSegments& segments, int channels)
{
    w.putBit(tables.mapSameForAll);
    int count = 1;
    auto number = [&](int v) {
        w.put(static_cast<uint32_t>(v), bitLength(count));
        if (v == count)
            ++count;
    };
    const int rows = tables.mapSameForAll ? 1 : channels;
    for (int ch = 0; ch < rows; ++ch) {
        const std::vector<int>& row = rowOf(tables.tables, false, ch);
        const int n = segmentCount(segments, ch);
        for (int sg = ch == 0 ? 1 : 0; sg < n; ++sg)
            number(sg < static_cast<int>(row.size()) ? row[sg] : 0);
    }
}

// For each entry after the first method+1, the entry plus floor((sum + 4) / 8), where sum is the
// prediction row times the earlier entries. For method 0 the sum is -8 * values[i-1], so the
// residual is values[i] - values[i-1].
std::vector<int> residuals(const DstTable& t, const int (&prediction)[3][3])
{
    std::vector<int> r;
    for (size_t i = static_cast<size_t>(t.method) + 1; i < t.values.size(); ++i) {
        int s = 0;
        for (int j = 0; j <= t.method; ++j)
            s += t.values[i - 1 - j] * prediction[t.method][j];
        r.push_back(t.values[i] + floorDiv8(s + 4));
    }
    return r;
}

// Tries Rice parameters 0 to 7 and keeps the first that gives the fewest total bits. On ties the
// smaller k wins, and empty input gives 0.
int bestRice(const std::vector<int>& values)
{
    int best = 0;
    size_t bestBits = SIZE_MAX;
    for (int k = 0; k < 8; ++k) {
        size_t bits = 0;
        for (int v : values)
            bits += riceBits(v, k);
        if (bits < bestBits) {
            bestBits = bits;
            best = k;
        }
    }
    return best;
}

// Coded part of a filter or table; plain values are written by put.
template <typename Put>
void writeTableBody(DstBitWriter& w, const DstTable& t, const int (&prediction)[3][3], Put put)
{
    // Layout: a predicted flag; if predicted, the 2-bit method, the first method+1 entries plain,
    // a 3-bit Rice parameter (t.rice, or bestRice when negative), then the Rice-coded residuals.
    w.putBit(t.method >= 0);
    if (t.method < 0) {
        for (int v : t.values)
            put(v);
        return;
    }
    w.put(static_cast<uint32_t>(t.method), 2);
    if (t.method == 3)
        return;   // crafted: rejected as soon as it is read
    for (int i = 0; i <= t.method && i < static_cast<int>(t.values.size()); ++i)
        put(t.values[i]);
    const std::vector<int> r = residuals(t, prediction);
    const int k = t.rice >= 0 ? t.rice : bestRice(r);
    w.put(static_cast<uint32_t>(k), 3);
    for (int v : r)
        w.putRice(v, k);
}

void writeFilters(DstBitWriter& w, const std::vector<DstTable>& filters)
{
    for (const DstTable& f : filters) {
        // Tap count minus one in 7 bits (1 to 128 taps), then coefficients as 9-bit two's
        // complement.
        w.put(static_cast<uint32_t>(f.values.size() - 1), 7);
        writeTableBody(w, f, kFilterPrediction, [&](int v) { w.putSigned(v, 9); });
    }
}

void writePtables(DstBitWriter& w, const std::vector<DstTable>& ptables)
{
    for (const DstTable& t : ptables) {
        // Entry count minus one in 6 bits (1 to 64). A one-entry table carries no body, and
        // entries are written as value - 1 in 7 bits, so they span 1 to 128.
        w.put(static_cast<uint32_t>(t.values.size() - 1), 6);
        if (t.values.size() == 1)
            continue;
        writeTableBody(w, t, kPtablePrediction, [&](int v) { w.put(static_cast<uint32_t>(v - 1), 7); });
    }
}

// One channel's segments as (end bit, table) runs, walked forward bit by bit.
struct TableRuns {
    std::vector<std::pair<int, int>> runs;
    size_t next = 0;

    // next only moves forward, so for each channel the calls must come with non-decreasing b. The
    // last run ends at kDstBitsPerChannel, which keeps any b below it in range.
    int tableAt(int b)
    {
        while (b >= runs[next].first)
            ++next;
        return runs[next].second;
    }
};

// Turns lengths in resolution bytes into end bit positions, length * resolution * 8, clipped to
// the frame end; the last segment always ends at the frame end. Example: resolution 2 and lengths
// {100} give runs (1600, t0) and (37632, t1). A missing table number means table 0.
std::vector<TableRuns> tableRuns(const DstSegments& segments, const DstSegments& tables, int channels)
{
    std::vector<TableRuns> all(channels);
    for (int ch = 0; ch < channels; ++ch) {
        const std::vector<int>& lengths = rowOf(segments.lengths, segments.sameForAll, ch);
        const std::vector<int>& numbers = rowOf(tables.tables, tables.mapSameForAll, ch);
        int start = 0;
        for (size_t sg = 0; sg <= lengths.size(); ++sg) {
            const int end = sg == lengths.size()
                                ? kDstBitsPerChannel
                                : std::min(kDstBitsPerChannel, start + segments.resolution * 8 * lengths[sg]);
            all[ch].runs.emplace_back(end, sg < numbers.size() ? numbers[sg] : 0);
            start = end;
        }
    }
    return all;
}

// The interval coder the decoder's 12-bit arithmetic decoder undoes. The code value is kept as
// the bits already settled (prefix) followed by a 12-bit low register.
class ArithmeticEncoder {
public:
    // p is the share, out of 256, of the interval given to residual 0. Residual 1 keeps the lower
    // part h, and residual 0 moves low up by h and keeps ap.
    void encode(int residual, int p)
    {
        // Approximates a * p / 256 from the top four bits of a plus bit 7; e.g. a = 4095 gives 15
        // * p, so p = 128 yields 1920.
        const unsigned ap = ((a_ >> 8) | ((a_ >> 7) & 1)) * static_cast<unsigned>(p);
        const unsigned h = a_ - ap;
        if (residual) {
            a_ = h;
        } else {
            low_ += h;
            a_ = ap;
            // Overflow past the 12-bit register is carried into the settled prefix.
            if (low_ >= 4096) {
                low_ -= 4096;
                carry();
            }
        }
        // Keeps a in 2048 to 4095. Each doubling shifts low's top bit into the prefix as a settled
        // bit.
        while (a_ < 2048) {
            a_ <<= 1;
            low_ <<= 1;
            prefix_.push_back(static_cast<uint8_t>((low_ >> 12) & 1));
            low_ &= 4095;
        }
    }

    // The code: a zero bit, then the low end of the final interval; trailing zeros dropped.
    std::vector<uint8_t> finish() const
    {
        // The prefix plus all 12 bits of low give a code value at the low end of the final
        // interval.
        std::vector<uint8_t> bits{0};
        bits.insert(bits.end(), prefix_.begin(), prefix_.end());
        for (int i = 11; i >= 0; --i)
            bits.push_back(static_cast<uint8_t>((low_ >> i) & 1));
        while (!bits.empty() && bits.back() == 0)
            bits.pop_back();
        return bits;
    }

private:
    // Trailing 1s of the prefix become 0 and the first 0 before them becomes 1. A carry past the
    // first settled bit throws.
    void carry()
    {
        size_t i = prefix_.size();
        while (i > 0 && prefix_[i - 1] == 1)
            prefix_[--i] = 0;
        if (i == 0)
            throw std::logic_error("arithmetic code carry out of range");
        prefix_[i - 1] = 1;
    }

    unsigned a_ = 4095;
    unsigned low_ = 0;
    std::vector<uint8_t> prefix_;
};

// Reverses the 7 low bits and adds 1, giving 1 to 128. E.g. coefficient 1 (0000001) reverses to
// 1000000 = 64 and gives 65; -128 masks to 0 and gives 1.
int startProbability(int coefficient)
{
    const int i = coefficient & 127;
    int r = 0;
    for (int b = 0; b < 7; ++b)
        if (i & (1 << b))
            r |= 1 << (6 - b);
    return 1 + r;
}

// Signs (+1/-1) of one channel's bits.
using Signs = std::vector<int8_t>;

Signs channelSigns(const std::vector<uint8_t>& dsd, int channels, int ch)
{
    Signs s(kDstBitsPerChannel);
    for (int b = 0; b < kDstBitsPerChannel; ++b)
        s[b] = dsdBit(dsd, channels, ch, b) ? 1 : -1;
    return s;
}

// The decoder's prediction written as a plain dot product over the signed history, including the
// alternating pattern every channel starts with; kept to 16 bits as the decoder keeps it.
int16_t predict(const Signs& signs, int b, const std::vector<int>& coefs)
{
    // Taps within the channel's history use real signs. Taps reaching before bit 0 use -1 when (t
    // - b) is even and +1 when odd, so at b = 0 tap 0 is -1 and tap 1 is +1.
    const int order = static_cast<int>(coefs.size());
    const int known = std::min(order, b);
    const int8_t* newest = signs.data() + b - 1;
    int sum = 0;
    for (int t = 0; t < known; ++t)
        sum += coefs[t] * newest[-t];
    for (int t = known; t < order; ++t)
        sum += coefs[t] * (((t - b) & 1) ? 1 : -1);
    // The cast wraps the sum to 16 bits.
    return static_cast<int16_t>(sum);
}

// Divides |x| by 8 and clips to the last entry; x = -100 gives 12, or 7 for an 8-entry table.
int tableIndex(int16_t x, size_t length)
{
    return std::min(std::abs(int{x}) / 8, static_cast<int>(length) - 1);
}

// With shared segmentation the probability tables take the filters' segment lengths.
const DstSegments& ptableLengths(const DstFrameSpec& spec)
{
    return spec.sameSegmentation ? spec.filterSegments : spec.ptableSegments;
}

// With shared mapping they also take the filters' table numbers.
const DstSegments& ptableNumbers(const DstFrameSpec& spec)
{
    return spec.sameMapping ? spec.filterSegments : spec.ptableSegments;
}

// Field order: a 1 bit (a plain frame starts with 0), the segmentation flag, filter segments,
// probability-table segments unless shared, the mapping flag, filter mapping, table mapping unless
// shared, one half-probability bit per channel (0 when halfProb is short), filters, then tables.
void writeHeader(DstBitWriter& w, const DstFrameSpec& spec)
{
    const int channels = spec.channels;
    w.putBit(true);
    w.putBit(spec.sameSegmentation);
    writeSegments(w, spec.filterSegments, channels, kMinFilterSegmentBits);
    if (!spec.sameSegmentation)
        writeSegments(w, spec.ptableSegments, channels, kMinPtableSegmentBits);
    w.putBit(spec.sameMapping);
    // Each mapping counts segments from the segmentation it applies to: the filters' own, or the
    // one ptableLengths picks.
    writeMapping(w, spec.filterSegments, spec.filterSegments, channels);
    if (!spec.sameMapping)
        writeMapping(w, spec.ptableSegments, ptableLengths(spec), channels);
    for (int ch = 0; ch < channels; ++ch)
        w.putBit(ch < static_cast<int>(spec.halfProb.size()) && spec.halfProb[ch]);
    writeFilters(w, spec.filters);
    writePtables(w, spec.ptables);
}

} // namespace

std::vector<uint8_t> dstEncodeHeader(const DstFrameSpec& spec)
{
    DstBitWriter w;
    writeHeader(w, spec);
    return w.bytes();
}

DstEncoded dstEncodeFrame(const DstFrameSpec& spec, const std::vector<uint8_t>& dsd)
{
    const int channels = spec.channels;
    DstBitWriter w;
    writeHeader(w, spec);
    // The header is not byte aligned, so the arithmetic code's start is reported in bits.
    const size_t headerBits = w.bitCount();

    auto filterRuns = tableRuns(spec.filterSegments, spec.filterSegments, channels);
    auto ptableRuns = tableRuns(ptableLengths(spec), ptableNumbers(spec), channels);
    std::vector<Signs> signs;
    std::vector<int> halfBits(channels);
    for (int ch = 0; ch < channels; ++ch) {
        signs.push_back(channelSigns(dsd, channels, ch));
        // Tap count of the channel's first filter. On a half-probability channel the bits before
        // it are coded with p = 128.
        halfBits[ch] = static_cast<int>(spec.filters.at(filterRuns[ch].runs.at(0).second).values.size());
    }

    ArithmeticEncoder coder;
    // Before any DSD bit, one residual 1 is coded with a probability from the first filter's first
    // coefficient.
    coder.encode(1, startProbability(spec.filters.at(0).values.at(0)));
    // Bit position is the outer loop and channel the inner one; the per-channel order of b keeps
    // tableAt's forward walk valid.
    for (int b = 0; b < kDstBitsPerChannel; ++b) {
        for (int ch = 0; ch < channels; ++ch) {
            const int16_t x = predict(signs[ch], b, spec.filters.at(filterRuns[ch].tableAt(b)).values);
            int p = 128;
            if (!(ch < static_cast<int>(spec.halfProb.size()) && spec.halfProb[ch] && b < halfBits[ch])) {
                // A table of length 1 is sent without entries and means one half.
                const std::vector<int>& table = spec.ptables.at(ptableRuns[ch].tableAt(b)).values;
                p = table.size() == 1 ? 128 : table[tableIndex(x, table.size())];
            }
            const int bit = signs[ch][b] > 0 ? 1 : 0;
            // The residual is 1 when the bit matches the prediction's sign (bit 1 with x >= 0, or
            // bit 0 with x < 0), and 0 on a miss.
            coder.encode(bit ^ (x < 0 ? 1 : 0), p);
        }
    }
    // Code bits go straight after the header; bytes() zero-pads the last byte.
    for (uint8_t bit : coder.finish())
        w.putBit(bit != 0);
    return {w.bytes(), headerBits};
}

// Byte 0x00 carries the zero flag bit and the seven bits after it, and the DSD follows unchanged.
std::vector<uint8_t> dstEncodePlainFrame(const std::vector<uint8_t>& dsd)
{
    std::vector<uint8_t> frame{0x00};
    frame.insert(frame.end(), dsd.begin(), dsd.end());
    return frame;
}

namespace {

// Least-squares predictor of s[n] from s[n-1-t], t < order, over the given channels
// (autocorrelation method, Levinson-Durbin recursion).
std::vector<double> fitPredictor(const std::vector<const Signs*>& signals, int order)
{
    // Autocorrelation summed over all given channels, lags 0 to order.
    std::vector<double> r(order + 1, 0.0);
    for (const Signs* s : signals)
        for (int k = 0; k <= order; ++k) {
            long sum = 0;
            for (size_t n = static_cast<size_t>(k); n < s->size(); ++n)
                sum += (*s)[n] * (*s)[n - k];
            r[k] += static_cast<double>(sum);
        }
    // Raises r[0] slightly so the error stays above zero even for a fully predictable signal. The
    // loop stops if the error reaches zero, leaving later coefficients at 0.
    r[0] *= 1.0 + 1e-9;
    std::vector<double> a(order + 1, 0.0);
    std::vector<double> previous(order + 1, 0.0);
    double error = r[0];
    for (int i = 1; i <= order && error > 0; ++i) {
        double acc = r[i];
        for (int j = 1; j < i; ++j)
            acc -= previous[j] * r[i - j];
        const double k = acc / error;
        a[i] = k;
        for (int j = 1; j < i; ++j)
            a[j] = previous[j] - k * previous[i - j];
        error *= 1.0 - k * k;
        previous = a;
    }
    return std::vector<double>(a.begin() + 1, a.end());
}

// Scales so the largest magnitude becomes 255, which fits the 9-bit signed field, then rounds.
std::vector<int> quantise(const std::vector<double>& a)
{
    double peak = 0.0;
    for (double v : a)
        peak = std::max(peak, std::abs(v));
    const double scale = peak > 0.0 ? 255.0 / peak : 1.0;
    std::vector<int> c;
    for (double v : a)
        c.push_back(static_cast<int>(std::lround(v * scale)));
    // An all-zero result gets -128 on its first tap, so no filter is left all zero.
    if (std::all_of(c.begin(), c.end(), [](int v) { return v == 0; }))
        c[0] = -128;
    return c;
}

// A method is kept only when the table has entries beyond the first method+1; e.g. method 2 with 3
// entries becomes -1 (plain).
int usableMethod(int method, size_t length)
{
    return method >= 0 && static_cast<size_t>(method) + 1 < length ? method : -1;
}

} // namespace

// Every channel gets a single segment (one empty lengths row). Each table is fitted on its
// channels; then every bit is predicted, binned by tableIndex and counted as right or wrong. Entry
// p = round(256 * (wrong + 0.5) / (total + 1)), clamped to 1..128. E.g. 10 wrong of 100 gives 256
// * 10.5 / 101 ≈ 26.6, so 27; a bin never hit gives 128.
DstFrameSpec dstDesignFrame(const std::vector<uint8_t>& dsd, int channels, const DstDesign& design)
{
    DstFrameSpec spec;
    spec.channels = channels;
    const int tables = design.sharedTables ? 1 : channels;
    spec.filterSegments.sameForAll = true;
    spec.filterSegments.lengths = {{}};
    spec.filterSegments.mapSameForAll = design.sharedTables;
    for (int t = 0; t < tables; ++t)
        spec.filterSegments.tables.push_back({t});
    spec.halfProb.assign(channels, design.halfProb);

    std::vector<Signs> signs;
    for (int ch = 0; ch < channels; ++ch)
        signs.push_back(channelSigns(dsd, channels, ch));

    for (int t = 0; t < tables; ++t) {
        std::vector<const Signs*> fitted;
        for (int ch = 0; ch < channels; ++ch)
            if (design.sharedTables || ch == t)
                fitted.push_back(&signs[ch]);
        DstTable filter{quantise(fitPredictor(fitted, design.order)), -1, -1};
        filter.method = usableMethod(design.filterMethod, filter.values.size());

        std::vector<double> wrong(design.ptableLength, 0.0);
        std::vector<double> total(design.ptableLength, 0.0);
        for (const Signs* s : fitted) {
            for (int b = 0; b < kDstBitsPerChannel; ++b) {
                const int16_t x = predict(*s, b, filter.values);
                const int i = tableIndex(x, static_cast<size_t>(design.ptableLength));
                total[i] += 1.0;
                // A miss here is exactly what dstEncodeFrame codes as residual 0, the symbol the
                // table's p is the share for.
                if (((*s)[b] > 0) == (x < 0))
                    wrong[i] += 1.0;
            }
        }
        DstTable ptable;
        for (int i = 0; i < design.ptableLength; ++i)
            ptable.values.push_back(std::clamp(
                static_cast<int>(std::lround(256.0 * (wrong[i] + 0.5) / (total[i] + 1.0))), 1, 128));
        // A one-entry table is written without entries and coded as 128, so the fitted value is
        // replaced to match.
        if (ptable.values.size() == 1)
            ptable.values = {128};
        ptable.method = usableMethod(design.ptableMethod, ptable.values.size());
        spec.filters.push_back(filter);
        spec.ptables.push_back(ptable);
    }
    return spec;
}

// Per channel: two tones with random frequencies (200 to 2200 Hz and 3000 to 12000 Hz at 2822400
// Hz), amplitudes 0.35 and 0.15, plus small dither. These feed two integrators of input minus the
// previous output, and the output is the sign of the second. Bits are set most significant first
// in byte-interleaved layout, as dsdBit reads them.
std::vector<uint8_t> dsdTestSignal(int channels, int frames, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const size_t bits = static_cast<size_t>(frames) * kDstBitsPerChannel;
    std::vector<uint8_t> dsd(bits / 8 * channels, 0);
    constexpr double rate = 2822400.0;
    constexpr double pi = 3.14159265358979323846;
    for (int ch = 0; ch < channels; ++ch) {
        // Two tones as rotating phasors, a little dither from a xorshift generator.
        const std::complex<double> step1 = std::polar(1.0, 2 * pi * (200.0 + 2000.0 * unit(random)) / rate);
        const std::complex<double> step2 = std::polar(1.0, 2 * pi * (3000.0 + 9000.0 * unit(random)) / rate);
        std::complex<double> tone1 = std::polar(0.35, 2 * pi * unit(random));
        std::complex<double> tone2 = std::polar(0.15, 0.0);
        // Setting the low bit keeps the xorshift state nonzero; a zero state would stay zero.
        uint32_t noise = random() | 1u;
        double v1 = 0.0;
        double v2 = 0.0;
        double y = 1.0;
        for (size_t n = 0; n < bits; ++n) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // noise / 2^32 lies in [0, 1); centred and scaled, the dither spans ±0.005.
            const double x = tone1.imag() + tone2.imag() + 0.01 * (noise / 4294967296.0 - 0.5);
            tone1 *= step1;
            tone2 *= step2;
            v1 += x - y;
            v2 += v1 - y;
            y = v2 >= 0.0 ? 1.0 : -1.0;
            if (y > 0)
                dsd[(n / 8) * channels + ch] |= static_cast<uint8_t>(0x80 >> (n % 8));
        }
    }
    return dsd;
}

} // namespace vorn::test
