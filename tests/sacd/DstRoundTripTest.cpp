// decode(encode(x)) == x through the test encoder, whose prediction is a plain dot product.
#include "DstTestFrames.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace vorn::test;
using namespace dsttest;

namespace {

// Encodes the spec and decodes it with a fresh decoder state. The decoder must report 0 first; an
// ASSERT failure returns from this helper before the byte comparison runs.
void expectRoundTrip(const DstFrameSpec& spec, const std::vector<uint8_t>& dsd, const std::string& name)
{
    const auto encoded = dstEncodeFrame(spec, dsd);
    FrameDecoder d(spec.channels);
    // The streamed message runs only when the assertion fails; it then decodes the frame a second
    // time to turn the failing code into text for the report.
    ASSERT_EQ(d.decode(encoded.bytes), 0) << name << ": " << dst_error_text(d.decode(encoded.bytes));
    EXPECT_EQ(d.out, dsd) << name;
}

// Two filters and three tables per channel over several segments of different lengths.
DstFrameSpec segmentedSpec(const std::vector<uint8_t>& dsd, int channels)
{
    // The base design supplies filter 0 and table 0. A second design of another order lends its
    // filter and table as index 1, and a flat table of twenty equal values becomes table index 2.
    DstFrameSpec s = dstDesignFrame(dsd, channels, DstDesign{24, 24, 2, 1, true, false});
    const DstFrameSpec other = dstDesignFrame(dsd, channels, DstDesign{48, 40, -1, -1, true, false});
    s.filters.push_back(other.filters[0]);
    s.ptables.push_back(other.ptables[0]);
    DstTable flat{std::vector<int>(20, 100), 0, -1};
    s.ptables.push_back(flat);

    // Every sharing flag is switched off, so the frame carries its own segmentation and mapping
    // for each channel.
    s.filterSegments.sameForAll = false;
    s.filterSegments.resolution = 32;
    s.filterSegments.mapSameForAll = false;
    s.sameSegmentation = false;
    s.sameMapping = false;
    s.ptableSegments.sameForAll = false;
    s.ptableSegments.resolution = 32;
    s.ptableSegments.mapSameForAll = false;
    // Each channel lists one table index more than it has segment lengths, and the last index
    // takes the rest of the frame. Odd channels get three filter segments and four table segments;
    // even channels get two of each. Odd channels map the flat table 2 at both ends.
    for (int ch = 0; ch < channels; ++ch) {
        s.filterSegments.lengths.push_back(ch % 2 ? std::vector<int>{40, 30} : std::vector<int>{60});
        s.filterSegments.tables.push_back(ch % 2 ? std::vector<int>{1, 0, 1} : std::vector<int>{0, 1});
        s.ptableSegments.lengths.push_back(ch % 2 ? std::vector<int>{3, 50, 9} : std::vector<int>{70});
        s.ptableSegments.tables.push_back(ch % 2 ? std::vector<int>{2, 1, 0, 2} : std::vector<int>{0, 1});
    }
    s.halfProb.assign(channels, true);
    return s;
}

// Bits that follow a filter's own prediction except for a few flips, so any filter compresses.
std::vector<uint8_t> modelSignal(int channels, const std::vector<int>& coefs, unsigned seed)
{
    // Each bit is predicted from the signs of the bits before it, weighted by coefs, with the sum
    // cut to int16. About one bit in sixteen is flipped against the prediction. Before bit 0 the
    // history alternates: for b = 0, tap 0 sees -1 and tap 1 sees +1.
    std::mt19937 random(seed);
    std::vector<uint8_t> dsd(static_cast<size_t>(channels) * kDstBytesPerChannel, 0);
    for (int ch = 0; ch < channels; ++ch) {
        std::vector<int> signs;
        for (int b = 0; b < kDstBitsPerChannel; ++b) {
            int sum = 0;
            for (size_t t = 0; t < coefs.size(); ++t) {
                const int older = b - 1 - static_cast<int>(t);
                sum += coefs[t] * (older >= 0 ? signs[older] : (((static_cast<int>(t) - b) & 1) ? 1 : -1));
            }
            const bool predicted = static_cast<int16_t>(sum) >= 0;
            const bool bit = (random() % 16 == 0) ? !predicted : predicted;
            signs.push_back(bit ? 1 : -1);
            // Bits are stored most significant first and interleaved by channel: bit 10 of channel
            // 1 in a two-channel frame sets 0x20 in byte 3.
            if (bit)
                dsd[static_cast<size_t>(b / 8) * channels + ch] |= static_cast<uint8_t>(0x80 >> (b % 8));
        }
    }
    return dsd;
}

} // namespace

