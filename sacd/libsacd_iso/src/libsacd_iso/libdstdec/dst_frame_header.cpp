/*
 * Parses a coded DST frame's header into dst_frame_state, in the order the bitstream gives it:
 * filter and probability-table segmentations, then the table number of each segment, then each
 * channel's half-probability flag, the filter coefficients and the probability tables. When the
 * same-segmentation or same-mapping flag is set, the table side copies the filter side and is
 * checked against its own limits. Each step returns DST_OK or the first error code it meets, and
 * later steps rely on counts fixed by earlier ones. dst_read_rice decodes the Rice codes used for
 * predicted values.
 */
#include "dst_frame_header.h"

#include "dst_tables.h"

#include <cstring>

namespace {

// value is written even when the read fails.
bool read_int(dst_bit_reader& r, int n, int& value)
{
    uint32_t v = 0;
    const bool ok = r.read(n, v);
    value = static_cast<int>(v);
    return ok;
}

struct segment_rules {
    int limit;      // lengths (per-channel form: segments) a channel may have
    int min_bits;
};

// One channel's segment lengths up to its end-of-channel bit.
int read_channel_segments(dst_frame_state& s, dst_segmentation& seg, int ch, bool same_form,
                          const segment_rules& rules, bool& have_resolution)
{
    dst_bit_reader& r = s.reader;
    const int frame_bits = s.bits_per_channel;
    const int max_size = s.bytes_per_channel - rules.min_bits / 8;
    int defined = 0;
    int remaining = max_size;
    int lengths = 0;
    // Each segment is preceded by a 0 end flag, and a 1 ends the channel. The resolution is read
    // once per segmentation, at its first explicit segment. Each length field's width is
    // dst_bit_length of the unassigned bytes divided by the resolution.
    for (;;) {
        // In the per-channel form, limit counts the closing segment too, so reaching limit lengths
        // without an end flag is an error; in the shared form, only a further segment past limit
        // fails.
        if (!same_form && lengths == rules.limit)
            return DST_ERR_SEGMENT_COUNT;
        int end = 0;
        if (!read_int(r, 1, end))
            return DST_ERR_READ;
        if (end)
            break;
        // The row must also keep room for the closing segment.
        if (lengths == rules.limit || lengths + 2 > DST_SEGMENT_ROW)
            return DST_ERR_SEGMENT_COUNT;
        if (!have_resolution) {
            if (!read_int(r, dst_bit_length(static_cast<uint32_t>(max_size)), seg.resolution))
                return DST_ERR_READ;
            if (seg.resolution == 0 || seg.resolution > max_size)
                return DST_ERR_RESOLUTION;
            have_resolution = true;
        }
        int length = 0;
        if (!read_int(r, dst_bit_length(static_cast<uint32_t>(remaining / seg.resolution)), length))
            return DST_ERR_READ;
        // Computed in 64 bits. A segment needs at least min_bits and must leave min_bits for the
        // closing one; resolution 8 and length 20, for example, give 1280 bits.
        const int64_t bits = int64_t{seg.resolution} * 8 * length;
        if (bits < rules.min_bits || bits > frame_bits - defined - rules.min_bits)
            return DST_ERR_SEGMENT_LENGTH;
        defined += static_cast<int>(bits);
        remaining -= seg.resolution * length;
        seg.length[ch][lengths++] = length;
    }
    // The closing segment is stored with length 0 and counted; fill_map runs it to the channel's
    // end.
    seg.length[ch][lengths] = 0;
    seg.count[ch] = lengths + 1;
    return DST_OK;
}

int read_segmentation(dst_frame_state& s, dst_segmentation& seg, const segment_rules& rules)
{
    seg = dst_segmentation{};
    seg.resolution = 0;
    bool have_resolution = false;
    int same = 0;
    if (!read_int(s.reader, 1, same))
        return DST_ERR_READ;
    seg.same_for_all = same != 0;
    int err = DST_OK;
    if (seg.same_for_all) {
        err = read_channel_segments(s, seg, 0, true, rules, have_resolution);
        // The shared form copies channel 0's lengths to every other channel.
        for (int ch = 1; err == DST_OK && ch < s.channels; ++ch) {
            seg.count[ch] = seg.count[0];
            std::memcpy(seg.length[ch], seg.length[0], sizeof seg.length[0]);
        }
    } else {
        for (int ch = 0; err == DST_OK && ch < s.channels; ++ch)
            err = read_channel_segments(s, seg, ch, false, rules, have_resolution);
    }
    // If no channel has an explicit segment, every channel keeps a single segment and the
    // resolution is set to 1.
    if (!have_resolution)
        seg.resolution = 1;
    return err;
}

// The probability tables take the filters' segmentation.
int copy_segmentation(dst_frame_state& s)
{
    s.ptable_seg = s.filter_seg;
    bool all_same = true;
    for (int ch = 0; ch < s.channels; ++ch) {
        const int n = s.ptable_seg.count[ch];
        // The filter segmentation must also pass the probability-table limits; the zero-length
        // closing segment is exempt from the minimum.
        if (n > DST_MAX_PTABLE_SEGMENTS)
            return DST_ERR_SEGMENT_COUNT;
        for (int i = 0; i < n; ++i) {
            const int64_t bits = int64_t{s.ptable_seg.resolution} * 8 * s.ptable_seg.length[ch][i];
            if (s.ptable_seg.length[ch][i] != 0 && bits < DST_MIN_PTABLE_SEGMENT_BITS)
                return DST_ERR_SEGMENT_LENGTH;
        }
        // same_for_all is recomputed because per-channel rows can still be identical.
        all_same = all_same && n == s.ptable_seg.count[0] &&
                   std::memcmp(s.ptable_seg.length[ch], s.ptable_seg.length[0], sizeof(int) * n) == 0;
    }
    s.ptable_seg.same_for_all = all_same;
    return DST_OK;
}

// Numbers run up to count, and the field width grows with it. A value equal to count opens a new
// table, so with count 2 reading 2 makes count 3; going past max_tables fails.
int read_table_number(dst_frame_state& s, dst_segmentation& seg, int ch, int sg, int& count)
{
    int v = 0;
    if (!read_int(s.reader, dst_bit_length(static_cast<uint32_t>(count)), v))
        return DST_ERR_READ;
    if (v > count)
        return DST_ERR_TABLE_NUMBER;
    if (v == count && ++count > s.max_tables)
        return DST_ERR_TABLE_COUNT;
    seg.table[ch][sg] = v;
    return DST_OK;
}

int read_mapping(dst_frame_state& s, dst_segmentation& seg, int& count, bool& same_for_all)
{
    // Segment 0 of channel 0 is always table 0 and is not read.
    seg.table[0][0] = 0;
    count = 1;
    int same = 0;
    if (!read_int(s.reader, 1, same))
        return DST_ERR_READ;
    same_for_all = same != 0;
    if (same_for_all) {
        for (int sg = 1; sg < seg.count[0]; ++sg)
            if (int err = read_table_number(s, seg, 0, sg, count))
                return err;
        for (int ch = 1; ch < s.channels; ++ch) {
            // A shared mapping needs every channel to have channel 0's segment count.
            if (seg.count[ch] != seg.count[0])
                return DST_ERR_MAPPING_NOT_SAME;
            std::memcpy(seg.table[ch], seg.table[0], sizeof seg.table[0]);
        }
        return DST_OK;
    }
    for (int ch = 0; ch < s.channels; ++ch)
        for (int sg = (ch == 0 ? 1 : 0); sg < seg.count[ch]; ++sg)
            if (int err = read_table_number(s, seg, ch, sg, count))
                return err;
    return DST_OK;
}

// The probability tables take the filters' mapping.
int copy_mapping(dst_frame_state& s)
{
    for (int ch = 0; ch < s.channels; ++ch) {
        // Copying needs matching segment counts for each channel.
        if (s.ptable_seg.count[ch] != s.filter_seg.count[ch])
            return DST_ERR_SEGMENTS_DIFFER;
        std::memcpy(s.ptable_seg.table[ch], s.filter_seg.table[ch], sizeof s.filter_seg.table[ch]);
    }
    s.ptable_count = s.filter_count;
    s.ptable_map_same_for_all = s.filter_map_same_for_all;
    return s.ptable_count > s.max_tables ? DST_ERR_TABLE_COUNT : DST_OK;
}

// Values [first, n) predicted from the earlier ones plus a Rice-coded residual.
int read_predicted(dst_frame_state& s, const int (&prediction)[3], int method, int first, int n,
                   int k, int* values, int lo, int hi, int range_error)
{
    // Each value is predicted from the method + 1 values before it, weighted by prediction, and
    // dst_floor_div8(sum + 4) is subtracted from a Rice residual. Results outside lo to hi fail
    // with range_error. first must be at least method + 1, which the callers keep by reading that
    // many plain values.
    for (int i = first; i < n; ++i) {
        int sum = 0;
        for (int j = 0; j <= method; ++j)
            sum += values[i - 1 - j] * prediction[j];
        int residual = 0;
        if (!dst_read_rice(s.reader, k, residual))
            return DST_ERR_READ;
        const int v = residual - dst_floor_div8(sum + 4);
        if (v < lo || v > hi)
            return range_error;
        values[i] = v;
    }
    return DST_OK;
}

int read_filters(dst_frame_state& s)
{
    dst_bit_reader& r = s.reader;
    for (int f = 0; f < s.filter_count; ++f) {
        dst_table_coding& coding = s.filter_coding[f];
        coding = dst_table_coding{};
        int order = 0;
        int coded = 0;
        if (!read_int(r, 7, order) || !read_int(r, 1, coded))
            return DST_ERR_READ;
        // A 7-bit field plus 1 gives orders 1 to 128.
        ++order;
        s.order[f] = order;
        coding.coded = coded != 0;
        // Zeroed so that taps past the order have coefficient 0 in coef.
        int values[DST_MAX_ORDER] = {};
        int plain = order;
        if (coding.coded) {
            if (!read_int(r, 2, coding.method))
                return DST_ERR_READ;
            // Method 3 is invalid, and the method + 1 plain coefficients must leave at least one
            // to predict.
            if (coding.method == 3 || coding.method + 1 >= order)
                return DST_ERR_COEF_METHOD;
            plain = coding.method + 1;
        }
        for (int i = 0; i < plain; ++i) {
            int32_t v = 0;
            // Plain coefficients are 9-bit signed; predicted ones must stay within -256 to 255.
            if (!r.read_signed(9, v))
                return DST_ERR_READ;
            values[i] = v;
        }
        if (coding.coded) {
            if (!read_int(r, 3, coding.rice[coding.method]))
                return DST_ERR_READ;
            if (int err = read_predicted(s, s.prediction[0][coding.method], coding.method, plain,
                                         order, coding.rice[coding.method], values, -256, 255,
                                         DST_ERR_COEF_RANGE))
                return err;
        }
        for (int i = 0; i < DST_MAX_ORDER; ++i)
            s.coef[f][i] = static_cast<int16_t>(values[i]);
    }
    // A channel's half-probability span is the order of the filter on its first segment.
    for (int ch = 0; ch < s.channels; ++ch)
        s.half_prob_bits[ch] = s.order[s.filter_seg.table[ch][0]];
    return DST_OK;
}

int read_ptables(dst_frame_state& s)
{
    dst_bit_reader& r = s.reader;
    for (int t = 0; t < s.ptable_count; ++t) {
        dst_table_coding& coding = s.ptable_coding[t];
        coding = dst_table_coding{};
        int length = 0;
        if (!read_int(r, 6, length))
            return DST_ERR_READ;
        // Lengths run from 1 to 64; a single-entry table is fixed at 128 and reads no further
        // bits.
        ++length;
        s.ptable_length[t] = length;
        int* entries = s.ptable[t];
        std::memset(entries, 0, sizeof s.ptable[t]);
        if (length == 1) {
            entries[0] = 128;
            continue;
        }
        int coded = 0;
        if (!read_int(r, 1, coded))
            return DST_ERR_READ;
        coding.coded = coded != 0;
        int plain = length;
        if (coding.coded) {
            if (!read_int(r, 2, coding.method))
                return DST_ERR_READ;
            if (coding.method == 3 || coding.method + 1 >= length)
                return DST_ERR_PTABLE_METHOD;
            plain = coding.method + 1;
        }
        for (int i = 0; i < plain; ++i) {
            if (!read_int(r, 7, entries[i]))
                return DST_ERR_READ;
            // Stored 7-bit values plus 1 give entries 1 to 128, the same range predicted entries
            // must keep.
            ++entries[i];
        }
        if (coding.coded) {
            if (!read_int(r, 3, coding.rice[coding.method]))
                return DST_ERR_READ;
            if (int err = read_predicted(s, s.prediction[1][coding.method], coding.method, plain,
                                         length, coding.rice[coding.method], entries, 1, 128,
                                         DST_ERR_PTABLE_RANGE))
                return err;
        }
    }
    return DST_OK;
}

} // namespace

