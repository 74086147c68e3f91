#pragma once

#include "dst_bit_reader.h"

#include <cstdint>
#include <vector>

// Limits of one DST frame at 64 x 44100 Hz (1/75 s).
inline constexpr int DST_MAX_CHANNELS = 6;
inline constexpr int DST_MAX_TABLES = 2 * DST_MAX_CHANNELS;   // filters and probability tables each
inline constexpr int DST_SEGMENT_ROW = 8;                      // segments a channel row can hold
inline constexpr int DST_MAX_FILTER_SEGMENTS = 4;
inline constexpr int DST_MAX_PTABLE_SEGMENTS = 8;
inline constexpr int DST_MIN_FILTER_SEGMENT_BITS = 1024;
inline constexpr int DST_MIN_PTABLE_SEGMENT_BITS = 32;
inline constexpr int DST_MAX_ORDER = 128;
inline constexpr int DST_MAX_PTABLE_LENGTH = 64;
inline constexpr int DST_BITS_PER_CHANNEL = 588 * 64;           // 37632
inline constexpr int DST_BYTES_PER_CHANNEL = DST_BITS_PER_CHANNEL / 8;  // 4704
inline constexpr int DST_LUT_GROUPS = DST_MAX_ORDER / 8;

// Error codes of dst_decode_frame (texts: dst_error_text).
enum dst_error : int {
    DST_OK = 0,
    DST_ERR_READ = 1,
    DST_ERR_SEGMENT_COUNT = 2,
    DST_ERR_RESOLUTION = 3,
    DST_ERR_SEGMENT_LENGTH = 4,
    DST_ERR_TABLE_COUNT = 5,
    DST_ERR_TABLE_NUMBER = 6,
    DST_ERR_MAPPING_NOT_SAME = 7,
    DST_ERR_SEGMENTS_DIFFER = 8,
    DST_ERR_COEF_METHOD = 9,
    DST_ERR_COEF_RANGE = 10,
    DST_ERR_PTABLE_METHOD = 11,
    DST_ERR_PTABLE_RANGE = 12,
    DST_ERR_STUFFING = 13,
    DST_ERR_ARITH_CODE = 14,
    DST_ERR_ARITH_DECODE = 15,
};

// Segmentation of a frame into filter or probability-table segments, with the table of each.
struct dst_segmentation {
    int resolution = 1;                               // bytes
    bool same_for_all = false;
    int count[DST_MAX_CHANNELS] = {};                 // segments per channel
    int length[DST_MAX_CHANNELS][DST_SEGMENT_ROW] = {};  // resolution units; last is 0 = to the end
    int table[DST_MAX_CHANNELS][DST_SEGMENT_ROW] = {};
};

struct dst_table_coding {
    bool coded = false;
    int method = -1;       // -1: sent plain
    int rice[3] = {};
};

// Everything one thread needs to decode frames; made once, rewritten by every frame.
struct dst_frame_state {
    int channels = 0;
    int frame_nr = 0;
    int frame_bytes = 0;
    int64_t frame_bits = 0;
    bool coded = false;
    int bytes_per_channel = 0;
    int bits_per_channel = 0;
    int max_tables = 0;

    dst_segmentation filter_seg;
    dst_segmentation ptable_seg;
    bool same_segmentation = false;
    bool same_mapping = false;
    int filter_count = 0;
    int ptable_count = 0;
    bool filter_map_same_for_all = false;
    bool ptable_map_same_for_all = false;

    bool half_prob[DST_MAX_CHANNELS] = {};
    int half_prob_bits[DST_MAX_CHANNELS] = {};

    int order[DST_MAX_TABLES] = {};
    int16_t coef[DST_MAX_TABLES][DST_MAX_ORDER] = {};
    int ptable_length[DST_MAX_TABLES] = {};
    int ptable[DST_MAX_TABLES][DST_MAX_PTABLE_LENGTH] = {};
    dst_table_coding filter_coding[DST_MAX_TABLES];
    dst_table_coding ptable_coding[DST_MAX_TABLES];

    // Coefficient prediction: [filters, ptables][method][tap].
    int prediction[2][3][3] = {};

    std::vector<uint8_t> filter_map;   // channels x bits_per_channel, channel-major
    std::vector<uint8_t> ptable_map;
    std::vector<uint8_t> code;         // arithmetic code, one byte per bit
    int code_bits = 0;
    std::vector<int16_t> lut;          // DST_MAX_TABLES x 16 x 256 prediction sums

    dst_bit_reader reader;
};

// Prepares a state for a channel count (1 to 6) and DSD rate multiple (64). 0 on success.
int dst_frame_state_init(dst_frame_state* state, int channels, int rate_multiple);
void dst_frame_state_free(dst_frame_state* state);

// Decodes one frame into channels x 4704 bytes of byte-interleaved DSD. Returns 0 or an error
// code 1-15; on error the output holds 0x55 bytes. The state stays usable either way.
int dst_decode_frame(const uint8_t* frame, uint8_t* output, int frame_size, int frame_nr,
                     dst_frame_state* state);

// Message of an error code: "" for 0, "Unknown" above 15.
const char* dst_error_text(int code);
