/*
 * Tests the single-frame parts of the DST decoder one by one. FrameDecoder holds a dst_frame_state
 * for a channel count; its decode returns the error code and leaves the frame's output in out.
 * Frames come from the encoder helpers in DstTestFrames.h, and Rice codes come from DstBitWriter,
 * so each test checks that what was written is read back exactly. Further tests cover the error
 * texts, the lookup tables, the bit reader's bounds, header rebuilding and state initialisation.
 */
#include "DstTestFrames.h"

#include "libdstdec/dst_frame_header.h"
#include "libdstdec/dst_tables.h"
#include "tests/support/DstBitWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vorn::test;
using namespace dsttest;

TEST(DstPlainFrame, CopiesTheBytesAfterTheFirst)
{
    const auto signal = dsdTestSignal(2, 1, 3);
    struct Case {
        const char* name;
        uint8_t first;
        size_t keep;   // DSD bytes kept after the first byte
    } cases[] = {
        {"whole frame", 0x00, signal.size()},
        {"free bit set", 0x40, signal.size()},
        {"short frame", 0x00, 1000},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> frame{c.first};
        // The first byte selects a plain frame, and the signal bytes follow directly after it.
        frame.insert(frame.end(), signal.begin(), signal.begin() + static_cast<long>(c.keep));
        FrameDecoder d(2);
        ASSERT_EQ(d.decode(frame), 0) << c.name;
        std::vector<uint8_t> expected(signal.begin(), signal.begin() + static_cast<long>(c.keep));
        // The short case has only 1000 DSD bytes, so the output still has the full frame size with
        // the rest zero. The 0x40 case shows that this bit of the first byte does not stop the
        // copy.
        expected.resize(signal.size(), 0);
        EXPECT_EQ(d.out, expected) << c.name;
    }
}

TEST(DstPlainFrame, NonZeroStuffingIsError13)
{
    FrameDecoder d(2);
    // A first byte of 0x01 sets a stuffing bit, so the frame fails with 13. The output is all 0x55
    // instead of a copy of the 0x12 bytes.
    std::vector<uint8_t> frame(frameBytes(2) + 1, 0x12);
    frame[0] = 0x01;
    EXPECT_EQ(d.decode(frame), 13);
    EXPECT_TRUE(allBytes(d.out, 0x55));
}

