/*
 * Tests a table-driven message codec and the sector request and response messages built on it.
 * Each message struct is described by an msg_field array that ends with an empty entry; each entry
 * gives a field number, kind flags, the member's offset, the signed distance to its has-flag or
 * count, a size, an array limit and a default or sub-message table. msg_encode and msg_decode walk
 * such a table against a struct pointer, through msg_ostream and msg_istream objects made over
 * caller buffers. The tests compare encodings byte for byte and round-trip every value kind. They
 * also drive callback fields, check defaults and malformed input, and fuzz mutated messages with
 * guard bytes around the output.
 */
#include "libsacd/net_message.h"
#include "libsacd/net_sector_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

using namespace sacd;

namespace {

// Casts each int to a byte, so byte tables can be written as plain integer lists.
std::vector<std::uint8_t> bytesOf(std::initializer_list<int> values)
{
    std::vector<std::uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// Copies every byte of the string, embedded zeros included, which is why wire strings here are
// built with explicit lengths.
std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> encodeRequest(const sector_request& request)
{
    // Sixteen bytes is the request buffer size that the largest-request check relies on.
    std::vector<std::uint8_t> buffer(16);
    msg_ostream out = msg_ostream_from_buffer(buffer);
    EXPECT_TRUE(net_encode_request(out, request));
    // Trims to what was written, so whole encodings compare with ==.
    buffer.resize(out.bytes_written);
    return buffer;
}

// A message using every value type and kind the codec offers.
struct Inner {
    std::uint8_t small = 0;
    bool hasWide = false;
    std::int64_t wide = 0;
};
// Field 2's fourth value is the distance from wide back to hasWide, computed from offsets so it
// matches the struct layout.
const msg_field innerFields[] = {
    {1, MSG_REQUIRED | MSG_VARINT, offsetof(Inner, small), 0, 1, 0, nullptr},
    {2, MSG_OPTIONAL | MSG_SVARINT, offsetof(Inner, wide),
     static_cast<std::int16_t>(offsetof(Inner, hasWide)) - static_cast<std::int16_t>(offsetof(Inner, wide)), 8, 0, nullptr},
    {},
};

struct Sample {
    std::int32_t delta = 0;
    std::uint32_t fixed = 0;
    double real = 0;
    std::array<char, 8> name{};
    bool hasLevel = false;
    std::uint16_t level = 0;
    // Number of valid entries in values, found through field 6's offset difference.
    std::uint32_t valueCount = 0;
    std::array<std::uint32_t, 4> values{};
    Inner inner;
    bool hasBlob = false;
    // Points at caller storage; decodeSample aims it at its blob array before each decode.
    msg_bytes blob;
};
// Decoding copies this into level when field 5 is absent, as the defaults test checks.
const std::uint16_t defaultLevel = 7;
// The sizes bound what decoding may write: name has 8 bytes including its terminating zero, values
// holds at most 4 elements, and blob at most 6 bytes.
const msg_field sampleFields[] = {
    {1, MSG_REQUIRED | MSG_SVARINT, offsetof(Sample, delta), 0, 4, 0, nullptr},
    {2, MSG_REQUIRED | MSG_FIXED32, offsetof(Sample, fixed), 0, 4, 0, nullptr},
    {3, MSG_REQUIRED | MSG_FIXED64, offsetof(Sample, real), 0, 8, 0, nullptr},
    {4, MSG_REQUIRED | MSG_STRING, offsetof(Sample, name), 0, 8, 0, nullptr},
    {5, MSG_OPTIONAL | MSG_VARINT, offsetof(Sample, level),
     static_cast<std::int16_t>(offsetof(Sample, hasLevel)) - static_cast<std::int16_t>(offsetof(Sample, level)), 2, 0,
     &defaultLevel},
    {6, MSG_REPEATED | MSG_VARINT, offsetof(Sample, values),
     static_cast<std::int16_t>(offsetof(Sample, valueCount)) - static_cast<std::int16_t>(offsetof(Sample, values)), 4, 4,
     nullptr},
    {7, MSG_REQUIRED | MSG_SUBMESSAGE, offsetof(Sample, inner), 0, sizeof(Inner), 0, innerFields},
    {8, MSG_OPTIONAL | MSG_BYTES, offsetof(Sample, blob),
     static_cast<std::int16_t>(offsetof(Sample, hasBlob)) - static_cast<std::int16_t>(offsetof(Sample, blob)), 6, 0,
     nullptr},
    {},
};

bool decodeSample(const std::vector<std::uint8_t>& bytes, Sample& sample, std::array<std::uint8_t, 8>& blob)
{
    // Size zero with room for 8 bytes in the caller's array; the field table still caps the blob
    // at 6.
    sample.blob = {0, static_cast<std::uint32_t>(blob.size()), blob.data()};
    msg_istream in = msg_istream_from_buffer(bytes);
    return msg_decode(in, sampleFields, &sample);
}

// Fields 1, 2, 3, 4 and 7 are required; this is the smallest valid Sample.
std::string requiredFields()
{
    // The explicit length of 22 keeps the embedded zero bytes that a plain literal would cut
    // short.
    return std::string("\x08\x00\x15\x00\x00\x00\x00\x19\x00\x00\x00\x00\x00\x00\x00\x00\x22\x00\x3A\x02\x08\x00", 22);
}

} // namespace

TEST(NetMessage, RequestsEncodeAsOnTheWire)
{
    // Each request is encoded and compared whole, so any change to field order or encoding shows.
    EXPECT_EQ(encodeRequest({SECTOR_KIND_OPEN, 0, 0}), bytesOf({0x08, 0x01, 0x10, 0x00, 0x18, 0x00, 0x00}));
    EXPECT_EQ(encodeRequest({SECTOR_KIND_READ, 510, 2}), bytesOf({0x08, 0x03, 0x10, 0xFE, 0x03, 0x18, 0x02, 0x00}));
    EXPECT_EQ(encodeRequest({SECTOR_KIND_SIZE, 0, 0}), bytesOf({0x08, 0x04, 0x10, 0x00, 0x18, 0x00, 0x00}));
    // The largest read request still fits the 16-byte request buffer.
    EXPECT_EQ(encodeRequest({SECTOR_KIND_READ, UINT32_MAX, NET_MAX_REQUEST_SECTORS}).size(), 12u);
}

TEST(NetMessage, ReadResponseFillsTheCallersBuffer)
{
    // A seven-byte head, then 4096 payload bytes, then a closing zero byte.
    std::string wire = std::string("\x08\x03\x10\x02\x1A\x80\x20", 7);
    // i * 7 cut to a byte gives a varied pattern, so a shifted or partial copy would not match.
    for (int i = 0; i < 4096; ++i)
        wire.push_back(static_cast<char>(i * 7));
    // The defaults test shows that decoding stops at a zero byte.
    wire.push_back('\0');
    const std::vector<std::uint8_t> bytes = bytesOf(wire);

    std::vector<std::uint8_t> buffer(4096);
    sector_response response;
    // The payload is decoded straight into buffer, which has room for exactly 4096 bytes.
    response.data = {0, 4096, buffer.data()};
    msg_istream in = msg_istream_from_buffer(bytes);
    ASSERT_TRUE(msg_decode(in, sector_response_fields, &response));
    EXPECT_EQ(response.kind, 3u);
    EXPECT_EQ(response.result, 2);
    EXPECT_TRUE(response.has_data);
    EXPECT_EQ(response.data.size, 4096u);
    // The payload starts right after the seven-byte head.
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes.begin() + 7));

    // The same data into a buffer of one sector is refused, and nothing is written past it.
    std::vector<std::uint8_t> small(2048 + 16, 0xEE);
    // Room for one 2048-byte sector against a 4096-byte payload; byte 2048 is the first guard
    // byte.
    response.data = {0, 2048, small.data()};
    msg_istream again = msg_istream_from_buffer(bytes);
    EXPECT_FALSE(msg_decode(again, sector_response_fields, &response));
    EXPECT_EQ(small[2048], 0xEE);
}