TEST(DstRoundTrip, DesignsForTwoAndSixChannels)
{
    const DstDesign designs[] = {
        {32, 32, 1, 2, false, false},
        {1, 2, -1, -1, true, false},
        {128, 64, 2, 0, false, true},
        {10, 3, 0, -1, false, true},
        {7, 33, -1, 2, true, true},
    };
    // The channel count doubles as the seed, so the two- and six-channel signals differ.
    for (int channels : {2, 6}) {
        const auto dsd = dsdTestSignal(channels, 1, static_cast<unsigned>(channels));
        for (const DstDesign& design : designs) {
            const std::string name = std::to_string(channels) + " channels, order " + std::to_string(design.order);
            const auto spec = dstDesignFrame(dsd, channels, design);
            expectRoundTrip(spec, dsd, name);
            // Only designs of order 32 or more must also compress, to under half the raw frame
            // size.
            if (design.order >= 32) {
                EXPECT_LT(dstEncodeFrame(spec, dsd).bytes.size(), dsd.size() / 2) << name;
            }
        }
    }
}

TEST(DstRoundTrip, SegmentsWithSeveralFiltersAndTables)
{
    for (int channels : {2, 6}) {
        const auto dsd = dsdTestSignal(channels, 1, 40 + static_cast<unsigned>(channels));
        expectRoundTrip(segmentedSpec(dsd, channels), dsd, std::to_string(channels) + " channels");
    }
}

TEST(DstRoundTrip, HalfProbabilityCoversTheFirstFilterOrderBits)
{
    const auto dsd = dsdTestSignal(2, 1, 77);
    // The design sets half probability, and afterwards the decoder's state must record 10 such
    // bits for each channel, the design's first value.
    const DstFrameSpec spec = dstDesignFrame(dsd, 2, DstDesign{10, 16, -1, -1, false, true});
    FrameDecoder d(2);
    ASSERT_EQ(d.decode(dstEncodeFrame(spec, dsd).bytes), 0);
    EXPECT_EQ(d.out, dsd);
    EXPECT_EQ(d.state.half_prob_bits[0], 10);
    EXPECT_EQ(d.state.half_prob_bits[1], 10);
}

// The decoder sums 16 lookup tables of 8 taps; the encoder a plain dot product kept to 16 bits.
// Extreme coefficients of order 128 also reach the 16-bit wrap (128 x -256 = -32768).
TEST(DstRoundTrip, LookupTablePredictionEqualsThePlainSum)
{
    std::mt19937 random(5);
    // All -256 sums to -32768, the lowest int16, and all 255 sums to 32640. The third filter draws
    // 128 values from -256 to 255.
    std::vector<std::vector<int>> filters = {std::vector<int>(128, -256), std::vector<int>(128, 255), {}};
    for (int t = 0; t < 128; ++t)
        filters[2].push_back(static_cast<int>(random() % 512) - 256);
    for (const auto& coefs : filters) {
        // The signal follows each filter's own prediction, so the hand-set filter still encodes.
        // The design's filter is overwritten with these coefficients and its probability table
        // with 64 values of 16.
        const auto dsd = modelSignal(2, coefs, 9);
        DstFrameSpec spec = dstDesignFrame(dsd, 2, DstDesign{128, 64, 2, 2, true, false});
        spec.filters[0].values = coefs;
        spec.filters[0].method = -1;
        spec.ptables[0].values.assign(64, 16);
        expectRoundTrip(spec, dsd, "first tap " + std::to_string(coefs[0]));
    }
}

TEST(DstRoundTrip, PlainFrameOfSixChannels)
{
    // A plain frame of six channels must also decode to its source.
    const auto dsd = dsdTestSignal(6, 1, 8);
    FrameDecoder d(6);
    ASSERT_EQ(d.decode(dstEncodePlainFrame(dsd)), 0);
    EXPECT_EQ(d.out, dsd);
}
