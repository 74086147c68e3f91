/*
 * Decodes one DST frame into channel-interleaved DSD bytes. A plain frame is copied, while a coded
 * one goes through four steps: its header is parsed, its remaining bits are unpacked one per byte,
 * each bit of each channel is predicted from that channel's last 128 bits, and the bit is
 * recovered by an arithmetic decoder. Any failure fills the whole output with 0x55 bytes.
 */
#include "dst_frame_header.h"
#include "dst_frame_state.h"
#include "dst_tables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>
#include <cstdlib>
#include <cstring>

namespace {

// 128-bit history of a channel's decoded bits; tap t is bit t, tap 0 the newest bit.
struct bit_history {
    uint64_t low;
    uint64_t high;

    // The new bit becomes tap 0; low's top bit carries into high and tap 127 drops out.
    void push(unsigned bit)
    {
        high = (high << 1) | (low >> 63);
        low = (low << 1) | bit;
    }
};

// Byte g of a history (taps 8g to 8g + 7).
inline unsigned history_byte(const bit_history& h, int g)
{
    // low is the first member, so memory byte g is low's byte g below 8 and high's byte g - 8
    // after that; g = 9 gives taps 72 to 79 either way.
    if constexpr (std::endian::native == std::endian::little)
        return reinterpret_cast<const unsigned char*>(&h)[g];   // low word first, as laid out
    else
        return static_cast<unsigned>(((g < 8 ? h.low : h.high) >> (8 * (g % 8))) & 0xFF);
}

// Sum of the filter's lookup tables (256 entries per group) over the first G history bytes.
template <int G>
int predict(const int16_t* t, const bit_history& h)
{
    int sum = 0;
#pragma GCC unroll 16
    // Each group's table holds the signed sum of its eight taps for every possible history byte.
    for (int g = 0; g < G; ++g)
        sum += t[g * 256 + history_byte(h, g)];
    return sum;
}

using predictor = int (*)(const int16_t*, const bit_history&);

template <int... G>
constexpr std::array<predictor, sizeof...(G)> make_predictors(std::integer_sequence<int, G...>)
{
    return {predict<G + 1>...};
}

// predictors[n - 1] sums n groups.
constexpr auto predictors = make_predictors(std::make_integer_sequence<int, DST_LUT_GROUPS>{});

// One skipped bit and six zero stuffing bits end byte 0, so audio starts at byte 1. A 5000-byte
// frame for 2 channels of 4704 bytes copies 4999 bytes and zeroes 4409.
int copy_plain_frame(dst_frame_state& s, uint8_t* output)
{
    uint32_t ignored = 0;
    uint32_t stuffing = 0;
    if (!s.reader.read(1, ignored) || !s.reader.read(6, stuffing))
        return DST_ERR_READ;
    if (stuffing != 0)
        return DST_ERR_STUFFING;
    const size_t out_bytes = static_cast<size_t>(s.channels) * s.bytes_per_channel;
    const size_t available = s.reader.size > 1 ? s.reader.size - 1 : 0;
    const size_t n = std::min(out_bytes, available);
    std::memcpy(output, s.reader.data.data() + 1, n);
    std::memset(output + n, 0, out_bytes - n);
    return DST_OK;
}

// Unpacks the bits after the header into s.code, one byte per bit, most significant first; more
// bits than s.code holds is an error.
int unpack_code(dst_frame_state& s)
{
    dst_bit_reader& r = s.reader;
    const size_t n = r.size_bits() - r.position();
    if (n > s.code.size())
        return DST_ERR_ARITH_CODE;
    s.code_bits = static_cast<int>(n);
    uint8_t* out = s.code.data();
    size_t left = n;
    uint32_t v = 0;
    for (; left >= 32; left -= 32) {
        r.read(32, v);
        for (int shift = 28; shift >= 0; shift -= 4, out += 4)
            std::memcpy(out, dst_spread4[(v >> shift) & 0xF].data(), 4);
    }
    for (; left > 0; --left) {
        r.read(1, v);
        *out++ = static_cast<uint8_t>(v);
    }
    // The arithmetic decoder starts at bit 1, and a first bit of 1 is rejected.
    return n > 0 && s.code[0] == 1 ? DST_ERR_ARITH_CODE : DST_OK;
}

// Gives one table number per bit and channel. Each segment spans resolution x 8 x length bits and
// the last runs to the row's end, so resolution 2 with lengths {100, 0} covers bits 0 to 1599,
// then the rest.
void fill_map(const dst_frame_state& s, const dst_segmentation& seg, std::vector<uint8_t>& map)
{
    const int bits = s.bits_per_channel;
    for (int ch = 0; ch < s.channels; ++ch) {
        uint8_t* row = map.data() + static_cast<size_t>(ch) * bits;
        int start = 0;
        for (int sg = 0; sg < seg.count[ch]; ++sg) {
            const bool last = sg == seg.count[ch] - 1;
            const int end = last ? bits : std::min(bits, start + seg.resolution * 8 * seg.length[ch][sg]);
            std::memset(row + start, seg.table[ch][sg], static_cast<size_t>(end - start));
            start = end;
        }
    }
}

void build_lookup_tables(dst_frame_state& s)
{
    for (int f = 0; f < s.filter_count; ++f) {
        int16_t* t = s.lut.data() + static_cast<size_t>(f) * DST_LUT_GROUPS * 256;
        for (int g = 0; g < DST_LUT_GROUPS; ++g) {
            // Order 10 gives 8 taps in group 0, 2 in group 1 and none in later groups.
            const int taps = std::clamp(s.order[f] - 8 * g, 0, 8);
            for (int v = 0; v < 256; ++v) {
                int sum = 0;
                // Bit b of v is tap 8g + b: a set bit adds the coefficient, a clear one subtracts
                // it.
                for (int b = 0; b < taps; ++b)
                    sum += (v >> b) & 1 ? s.coef[f][8 * g + b] : -s.coef[f][8 * g + b];
                t[g * 256 + v] = static_cast<int16_t>(sum);
            }
        }
    }
}

// Positions past n read as 0; v starts with bits 1 to 12 and p is the next bit to fetch.
struct arithmetic_decoder {
    const uint8_t* code;
    int n;
    unsigned a = 4095;
    unsigned v = 0;
    int p = 13;

