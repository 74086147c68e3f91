// Crafted frames for every error code: each yields its code and 0x55 output, and the same state
// then decodes a valid frame correctly.
#include "DstTestFrames.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace vorn::test;
using namespace dsttest;

namespace {

constexpr int kChannels = 2;

const std::vector<uint8_t>& source()
{
    // The signal is built once, on first use, and every case and check shares it.
    static const auto signal = dsdTestSignal(kChannels, 1, 21);
    return signal;
}

DstFrameSpec baseSpec()
{
    return dstDesignFrame(source(), kChannels, DstDesign{16, 16, 1, 1, false, false});
}

std::vector<uint8_t> validFrame()
{
    // Each call encodes the base spec afresh, so a case can change its copy freely.
    return dstEncodeFrame(baseSpec(), source()).bytes;
}

// Per-channel filter segments, each row of lengths in units of 16 bytes (1024 bits).
void perChannelFilterSegments(DstFrameSpec& s, std::vector<std::vector<int>> lengths,
                              std::vector<std::vector<int>> tables)
{
    // With both flags false, each channel carries its own length row and its own table row.
    s.filterSegments.sameForAll = false;
    s.filterSegments.resolution = 16;
    s.filterSegments.lengths = std::move(lengths);
    s.filterSegments.mapSameForAll = false;
    s.filterSegments.tables = std::move(tables);
}

std::vector<uint8_t> header(const std::function<void(DstFrameSpec&)>& change)
{
    DstFrameSpec s = baseSpec();
    change(s);
    // Only the header is encoded, so each of these frames is refused while the header is being
    // read.
    return dstEncodeHeader(s);
}

struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> frame;
    int code;
};

const std::vector<Case>& cases()
{
    // Codes 1 to 15 each have at least one frame here. The lambdas build each frame only when the
    // test calls them.
    static const std::vector<Case> all = {
        {"frame ends inside its header", [] { auto f = validFrame(); f.resize(20); return f; }, 1},
        {"empty frame", [] { return std::vector<uint8_t>{}; }, 1},
        {"fourth filter length per channel",
         [] { return header([](DstFrameSpec& s) { perChannelFilterSegments(s, {{8, 8, 8, 8}, {}}, {{0, 0, 0, 0, 0}, {1}}); }); }, 2},
        {"eight probability-table lengths for all channels",
         [] {
             // Eight equal lengths at resolution 4, shared by every channel, are more
             // probability-table segments than are allowed, giving code 2.
             return header([](DstFrameSpec& s) {
                 s.sameSegmentation = false;
                 s.sameMapping = false;
                 s.ptableSegments.sameForAll = true;
                 s.ptableSegments.resolution = 4;
                 s.ptableSegments.lengths = {{1, 1, 1, 1, 1, 1, 1, 1}};
             });
         }, 2},
        {"resolution 0", [] { return header([](DstFrameSpec& s) { s.filterSegments.lengths = {{1}}; s.filterSegments.resolution = 0; }); }, 3},
        {"resolution above the maximum", [] { return header([](DstFrameSpec& s) { s.filterSegments.lengths = {{1}}; s.filterSegments.resolution = 4577; }); }, 3},
        {"segment shorter than 1024 bits", [] { return header([](DstFrameSpec& s) { s.filterSegments.lengths = {{127}}; }); }, 4},
        {"segment leaving less than 1024 bits", [] { return header([](DstFrameSpec& s) { s.filterSegments.lengths = {{4577}}; }); }, 4},
        {"five filters for two channels",
         [] { return header([](DstFrameSpec& s) { perChannelFilterSegments(s, {{8, 8}, {8, 8}}, {{0, 1, 2}, {3, 4, 0}}); }); }, 5},
        {"table number above the count",
         [] { return header([](DstFrameSpec& s) { perChannelFilterSegments(s, {{8}, {}}, {{0, 1}, {3}}); }); }, 6},
        {"same mapping for channels with different segments",
         [] {
             return header([](DstFrameSpec& s) {
                 // Channel 0 has two segments and channel 1 has one, so a mapping shared by all
                 // channels cannot fit both, giving code 7.
                 perChannelFilterSegments(s, {{8}, {}}, {{0, 1}});
                 s.filterSegments.mapSameForAll = true;
             });
         }, 7},
        {"shared mapping with other probability-table segments",
         [] {
             return header([](DstFrameSpec& s) {
                 // The probability-table segments now differ from the filter segments while the
                 // mapping stays shared, giving code 8.
                 s.sameSegmentation = false;
                 s.ptableSegments.sameForAll = true;
                 s.ptableSegments.lengths = {{100}};
             });
         }, 8},
        {"filter method 3", [] { return header([](DstFrameSpec& s) { s.filters[0].method = 3; }); }, 9},
        {"filter method 2 for order 3",
         [] { return header([](DstFrameSpec& s) { s.filters[0].values = {1, 2, 3}; s.filters[0].method = 2; }); }, 9},
        {"filter coefficient above 255",
         [] { return header([](DstFrameSpec& s) { s.filters[1].values = {10, 20, 300}; s.filters[1].method = 0; }); }, 10},
        {"filter coefficient below -256",
         [] { return header([](DstFrameSpec& s) { s.filters[0].values = {-200, -257}; s.filters[0].method = 0; }); }, 10},
        {"table method 3", [] { return header([](DstFrameSpec& s) { s.ptables[1].method = 3; }); }, 11},
        {"table method 1 for length 2",
         [] { return header([](DstFrameSpec& s) { s.ptables[0].values = {5, 6}; s.ptables[0].method = 1; }); }, 11},
        {"table entry 0",
         [] { return header([](DstFrameSpec& s) { s.ptables[0].values = {64, 0}; s.ptables[0].method = 0; }); }, 12},
        {"table entry 129",
         [] { return header([](DstFrameSpec& s) { s.ptables[0].values = {64, 129}; s.ptables[0].method = 0; }); }, 12},
        {"stuffing bits", [] { auto f = dstEncodePlainFrame(source()); f[0] = 0x20; return f; }, 13},
        {"arithmetic code starts with 1",
         [] {
             auto e = dstEncodeFrame(baseSpec(), source());
             // This sets the first bit after the header, which is the first bit of the arithmetic
             // code. For example, with headerBits 37 it sets mask 0x80 >> 5 in byte 4.
             e.bytes[e.headerBits / 8] |= static_cast<uint8_t>(0x80 >> (e.headerBits % 8));
             return e.bytes;
         }, 14},
        {"arithmetic code longer than its store",
         [] { auto f = validFrame(); f.resize(frameBytes(kChannels) + 1000, 0); return f; }, 14},
        {"arithmetic code not consumed", [] { auto f = validFrame(); f.resize(f.size() + 8, 0); return f; }, 15},
    };
    return all;
}

} // namespace