TEST(NetMessage, EveryValueTypeRoundTrips)
{
    std::array<std::uint8_t, 6> blobIn{1, 2, 3, 4, 5, 6};
    Sample sample;
    sample.delta = INT32_MIN;
    sample.fixed = 0x01020304;
    sample.real = 2.5;
    // Six bytes copies the terminating zero as well.
    std::memcpy(sample.name.data(), "seven", 6);
    sample.hasLevel = true;
    sample.level = 300;
    sample.valueCount = 3;
    sample.values = {0, 127, 128, 0};
    // small 200, hasWide true, wide -1, so a negative signed varint goes through the sub-message.
    sample.inner = {200, true, -1};
    sample.hasBlob = true;
    sample.blob = {6, 6, blobIn.data()};

    // 128 bytes is ample; the real length comes from bytes_written.
    std::vector<std::uint8_t> buffer(128);
    msg_ostream out = msg_ostream_from_buffer(buffer);
    ASSERT_TRUE(msg_encode(out, sampleFields, &sample));
    buffer.resize(out.bytes_written);
    // zigzag of INT32_MIN; fixed32 little-endian; packed repeated varints; sub-message length 5.
    const std::vector<std::uint8_t> head = bytesOf({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x15, 0x04, 0x03, 0x02, 0x01});
    EXPECT_TRUE(std::equal(head.begin(), head.end(), buffer.begin()));
    // Searched anywhere in the output rather than at a fixed position.
    const std::vector<std::uint8_t> packed = bytesOf({0x32, 0x04, 0x00, 0x7F, 0x80, 0x01, 0x3A, 0x05, 0x08, 0xC8, 0x01, 0x10, 0x01});
    EXPECT_NE(std::search(buffer.begin(), buffer.end(), packed.begin(), packed.end()), buffer.end());

    Sample back;
    std::array<std::uint8_t, 8> blobOut{};
    ASSERT_TRUE(decodeSample(buffer, back, blobOut));
    EXPECT_EQ(back.delta, INT32_MIN);
    EXPECT_EQ(back.fixed, 0x01020304u);
    EXPECT_EQ(back.real, 2.5);
    EXPECT_STREQ(back.name.data(), "seven");
    EXPECT_TRUE(back.hasLevel);
    EXPECT_EQ(back.level, 300);
    ASSERT_EQ(back.valueCount, 3u);
    // 128 is the smallest value that needs two varint bytes.
    EXPECT_EQ(back.values[2], 128u);
    EXPECT_EQ(back.inner.small, 200);
    EXPECT_EQ(back.inner.wide, -1);
    EXPECT_TRUE(back.hasBlob);
    EXPECT_EQ(back.blob.size, 6u);
    EXPECT_TRUE(std::equal(blobIn.begin(), blobIn.end(), blobOut.begin()));

    // A buffer one byte short fails instead of overflowing.
    std::vector<std::uint8_t> shortBuffer(buffer.size() - 1);
    msg_ostream tight = msg_ostream_from_buffer(shortBuffer);
    EXPECT_FALSE(msg_encode(tight, sampleFields, &sample));
}

