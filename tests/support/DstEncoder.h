#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A DST frame encoder for tests, written from the decoding rules: it writes exactly the fields
// a frame spec gives (so a test can also craft invalid frames) and arithmetic-codes the DSD with
// the plain-dot-product prediction the decoder must reproduce.
namespace vorn::test {

inline constexpr int kDstBytesPerChannel = 4704;
inline constexpr int kDstBitsPerChannel = 37632;

// Segments of every channel with the table each segment uses.
struct DstSegments {
    bool sameForAll = true;      // one row of lengths for all channels (lengths[0])
    int resolution = 1;          // bytes; written with the first length
    // Per channel, the lengths in resolution units of every segment but the last.
    std::vector<std::vector<int>> lengths;
    bool mapSameForAll = true;   // one row of table numbers for all channels (tables[0])
    // Per channel and segment, the table number.
    std::vector<std::vector<int>> tables;
};

// A filter (coefficients, taps 0 = newest bit) or a probability table (entries 1 to 128).
struct DstTable {
    std::vector<int> values;
    int method = -1;   // -1: sent plain; 0 to 3: predicted from method + 1 earlier values
    int rice = -1;     // Rice parameter 0 to 7; -1: the shortest
};

struct DstFrameSpec {
    int channels = 2;
    bool sameSegmentation = true;   // the probability tables use the filters' segments
    bool sameMapping = true;        // ... and the filters' table numbers
    DstSegments filterSegments;
    DstSegments ptableSegments;     // lengths unused with sameSegmentation, tables with sameMapping
    std::vector<bool> halfProb;     // per channel
    std::vector<DstTable> filters;
    std::vector<DstTable> ptables;
};

struct DstEncoded {
    std::vector<uint8_t> bytes;
    size_t headerBits = 0;   // the arithmetic code starts here
};

// dsd: channels x 4704 bytes, byte-interleaved by channel, oldest bit most significant.
DstEncoded dstEncodeFrame(const DstFrameSpec& spec, const std::vector<uint8_t>& dsd);
// Only the header of a coded frame (padded to a byte): enough to craft a header the decoder
// rejects, whatever the spec's tables are.
std::vector<uint8_t> dstEncodeHeader(const DstFrameSpec& spec);
// The uncoded form: flag bit 0, a free bit, six zero bits, then the DSD bytes.
std::vector<uint8_t> dstEncodePlainFrame(const std::vector<uint8_t>& dsd);

struct DstDesign {
    int order = 32;             // filter taps, 1 to 128
    int ptableLength = 32;      // 1 to 64
    int filterMethod = 1;       // -1 plain, 0 to 2
    int ptableMethod = 2;
    bool sharedTables = false;  // one filter and table for all channels instead of one each
    bool halfProb = false;
};
// A one-segment spec whose filters are fitted to the DSD (least squares) and whose probability
// tables come from how often each prediction size was wrong.
DstFrameSpec dstDesignFrame(const std::vector<uint8_t>& dsd, int channels, const DstDesign& design);

// Bit b of channel c of byte-interleaved DSD.
inline int dsdBit(const std::vector<uint8_t>& dsd, int channels, int c, int b)
{
    return (dsd[static_cast<size_t>(b / 8) * channels + c] >> (7 - b % 8)) & 1;
}

// Frames of DSD from a second-order delta-sigma modulator fed with a few sines per channel.
std::vector<uint8_t> dsdTestSignal(int channels, int frames, unsigned seed);

} // namespace vorn::test