    unsigned bit_at(int i) const { return i < n ? code[i] : 0u; }

    arithmetic_decoder(const uint8_t* c, int bits) : code(c), n(bits)
    {
        for (int i = 1; i <= 12; ++i)
            v = (v << 1) | bit_at(i);
    }

    unsigned decode(unsigned prob)
    {
        const unsigned ap = ((a >> 8) | ((a >> 7) & 1)) * prob;
        const unsigned h = a - ap;
        unsigned residual;
        if (v < h) {
            residual = 1;
            a = h;
        } else {
            residual = 0;
            v -= h;
            a = ap;
        }
        // Renormalises a into 2048 to 4095, taking one code bit per doubling.
        while (a < 2048) {
            a <<= 1;
            v = (v << 1) | bit_at(p++);
        }
        return residual;
    }
};

int decode_coded_frame(dst_frame_state& s, uint8_t* output)
{
    if (int err = dst_read_frame_header(s))
        return err;
    if (int err = unpack_code(s))
        return err;
    fill_map(s, s.filter_seg, s.filter_map);
    fill_map(s, s.ptable_seg, s.ptable_map);
    build_lookup_tables(s);

    const int channels = s.channels;
    const int bits = s.bits_per_channel;
    bit_history history[DST_MAX_CHANNELS];
    predictor predict_of[DST_MAX_TABLES];
    for (int ch = 0; ch < channels; ++ch)
        history[ch] = {0xAAAAAAAAAAAAAAAAull, 0xAAAAAAAAAAAAAAAAull};
    int half_bits[DST_MAX_CHANNELS];
    for (int f = 0; f < s.filter_count; ++f)
        predict_of[f] = predictors[(s.order[f] + 7) / 8 - 1];
    // A flagged channel's first half_prob_bits bits use probability 128.
    for (int ch = 0; ch < channels; ++ch)
        half_bits[ch] = s.half_prob[ch] ? s.half_prob_bits[ch] : 0;
    std::memset(output, 0, static_cast<size_t>(channels) * s.bytes_per_channel);

    arithmetic_decoder ac(s.code.data(), s.code_bits);
    // Primes the decoder with a start probability chosen by filter 0's first coefficient; the
    // decoded bit is discarded.
    ac.decode(dst_start_probability[s.coef[0][0] & 127]);

    const int16_t* lut = s.lut.data();
    // The code interleaves channels bit by bit, so bits run in the outer loop and channels in the
    // inner one.
    for (int b = 0; b < bits; ++b) {
        uint8_t* out = output + static_cast<size_t>(b / 8) * channels;
        const int shift = 7 - (b % 8);
        for (int ch = 0; ch < channels; ++ch) {
            const size_t at = static_cast<size_t>(ch) * bits + b;
            const int f = s.filter_map[at];
            const int16_t x = static_cast<int16_t>(
                predict_of[f](lut + static_cast<size_t>(f) * DST_LUT_GROUPS * 256, history[ch]));
            unsigned prob;
            if (b < half_bits[ch]) {
                prob = 128;
            } else {
                // x = -100 gives index 12, which is capped to 9 for a 10-entry table.
                const int pt = s.ptable_map[at];
                prob = static_cast<unsigned>(
                    s.ptable[pt][std::min(std::abs(int{x}) / 8, s.ptable_length[pt] - 1)]);
            }
            const unsigned bit = ac.decode(prob) ^ (x < 0 ? 1u : 0u);
            out[ch] |= static_cast<uint8_t>(bit << shift);
            history[ch].push(bit);
        }
    }
    // With 1000 code bits, stopping at p = 990 fails, since 990 < 993.
    return ac.p < s.code_bits - 7 ? DST_ERR_ARITH_DECODE : DST_OK;
}

} // namespace

// A negative size counts as empty; the first bit picks coded or plain decoding.
int dst_decode_frame(const uint8_t* frame, uint8_t* output, int frame_size, int frame_nr,
                     dst_frame_state* state)
{
    dst_frame_state& s = *state;
    s.frame_nr = frame_nr;
    s.frame_bytes = std::max(frame_size, 0);
    s.frame_bits = int64_t{s.frame_bytes} * 8;
    s.reader.load(frame, static_cast<size_t>(s.frame_bytes));

    int err = DST_ERR_READ;
    uint32_t coded = 0;
    if (s.reader.read(1, coded)) {
        s.coded = coded != 0;
        err = s.coded ? decode_coded_frame(s, output) : copy_plain_frame(s, output);
    }
    if (err != DST_OK)
        std::memset(output, 0x55, static_cast<size_t>(s.channels) * s.bytes_per_channel);
    return err;
}