namespace {

// A message whose names and counts travel through callback fields.
struct Listing {
    std::uint32_t id = 0;
    msg_callback names;
    msg_callback total;
};
// For callback fields the codec calls the stored functions instead of reading or writing the
// member.
const msg_field listingFields[] = {
    {1, MSG_REQUIRED | MSG_VARINT, offsetof(Listing, id), 0, 4, 0, nullptr},
    {2, MSG_CALLBACK | MSG_STRING, offsetof(Listing, names), 0, sizeof(msg_callback), 0, nullptr},
    {3, MSG_CALLBACK | MSG_VARINT, offsetof(Listing, total), 0, sizeof(msg_callback), 0, nullptr},
    {},
};

struct Collected {
    std::vector<std::string> names;
    std::uint64_t total = 0;
    // Makes decodeName fail before reading, to show that a callback's failure fails the whole
    // decode.
    bool fail = false;
};

// Writes each name as its own tag, length and bytes, so an empty name still yields an entry;
// returns false at the first failed write.
bool encodeNames(msg_ostream& stream, const msg_field& field, void* arg)
{
    for (const std::string& name : static_cast<const Collected*>(arg)->names)
        if (!msg_encode_tag_for(stream, field) || !msg_encode_varint(stream, name.size()) ||
            !msg_write(stream, reinterpret_cast<const std::uint8_t*>(name.data()), name.size()))
            return false;
    return true;
}

// Sizes the name to bytes_left, so the stream it gets holds exactly one entry; for the empty entry
// it reads nothing and still records an empty string.
bool decodeName(msg_istream& stream, const msg_field&, void* arg)
{
    auto* c = static_cast<Collected*>(arg);
    std::string name(stream.bytes_left, '\0');
    if (c->fail || !msg_read(stream, reinterpret_cast<std::uint8_t*>(name.data()), name.size()))
        return false;
    c->names.push_back(name);
    return true;
}

bool encodeTotal(msg_ostream& stream, const msg_field& field, void* arg)
{
    return msg_encode_tag_for(stream, field) && msg_encode_varint(stream, static_cast<Collected*>(arg)->total);
}

// Fails unless the varint uses up the whole stream given for the field.
bool decodeTotal(msg_istream& stream, const msg_field&, void* arg)
{
    return msg_decode_varint(stream, static_cast<Collected*>(arg)->total) && stream.bytes_left == 0;
}

} // namespace