// Reads a unary quotient as zeros closed by a 1, then k low bits, then a sign bit only for a
// non-zero magnitude. With k = 2, the bits 001 00 1 give q 2, magnitude 8 and value -8.
bool dst_read_rice(dst_bit_reader& r, int k, int& value)
{
    int q = 0;
    for (;;) {
        uint32_t bit = 0;
        if (!r.read(1, bit))
            return false;
        if (bit)
            break;
        ++q;
    }
    uint32_t low = 0;
    if (!r.read(k, low))
        return false;
    // q is bounded by the frame's bits (at most 65536 x 8), so this fits easily.
    const int magnitude = (q << k) + static_cast<int>(low);
    value = magnitude;
    if (magnitude != 0) {
        uint32_t sign = 0;
        if (!r.read(1, sign))
            return false;
        if (sign)
            value = -value;
    }
    return true;
}

int dst_read_frame_header(dst_frame_state& s)
{
    int same = 0;
    if (!read_int(s.reader, 1, same))
        return DST_ERR_READ;
    s.same_segmentation = same != 0;
    // The filter segmentation comes first; the table side then copies it or reads its own under
    // its own limits.
    if (int err = read_segmentation(s, s.filter_seg, {DST_MAX_FILTER_SEGMENTS, DST_MIN_FILTER_SEGMENT_BITS}))
        return err;
    int err = s.same_segmentation
                  ? copy_segmentation(s)
                  : read_segmentation(s, s.ptable_seg, {DST_MAX_PTABLE_SEGMENTS, DST_MIN_PTABLE_SEGMENT_BITS});
    if (err)
        return err;

    if (!read_int(s.reader, 1, same))
        return DST_ERR_READ;
    s.same_mapping = same != 0;
    // Mappings follow the segmentations, whose segment counts bound them, and they set
    // filter_count and ptable_count for the coefficient and table readers.
    if ((err = read_mapping(s, s.filter_seg, s.filter_count, s.filter_map_same_for_all)))
        return err;
    err = s.same_mapping ? copy_mapping(s)
                         : read_mapping(s, s.ptable_seg, s.ptable_count, s.ptable_map_same_for_all);
    if (err)
        return err;

    for (int ch = 0; ch < s.channels; ++ch) {
        int half = 0;
        if (!read_int(s.reader, 1, half))
            return DST_ERR_READ;
        s.half_prob[ch] = half != 0;
    }
    if ((err = read_filters(s)))
        return err;
    return read_ptables(s);
}