TEST(DstErrorText, NamesEveryCode)
{
    // Codes 1 to 15 each have a text and 0 has an empty one. Anything else, such as 16 or -1,
    // gives "Unknown".
    const std::pair<int, std::string> cases[] = {
        {0, ""},
        {1, "A negative number of bits allocated"},
        {2, "Too many segments for this channel"},
        {3, "Invalid segment resolution"},
        {4, "Invalid segment length"},
        {5, "Too many tables for this frame"},
        {6, "Invalid table number for segment"},
        {7, "Mapping can't be the same for all channels"},
        {8, "Not same number of segments for filters and Ptables"},
        {9, "Invalid coefficient coding method"},
        {10, "Filter coefficient out of range"},
        {11, "Invalid Ptable coding method"},
        {12, "Ptable entry out of range"},
        {13, "Illegal stuffing pattern"},
        {14, "Illegal arithmetic code"},
        {15, "Arithmetic decoding error"},
        {16, "Unknown"},
        {-1, "Unknown"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(dst_error_text(code), text) << code;
}

TEST(DstTables, StartProbabilityIsOnePlusTheReversedLowBits)
{
    EXPECT_EQ(dst_start_probability[0], 1);
    // Index 1 is 0000001 in seven bits; reversed that is 1000000, or 64, and plus one gives 65.
    // Likewise 2 gives 33, 64 gives 2 and 127 gives 128.
    EXPECT_EQ(dst_start_probability[1], 65);
    EXPECT_EQ(dst_start_probability[2], 33);
    EXPECT_EQ(dst_start_probability[3], 97);
    EXPECT_EQ(dst_start_probability[64], 2);
    EXPECT_EQ(dst_start_probability[127], 128);
}

TEST(DstTables, FloorDivisionRoundsNegativeSumsDown)
{
    // Truncating division would give 0 for -1 and -1 for -9; floor division gives -1 and -2.
    const std::pair<int, int> cases[] = {{0, 0}, {7, 0}, {8, 1}, {-1, -1}, {-8, -1}, {-9, -2}, {-5, -1}, {-16, -2}};
    for (const auto& [v, q] : cases)
        EXPECT_EQ(dst_floor_div8(v), q) << v;
}

TEST(DstRice, ReadsWhatTheWriterWrote)
{
    const int values[] = {0, 1, -1, 2, -2, 7, -8, 100, -100, 255, -300, 1000};
    // For each k from 0 to 7, all values are written, then read back in the same order.
    for (int k = 0; k < 8; ++k) {
        DstBitWriter w;
        for (int v : values)
            w.putRice(v, k);
        const auto bytes = w.bytes();
        dst_bit_reader r;
        r.load(bytes.data(), bytes.size());
        for (int v : values) {
            int got = 12345;
            ASSERT_TRUE(dst_read_rice(r, k, got)) << "k " << k;
            EXPECT_EQ(got, v) << "k " << k;
        }
        // The reader ends exactly where the writer did, so no value consumed extra bits.
        EXPECT_EQ(r.position(), w.bitCount());
        int more = 0;
        // Only when the code ends on a byte boundary is there nothing left to read; otherwise
        // padding bits remain in the last byte.
        if (w.bitCount() % 8 == 0) {
            EXPECT_FALSE(dst_read_rice(r, k, more)) << "reading past the end fails";
        }
    }
}

TEST(DstBitReader, SignedReadsAndTheEnd)
{
    const uint8_t bytes[] = {0xFF, 0x80, 0x01};
    dst_bit_reader r;
    r.load(bytes, sizeof bytes);
    int32_t v = 0;
    // From FF 80 01, the first nine bits are all ones, giving -1. The next nine, bits 9 to 17, are
    // all zero.
    ASSERT_TRUE(r.read_signed(9, v));
    EXPECT_EQ(v, -1);
    ASSERT_TRUE(r.read_signed(9, v));
    EXPECT_EQ(v, 0);
    uint32_t u = 0;
    // A zero-width read succeeds with 0 and a negative width is refused.
    ASSERT_TRUE(r.read(0, u));
    EXPECT_EQ(u, 0u);
    EXPECT_FALSE(r.read(-1, u));
    // Bits 18 to 23 are 000001, giving 1 and reaching the end, so the next one-bit read fails.
    ASSERT_TRUE(r.read(6, u));
    EXPECT_EQ(u, 1u);
    EXPECT_FALSE(r.read(1, u));
    EXPECT_EQ(dst_bit_length(0), 0);
    EXPECT_EQ(dst_bit_length(1), 1);
    // 4576 lies between 4096 and 8191, so it needs 13 bits.
    EXPECT_EQ(dst_bit_length(4576), 13);
}

// Reads of every width hand out the same bits in order; each refuses a width its result cannot
// hold and a read past the end, and leaves the position where it was.
TEST(DstBitReader, ReadsOfEveryWidthResetAndClear)
{
    const uint8_t bytes[] = {0xA5, 0x0F, 0xF0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0x80};
    dst_bit_reader r;
    r.load(bytes, sizeof bytes);
    uint8_t u8 = 0;
    ASSERT_TRUE(r.read(4, u8));
    EXPECT_EQ(u8, 0xA);
    // Nine bits do not fit in a uint8_t, so the read is refused and the position stays at 4.
    EXPECT_FALSE(r.read(9, u8));
    EXPECT_EQ(r.position(), 4u);
    int16_t s16 = 0;
    ASSERT_TRUE(r.read_signed(8, s16));   // 0x50: positive
    EXPECT_EQ(s16, 0x50);
    ASSERT_TRUE(r.read_signed(12, s16));   // 0xFF0 of 12 bits: -16
    EXPECT_EQ(s16, -16);
    EXPECT_FALSE(r.read_signed(17, s16));
    EXPECT_FALSE(r.read_signed(0, s16));
    uint64_t u64 = 0;
    // After 20 bits the reader is at bit 24, so these 64 bits are bytes 3 to 10 whole, ending at
    // bit 88, the end.
    ASSERT_TRUE(r.read(64, u64));
    EXPECT_EQ(u64, 0x123456789ABCDE80u);
    EXPECT_FALSE(r.read(65, u64));
    EXPECT_FALSE(r.read(1, u64));
    // After the two refused reads u64 holds 0, not the value read before.
    EXPECT_EQ(u64, 0u);

    // n x m bytes from a bit that is not on a byte's start, and not past the end.
    r.reset();
    EXPECT_EQ(r.position(), 0u);
    ASSERT_TRUE(r.read(4, u8));
    uint8_t out[4] = {};
    // Four bytes taken from bit 4 of A5 0F F0 12 34 give 50 FF 01 23, moving the position from 4
    // to 36.
    ASSERT_TRUE(r.read_bytes(2, 2, out));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0x50, 0xFF, 0x01, 0x23}));
    // 64 more bits from bit 36 would pass bit 88. A count of 2 times SIZE_MAX bytes is refused
    // too, and neither refusal moves the position.
    EXPECT_FALSE(r.read_bytes(4, 2, out));
    EXPECT_FALSE(r.read_bytes(2, SIZE_MAX, out));
    EXPECT_EQ(r.position(), 36u);

    // Clear refuses while the frame is held, then forgets size and position.
    EXPECT_EQ(r.clear(), -1);
    EXPECT_EQ(r.size, sizeof bytes);
    r.data.clear();
    EXPECT_EQ(r.clear(), 0);
    EXPECT_EQ(r.size, 0u);
    EXPECT_EQ(r.position(), 0u);
    EXPECT_FALSE(r.read(1, u8));
}