TEST(NetMessage, CallbackFieldsWriteAndReadThroughTheirFunctions)
{
    // The empty middle name checks a zero-length entry, and 300 checks a multi-byte varint.
    Collected sent{{"alpha", "", "gamma"}, 300};
    Listing out;
    out.id = 7;
    // Only the encode slots are set for writing.
    out.names = {encodeNames, nullptr, &sent};
    out.total = {encodeTotal, nullptr, &sent};
    std::vector<std::uint8_t> buffer(64);
    msg_ostream stream = msg_ostream_from_buffer(buffer);
    ASSERT_TRUE(msg_encode(stream, listingFields, &out));
    buffer.resize(stream.bytes_written);
    EXPECT_EQ(buffer, bytesOf({0x08, 0x07, 0x12, 0x05, 'a', 'l', 'p', 'h', 'a', 0x12, 0x00, 0x12, 0x05, 'g', 'a',
                               'm', 'm', 'a', 0x18, 0xAC, 0x02}));

    struct Case {
        const char* what;
        bool withDecoders;
        bool fail;
        bool decoded;
        std::vector<std::string> names;
        std::uint64_t total;
    } cases[] = {
        {"read through the callbacks", true, false, true, {"alpha", "", "gamma"}, 300},
        {"no decode functions: skipped", false, false, true, {}, 0},
        {"a callback that fails fails the message", true, true, false, {}, 0},
    };
    for (const Case& c : cases) {
        Collected got;
        got.fail = c.fail;
        Listing in;
        // Without this branch no decode functions are set, and the case expects both fields to be
        // skipped.
        if (c.withDecoders) {
            in.names = {nullptr, decodeName, &got};
            in.total = {nullptr, decodeTotal, &got};
        }
        msg_istream from = msg_istream_from_buffer(buffer);
        // In the failing case decodeName fails on the first name, which the encoding puts before
        // the total, so nothing is collected.
        EXPECT_EQ(msg_decode(from, listingFields, &in), c.decoded) << c.what;
        EXPECT_EQ(got.names, c.names) << c.what;
        EXPECT_EQ(got.total, c.total) << c.what;
        // id is only checked when the decode succeeded.
        if (c.decoded) {
            EXPECT_EQ(in.id, 7u) << c.what;
        }
    }
}

TEST(NetMessage, DecodingSetsDefaultsAndAcceptsOnePerElementRepeats)
{
    Sample sample;
    // Preset so the test shows that decoding clears hasLevel when field 5 is absent.
    sample.hasLevel = true;
    sample.valueCount = 2;
    std::array<std::uint8_t, 8> blob{};
    // Two unpacked elements of field 6, then the terminator with bytes after it.
    const std::string wire = requiredFields() + std::string("\x30\x05\x30\x06\x00\x99", 6);
    ASSERT_TRUE(decodeSample(bytesOf(wire), sample, blob));
    EXPECT_FALSE(sample.hasLevel);
    // The absent field takes defaultLevel, 7.
    EXPECT_EQ(sample.level, defaultLevel);
    ASSERT_EQ(sample.valueCount, 2u);
    EXPECT_EQ(sample.values[0], 5u);
    EXPECT_EQ(sample.values[1], 6u);
    // The sub-message's optional field is absent as well, so its flag is cleared.
    EXPECT_FALSE(sample.inner.hasWide);
}