TEST(DstFrameErrors, EachCraftedFrameGivesItsCodeAndTheStateStaysUsable)
{
    // One decoder state serves every case. The valid frame decoded after each error shows that the
    // failed frame left nothing behind in it.
    FrameDecoder d(kChannels);
    const auto valid = validFrame();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // The case's frame is built only now, inside the trace of its name.
        EXPECT_EQ(d.decode(c.frame()), c.code);
        EXPECT_TRUE(allBytes(d.out, 0x55));
        ASSERT_EQ(d.decode(valid), 0);
        EXPECT_EQ(d.out, source());
    }
}

TEST(DstFrameErrors, FiveFilterSegmentsOnlyInTheSameForAllForm)
{
    const auto five = [](bool sameForAll) {
        DstFrameSpec s = baseSpec();
        s.filterSegments.sameForAll = sameForAll;
        s.filterSegments.resolution = 16;
        // Four lengths give five segments per channel, the last one taking the rest of the frame,
        // and the five table numbers alternate between filters 0 and 1.
        s.filterSegments.lengths = {{8, 8, 8, 8}, {8, 8, 8, 8}};
        s.filterSegments.mapSameForAll = true;
        s.filterSegments.tables = {{0, 1, 0, 1, 0}};
        return s;
    };
    FrameDecoder d(kChannels);
    const auto accepted = dstEncodeFrame(five(true), source());
    ASSERT_EQ(d.decode(accepted.bytes), 0);
    EXPECT_EQ(d.out, source());
    // In the shared form the single row of lengths applies to both channels, so each channel
    // counts five segments.
    EXPECT_EQ(d.state.filter_seg.count[0], 5);
    EXPECT_EQ(d.state.filter_seg.count[1], 5);
    // The same five segments written separately for each channel are refused with code 2.
    EXPECT_EQ(d.decode(dstEncodeHeader(five(false))), 2);
}
