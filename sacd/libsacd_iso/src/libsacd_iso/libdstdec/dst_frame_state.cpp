/*
 * Prepares and resets the per-thread DST decoding state. dst_frame_state_init checks the channel
 * count and rate, then sizes the per-bit maps, the arithmetic-code buffer and the lookup table,
 * reserves the reader's byte buffer and copies both coefficient-prediction tables. Any failed step
 * resets the state through dst_frame_state_free, so no half-built buffers are left behind.
 * dst_error_text maps the decoder's error codes to messages.
 */
#include "dst_frame_state.h"

#include "dst_tables.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

enum class table_type { filter, ptable };

// Copies the 3x3 prediction coefficients for the chosen kind into set. It returns 1 only for a
// value outside the enum, which the switch does not cover.
int fill_prediction(int (&set)[3][3], table_type type)
{
    switch (type) {
    case table_type::filter:
        std::memcpy(set, dst_filter_prediction, sizeof set);
        return 0;
    case table_type::ptable:
        std::memcpy(set, dst_ptable_prediction, sizeof set);
        return 0;
    }
    std::fputs("ERROR: Illegal table type\n", stderr);
    return 1;
}

// Sizes store to n value-initialised elements and turns an allocation failure into false plus a
// message, so no exception leaves init.
template <typename T>
bool allocate(std::vector<T>& store, size_t n)
{
    try {
        store.assign(n, T{});
        return true;
    } catch (const std::bad_alloc&) {
        std::fputs("ERROR: not enough memory available!\n\n", stderr);
        return false;
    }
}

} // namespace

int dst_frame_state_init(dst_frame_state* state, int channels, int rate_multiple)
{
    // Only rate multiple 64 is accepted, so every size computed below stays within the fixed DST_*
    // limits.
    if (!state || channels < 1 || channels > DST_MAX_CHANNELS || rate_multiple != 64)
        return 1;
    *state = dst_frame_state{};
    state->channels = channels;
    // 588 * 64 / 8 = 4704 bytes, which makes bits_per_channel 37632.
    state->bytes_per_channel = 588 * rate_multiple / 8;
    state->bits_per_channel = state->bytes_per_channel * 8;
    // Twice the channel count, for example 12 tables for 6 channels, which matches DST_MAX_TABLES
    // at the channel limit.
    state->max_tables = 2 * channels;
    // Each per-bit buffer holds one byte for every bit of every channel, so 6 channels give 6 *
    // 37632 = 225792 bytes per buffer.
    const size_t bits = static_cast<size_t>(channels) * state->bits_per_channel;
    // The lut holds 16 groups of 256 sums per table, so 2 channels need 4 * 16 * 256 = 16384
    // entries.
    if (!allocate(state->filter_map, bits) || !allocate(state->ptable_map, bits) ||
        !allocate(state->code, bits) ||
        !allocate(state->lut, static_cast<size_t>(state->max_tables) * DST_LUT_GROUPS * 256)) {
        dst_frame_state_free(state);
        return 1;
    }
    try {
        // Only capacity is reserved here; the vector's size stays zero.
        state->reader.data.reserve(65536);
    } catch (const std::bad_alloc&) {
        std::fputs("ERROR: not enough memory available!\n\n", stderr);
        dst_frame_state_free(state);
        return 1;
    }
    if (fill_prediction(state->prediction[0], table_type::filter) ||
        fill_prediction(state->prediction[1], table_type::ptable)) {
        dst_frame_state_free(state);
        return 1;
    }
    return 0;
}

void dst_frame_state_free(dst_frame_state* state)
{
    // Assigning a default-built state releases every vector's storage and zeroes all counters, so
    // the same object can be initialised again.
    if (state)
        *state = dst_frame_state{};
}

const char* dst_error_text(int code)
{
    static const char* const texts[] = {
        "",
        "A negative number of bits allocated",
        "Too many segments for this channel",
        "Invalid segment resolution",
        "Invalid segment length",
        "Too many tables for this frame",
        "Invalid table number for segment",
        "Mapping can't be the same for all channels",
        "Not same number of segments for filters and Ptables",
        "Invalid coefficient coding method",
        "Filter coefficient out of range",
        "Invalid Ptable coding method",
        "Ptable entry out of range",
        "Illegal stuffing pattern",
        "Illegal arithmetic code",
        "Arithmetic decoding error",
    };
    // The table has 16 texts, so any code outside 0 to 15 would index past its end.
    if (code < 0 || code > 15)
        return "Unknown";
    return texts[code];
}