// Coded coefficients and entries are rebuilt with floor division of the predicted sum, also
// where the sum is negative and not a multiple of 8.
TEST(DstFrameHeader, PredictedCoefficientsAndEntriesComeBackExactly)
{
    const auto signal = dsdTestSignal(2, 1, 5);
    // The negative coefficients push predicted sums below zero, which is where the floor division
    // of dst_floor_div8 matters.
    const std::vector<int> coefs = {-3, 5, -1, 77, -128, 255, -256, 1, 0, -13, 40, -90};
    const std::vector<int> entries = {3, 128, 1, 64, 65, 2, 100, 7, 33, 127};
    // Methods 0, 1 and 2 each code the same values; the state must record the method and return
    // every value exactly.
    for (int method = 0; method < 3; ++method) {
        DstFrameSpec spec = dstDesignFrame(signal, 2, DstDesign{16, 16, 1, 1, true, false});
        prependSegment(spec, DstTable{coefs, method, -1}, DstTable{entries, method, -1});
        const auto encoded = dstEncodeFrame(spec, signal);
        FrameDecoder d(2);
        ASSERT_EQ(d.decode(encoded.bytes), 0) << "method " << method;
        EXPECT_EQ(d.out, signal);
        EXPECT_EQ(d.state.filter_coding[0].method, method);
        EXPECT_EQ(d.state.ptable_coding[0].method, method);
        for (size_t i = 0; i < coefs.size(); ++i)
            EXPECT_EQ(d.state.coef[0][i], coefs[i]) << "method " << method << " tap " << i;
        for (size_t i = 0; i < entries.size(); ++i)
            EXPECT_EQ(d.state.ptable[0][i], entries[i]) << "method " << method << " entry " << i;
    }
}

TEST(DstFrameDecoder, SameFrameTwiceAndOutOfOrderGiveTheSameOutput)
{
    const auto signal = dsdTestSignal(2, 2, 9);
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 2; ++i) {
        const auto source = frameOf(signal, 2, i);
        frames.push_back(dstEncodeFrame(dstDesignFrame(source, 2, DstDesign{}), source).bytes);
    }
    FrameDecoder d(2);
    std::vector<std::vector<uint8_t>> outputs;
    // Frames are decoded as 1, 0, 0, 1 with their own numbers, so matching outputs show that
    // nothing from the previous frame's state affects the next.
    for (int i : {1, 0, 0, 1}) {
        ASSERT_EQ(d.decode(frames[i], i), 0);
        outputs.push_back(d.out);
    }
    EXPECT_EQ(outputs[0], frameOf(signal, 2, 1));
    EXPECT_EQ(outputs[1], frameOf(signal, 2, 0));
    EXPECT_EQ(outputs[1], outputs[2]);
    EXPECT_EQ(outputs[0], outputs[3]);
}

TEST(DstFrameDecoder, LengthOneTableNeedsNoBitsAndMeansHalf)
{
    const auto signal = dsdTestSignal(2, 1, 2);
    DstFrameSpec spec = dstDesignFrame(signal, 2, DstDesign{8, 16, -1, -1, true, false});
    prependSegment(spec, spec.filters[0], DstTable{{128}, -1, -1});
    FrameDecoder d(2);
    ASSERT_EQ(d.decode(dstEncodeFrame(spec, signal).bytes), 0);
    EXPECT_EQ(d.out, signal);
    EXPECT_EQ(d.state.ptable_length[0], 1);
    EXPECT_EQ(d.state.ptable[0][0], 128);
}

TEST(DstFrameDecoder, RejectsBadStateArguments)
{
    dst_frame_state state;
    // Zero or seven channels, or 128 as the second argument, are refused. Six channels with 64
    // succeeds and must then be freed.
    EXPECT_NE(dst_frame_state_init(&state, 0, 64), 0);
    EXPECT_NE(dst_frame_state_init(&state, 7, 64), 0);
    EXPECT_NE(dst_frame_state_init(&state, 2, 128), 0);
    EXPECT_EQ(dst_frame_state_init(&state, 6, 64), 0);
    dst_frame_state_free(&state);
}
