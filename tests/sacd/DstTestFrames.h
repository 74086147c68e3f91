#pragma once

#include "libdstdec/dst_frame_state.h"
#include "tests/support/DstEncoder.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

// Helpers shared by the DST decoder tests.
namespace dsttest {

inline size_t frameBytes(int channels)
{
    return static_cast<size_t>(channels) * vorn::test::kDstBytesPerChannel;
}

inline std::vector<uint8_t> frameOf(const std::vector<uint8_t>& signal, int channels, int index)
{
    const size_t size = frameBytes(channels);
    return {signal.begin() + static_cast<long>(index * size), signal.begin() + static_cast<long>((index + 1) * size)};
}

// A frame decoder state that frees itself.
struct FrameDecoder {
    dst_frame_state state;
    std::vector<uint8_t> out;
    explicit FrameDecoder(int channels) : out(frameBytes(channels))
    {
        if (dst_frame_state_init(&state, channels, 64) != 0)
            throw std::runtime_error("dst_frame_state_init");
    }
    ~FrameDecoder() { dst_frame_state_free(&state); }
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    int decode(const std::vector<uint8_t>& frame, int frameNr = 0)
    {
        return dst_decode_frame(frame.data(), out.data(), static_cast<int>(frame.size()), frameNr, &state);
    }
};

// Gives the first 1024 bits of every channel their own filter and probability table (placed
// first), so hand-picked values that predict badly still leave a frame that fits.
inline void prependSegment(vorn::test::DstFrameSpec& spec, vorn::test::DstTable filter, vorn::test::DstTable ptable)
{
    spec.sameSegmentation = true;
    spec.sameMapping = true;
    spec.filterSegments.sameForAll = true;
    spec.filterSegments.resolution = 16;
    spec.filterSegments.lengths = {{8}};
    spec.filterSegments.mapSameForAll = true;
    spec.filterSegments.tables = {{0, 1}};
    spec.filters.resize(1);
    spec.ptables.resize(1);
    spec.filters.insert(spec.filters.begin(), std::move(filter));
    spec.ptables.insert(spec.ptables.begin(), std::move(ptable));
}

inline bool allBytes(const std::vector<uint8_t>& v, uint8_t value)
{
    for (uint8_t b : v)
        if (b != value)
            return false;
    return true;
}

} // namespace dsttest