// Most cases add one thing to the smallest valid message, so the named defect alone decides the
// outcome.
TEST(NetMessage, MalformedInputFails)
{
    const struct {
        const char* what;
        std::string wire;
        bool ok;
    } cases[] = {
        {"required fields only", requiredFields(), true},
        {"unknown varint, fixed64, length and fixed32 fields are skipped",
         requiredFields() + std::string("\x48\x96\x01\x51" "12345678" "\x5A\x02xy\x65" "abcd", 21), true},
        {"a required field missing", requiredFields().substr(2), false},
        {"a required field missing inside the sub-message", requiredFields().substr(0, 18) + std::string("\x3A\x00", 2), false},
        {"truncated varint", requiredFields() + "\x28\x80", false},
        {"varint longer than 10 bytes", requiredFields() + "\x28" + std::string(10, '\x80') + '\x01', false},
        {"length beyond the message", requiredFields() + "\x5A\x05xy", false},
        {"string that fills its whole field", requiredFields() + std::string("\x22\x08", 2) + "12345678", false},
        {"string that fits", requiredFields() + std::string("\x22\x07", 2) + "1234567", true},
        {"bytes beyond the field's maximum", requiredFields() + std::string("\x42\x07", 2) + "1234567", false},
        {"repeated field over its maximum", requiredFields() + std::string("\x32\x05\x01\x02\x03\x04\x05", 7), false},
        {"varint field sent as length-delimited", requiredFields() + std::string("\x2A\x01\x01", 3), false},
        {"varint field sent as fixed32", requiredFields() + std::string("\x2D\x05\x00\x00\x00", 5), false},
        {"string field sent as varint", requiredFields() + std::string("\x20\x01", 2), false},
        {"fixed32 field sent as fixed64", requiredFields() + std::string("\x11", 1) + "12345678", false},
        {"unknown field of a group wire type", requiredFields() + std::string("\x4B\x01", 2), false},
        {"field number 0 with a wire type", requiredFields() + std::string("\x02\x00", 2), false},
    };
    for (const auto& c : cases) {
        Sample sample;
        std::array<std::uint8_t, 8> blob{};
        // A string allows at most 7 characters because name's 8 bytes must keep a zero; bytes stop
        // at 6 and repeats at 4, as set in sampleFields.
        EXPECT_EQ(decodeSample(bytesOf(c.wire), sample, blob), c.ok) << c.what;
    }
}

// Decoding a mutated message may fail, but a success must leave values within their field limits,
// and no decode may write outside the buffers it was given.
TEST(NetMessage, MutatedMessagesStayInBounds)
{
    std::array<std::uint8_t, 6> blobIn{9, 8, 7, 6, 5, 4};
    Sample sample;
    std::memcpy(sample.name.data(), "name", 5);
    // valueCount 4 fills values to its limit, so mutations start from the largest legal repeat.
    sample.valueCount = 4;
    sample.inner = {1, true, 1234567};
    sample.hasBlob = true;
    sample.blob = {6, 6, blobIn.data()};
    std::vector<std::uint8_t> valid(128);
    msg_ostream out = msg_ostream_from_buffer(valid);
    ASSERT_TRUE(msg_encode(out, sampleFields, &sample));
    valid.resize(out.bytes_written);
    // A read response carrying one 2048-byte sector, with a closing zero.
    std::string response = std::string("\x08\x03\x10\x01\x1A\x80\x10", 7) + std::string(2048, 'd') + '\0';

    // A fixed seed gives every run the same mutations, so a failure repeats.
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // Takes the bytes by value, so valid stays unchanged between rounds.
    auto mutate = [&](std::vector<std::uint8_t> bytes) {
        // One to four edits per copy; the empty check keeps the modulo below from dividing by
        // zero.
        for (std::uint32_t n = next() % 4 + 1; n > 0 && !bytes.empty(); --n) {
            const std::size_t at = next() % bytes.size();
            switch (next() % 3) {
            case 0: bytes[at] = static_cast<std::uint8_t>(next() >> 24); break;
            // Erasing and inserting shift every later byte, which misaligns tags and lengths.
            case 1: bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at)); break;
            default: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(next() >> 24));
            }
        }
        return bytes;
    };
    for (int i = 0; i < 20000; ++i) {
        Sample back;
        std::array<std::uint8_t, 8> blob{};
        // On success the limits must hold: blob at most 6 bytes, at most 4 values, and name still
        // terminated inside its 8 bytes.
        if (decodeSample(mutate(valid), back, blob)) {
            EXPECT_LE(back.blob.size, 6u);
            EXPECT_LE(back.valueCount, 4u);
            EXPECT_LT(std::strlen(back.name.data()), back.name.size());
        }
        // The data buffer sits between guard bytes that must stay untouched.
        std::vector<std::uint8_t> guarded(2048 + 64, 0xEE);
        sector_response r;
        // 2112 bytes hold the data at offset 32 with room for 2048, which leaves 32 guard bytes on
        // each side.
        r.data = {0, 2048, guarded.data() + 32};
        const std::vector<std::uint8_t> wire = mutate(bytesOf(response));
        msg_istream in = msg_istream_from_buffer(wire);
        if (msg_decode(in, sector_response_fields, &r)) {
            EXPECT_LE(r.data.size, 2048u);
        }
        // Guards are checked whether or not decoding succeeded, because a failed decode may
        // already have written.
        EXPECT_TRUE(std::all_of(guarded.begin(), guarded.begin() + 32, [](std::uint8_t b) { return b == 0xEE; }));
        EXPECT_TRUE(std::all_of(guarded.end() - 32, guarded.end(), [](std::uint8_t b) { return b == 0xEE; }));
    }
}
