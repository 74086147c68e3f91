/*
 * Unit tests for the tool's support routines: SHA-1 hashing of buffers, pieces and streams; UUID
 * creation, parsing and printing; lookup tables for genres, media kinds, storefronts, languages
 * and ratings; text conversion between UTF-8, UTF-16 and Latin-1; token and number helpers; and
 * the file readers. Each test calls the routines directly with small inputs and compares the
 * results with fixed expected values. Stdout is captured wherever a routine prints. Only the
 * stream and reader tests touch the file system, through a temporary directory.
 */
#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/Sha1.h"
#include "tagging/mp4_tool/SourceFile.h"
#include "tagging/mp4_tool/Tables.h"
#include "tagging/mp4_tool/Uuid.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vorn::mp4_tool;

namespace {

// Renders n bytes as lower-case hex, two digits each. The three-char buffer holds the two digits
// plus the NUL that snprintf writes.
std::string hex(const uint8_t* b, size_t n)
{
    std::string t;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", b[i]);
        t += two;
    }
    return t;
}

// Hashes a whole string in one call and returns the 20-byte digest as 40 hex digits.
std::string sha1Hex(const std::string& text)
{
    uint8_t d[20];
    sha1_of_buffer(reinterpret_cast<const uint8_t*>(text.data()), text.size(), d);
    return hex(d, 20);
}

TEST(Sha1, StandardVectors)
{
    EXPECT_EQ(sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
        "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(sha1Hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // Fed in odd pieces from an unaligned buffer, the digest is the same.
    std::string text(1000, 'q');
    sha1_state s;
    // The incremental form needs sha1_begin first, then any number of sha1_add_bytes calls, then
    // sha1_end to produce the digest.
    sha1_begin(s);
    // 1000 bytes in steps of 7 make 142 pieces of 7 and a last one of 6. Because 7 does not divide
    // the 64-byte SHA-1 block, pieces straddle block boundaries and start at odd addresses.
    for (size_t at = 0; at < text.size(); at += 7)
        sha1_add_bytes(reinterpret_cast<const uint8_t*>(text.data()) + at, std::min<size_t>(7, text.size() - at), s);
    uint8_t d[20];
    sha1_end(s, d);
    EXPECT_EQ(hex(d, 20), sha1Hex(text));
}

TEST(Sha1, Streams)
{
    vorn::test::TempDir dir;
    // Each size is written to the same file and hashed through an open FILE. sha1_of_stream
    // returns 0 on success, and the empty file must give the digest of empty input.
    for (size_t size : {size_t(0), size_t(4096), size_t(5000)}) {
        std::string bytes(size, 'z');
        vorn::test::writeFile(dir.file("f"), bytes);
        std::FILE* f = std::fopen(dir.file("f").c_str(), "rb");
        uint8_t d[20];
        EXPECT_EQ(sha1_of_stream(f, d), 0);
        std::fclose(f);
        EXPECT_EQ(hex(d, 20), sha1Hex(bytes)) << size;
    }
}

TEST(Uuid, NamedUuidsOfTheToolsNamespace)
{
    // uuid5(nil, "vornmp4.halvoran.tag"), then uuid5(that, "cprt"), in RFC 4122 text form.
    testing::internal::CaptureStdout();
    uuid_print_namespace_demo();
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(text, "2870b751-cecb-537c-8e26-314c58fce673\nuuid for 'cprt' in VM namespace: "
                    "93b9bc7c-40b9-5b66-aaee-bfba45e91c89\n");
    // The buffers are 17 bytes because the test expects a zero byte after the 16 UUID bytes. Two
    // different names must give different UUIDs.
    uint8_t a[17], b[17];
    uuid_for_atom_name(reinterpret_cast<const uint8_t*>("cprtXYZ"), a);
    uuid_for_atom_name(reinterpret_cast<const uint8_t*>("cprs"), b);
    EXPECT_EQ(a[16], 0);
    EXPECT_NE(std::memcmp(a, b, 16), 0);
    uint8_t fileOrder[16];
    std::memcpy(fileOrder, a, 16);
    // After the swap, byte 6 carries version 5 in its high nibble and byte 8 has the variant bits
    // 10 on top. A second swap restores the order uuid_for_atom_name returned.
    uuid_swap_byte_order(fileOrder);
    EXPECT_EQ(fileOrder[6] >> 4, 5);
    EXPECT_EQ(fileOrder[8] >> 6, 2);
    uuid_swap_byte_order(fileOrder);
    EXPECT_EQ(std::memcmp(fileOrder, a, 16), 0);
}

TEST(Uuid, RandomScanAndPrint)
{
    uuid_host x{}, y{};
    uuid_random(x);
    uuid_random(y);
    // uuid_version_of reads raw bytes or a host-order struct, whichever pointer is non-null, and
    // gives 0 when both are null.
    EXPECT_EQ(uuid_version_of(nullptr, &x), 4);
    EXPECT_EQ(x.clock_seq_hi_and_reserved >> 6, 2);
    EXPECT_NE(std::memcmp(&x, &y, 16), 0);
    uint8_t v[16] = {};
    // Only the high nibble of byte 6 sets the version, so 0x5A gives 5.
    v[6] = 0x5A;
    EXPECT_EQ(uuid_version_of(v, nullptr), 5);
    EXPECT_EQ(uuid_version_of(nullptr, nullptr), 0);
    uint8_t upper[16], lower[16];
    // uuid_scan accepts hyphenated upper-case text and bare lower-case hex alike and returns the
    // count of bytes filled. Both forms must produce the same 16 bytes.
    EXPECT_EQ(uuid_scan("0F5C15BF-2ADE-5A36-B2F9-7EE9D6A2CAF5", upper), 16);
    EXPECT_EQ(uuid_scan("0f5c15bf2ade5a36b2f97ee9d6a2caf5", lower), 16);
    EXPECT_EQ(std::memcmp(upper, lower, 16), 0);
    uuid_host h;
    std::memcpy(&h, upper, 16);
    // 36 characters of hyphenated text plus the terminating NUL. uuid_format prints in lower case.
    char text[37];
    uuid_format(h, text);
    EXPECT_STREQ(text, "0f5c15bf-2ade-5a36-b2f9-7ee9d6a2caf5");
}

TEST(Tables, Lookups)
{
    // genre_name_of_number counts from 1 up to 126, so 0 and 127 give null. Name lookup is
    // case-sensitive and returns 0 when nothing matches.
    EXPECT_STREQ(genre_name_of_number(1), "Blues");
    EXPECT_STREQ(genre_name_of_number(126), "Dance Hall");
    EXPECT_EQ(genre_name_of_number(0), nullptr);
    EXPECT_EQ(genre_name_of_number(127), nullptr);
    EXPECT_EQ(genre_number_of_name("rock"), 0);
    EXPECT_EQ(genre_number_of_name("Rock"), 18);
    // id3_genre_name ends at 79, so 80 gives null. id3_genre_number answers 255 for a name it
    // lacks.
    EXPECT_STREQ(id3_genre_name(79), "Hard Rock");
    EXPECT_EQ(id3_genre_name(80), nullptr);
    EXPECT_EQ(id3_genre_number("Folk"), 255);
    EXPECT_STREQ(genre_name_of_number(68), "Psychadelic");
    // The genre item's list spells two names of the shared ID3v1 list its own way.
    EXPECT_STREQ(genre_name_of_number(82), "Folk/Rock");
    EXPECT_STREQ(genre_name_of_number(124), "A Capella");
    EXPECT_EQ(genre_number_of_name("Folk/Rock"), 82);
    EXPECT_EQ(genre_number_of_name("Folk-Rock"), 0);
    // Media kind 3 has no row. Lookups by name return a row pointer whose value field holds the
    // stored number.
    EXPECT_EQ(stik_by_value(3), nullptr);
    ASSERT_NE(stik_by_name("TV Show"), nullptr);
    EXPECT_EQ(stik_by_name("TV Show")->value, 10);
    ASSERT_NE(storefront_by_number(143462), nullptr);
    EXPECT_EQ(storefront_by_number(143462)->name, "Japan");
    EXPECT_EQ(storefront_by_number(143463), nullptr);
    // Both three-letter forms of a language, such as fre and fra, are accepted, as are und and
    // zxx.
    for (const char* code : {"eng", "fre", "fra", "sqi", "hye", "scc", "srp", "und", "zxx"}) EXPECT_TRUE(language_known(code)) << code;
    EXPECT_FALSE(language_known("xyz"));
    // Rating names match regardless of case and give the stored rating text.
    EXPECT_STREQ(rating_text_of_name("pg-13"), "mpaa|PG-13|300|");
    EXPECT_STREQ(rating_text_of_name("PG"), "mpaa|PG|200|");
    size_t count = 0;
    // languages reports its row count through the out parameter. The rows run from aar to zxx, 186
    // of them carry a two-letter code, and arm/hye appears in two rows.
    const Language* rows = languages(count);
    EXPECT_EQ(count, 483u);
    EXPECT_EQ(rows[0].code, "aar");
    EXPECT_EQ(rows[count - 1].code, "zxx");
    int twoLetter = 0, armenian = 0;
    for (size_t i = 0; i < count; ++i) {
        twoLetter += !rows[i].twoLetter.empty();
        armenian += rows[i].code == "arm/hye";
    }
    EXPECT_EQ(twoLetter, 186);
    EXPECT_EQ(armenian, 2);
}

TEST(Helpers, LanguagesBytesTextsAndTimes)
{
    // The expected values keep five bits per lower-case letter, its code minus 0x60: eng is 5, 14,
    // 7, so 5*1024 + 14*32 + 7 = 5575. A capital or a digit gives 0. und unpacks from 21*1024 +
    // 14*32 + 4 = 21956.
    EXPECT_EQ(pack_language("eng"), 5575);
    EXPECT_EQ(pack_language("En1"), 0);
    EXPECT_EQ(pack_language("any"), 1497);
    EXPECT_EQ(unpack_language(21956), "und");
    const uint8_t big[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    // read_be64 takes the first byte as the most significant.
    EXPECT_EQ(read_be64(big), uint64_t(1) << 56);
    const uint8_t eAcute[2] = {0xC3, 0xA9}, euro[3] = {0xE2, 0x82, 0xAC};
    uint8_t out[8];
    // e acute becomes one UTF-16BE unit, 00 E9, and one Latin-1 byte. The euro sign has no Latin-1
    // form and gives -2, while a null output gives -1.
    ASSERT_EQ(utf8_to_utf16be(out, sizeof out, eAcute, 2), 2);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0xE9);
    ASSERT_EQ(utf8_to_latin1(out, sizeof out, eAcute, 2), 1);
    EXPECT_EQ(out[0], 0xE9);
    EXPECT_EQ(utf8_to_latin1(out, sizeof out, euro, 3), -2);
    EXPECT_EQ(utf8_to_latin1(nullptr, 0, euro, 3), -1);
    const uint8_t latin[1] = {0xE9};
    ASSERT_EQ(latin1_to_utf8(out, sizeof out, latin, 1), 2);
    EXPECT_EQ(std::memcmp(out, eAcute, 2), 0);
    const uint8_t pair[4] = {0xD8, 0x3D, 0xDE, 0x00}, lone[2] = {0xD8, 0x3D};
    // A surrogate pair converts to one four-byte UTF-8 character. A high surrogate with no low one
    // after it gives -2.
    EXPECT_EQ(utf16be_to_utf8(out, sizeof out, pair, 4), 4);
    EXPECT_EQ(utf16be_to_utf8(out, sizeof out, lone, 2), -2);
    // utf8_char_count counts characters, not bytes: h, e acute and three letters make 5 from 6
    // bytes.
    EXPECT_EQ(utf8_char_count("h\xC3\xA9llo"), 5u);
    EXPECT_EQ(utf8_char_count("h\xC3\xA9llo", 2), 3u);
    // Mac times count seconds from 1904. 2082844800 of them reach the Unix epoch, and 0 is the
    // 1904 start itself.
    EXPECT_EQ(mac_time_text(2082844800), "Thu Jan 01 00:00:00 1970");
    EXPECT_EQ(mac_time_text(0), "Fri Jan 01 00:00:00 1904");
}

TEST(Helpers, LittleEndianTextsRoundTripAndMalformedInputIsRefused)
{
    const std::string text = "h\xC3\xA9 \xF0\x9F\x98\x80"; // e acute and a code point above 0xFFFF
    uint8_t le[32], back[32];
    const int n = utf8_to_utf16le(le, sizeof le, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // h, e acute and the space take one unit each, and the code point above 0xFFFF takes a
    // surrogate pair. That makes five units, or 10 bytes, each written low byte first.
    ASSERT_EQ(n, 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(le), 4), std::string("h\0\xE9\0", 4));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(le) + 6, 4), std::string("\x3D\xD8\x00\xDE", 4)); // surrogates, low byte first
    ASSERT_EQ(utf16le_to_utf8(back, sizeof back, le, size_t(n)), int(text.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), text.size()), text);
    const uint8_t bad[2] = {0xC3, 0x28};
    // 0x28 is not a continuation byte, so the two-byte sequence begun by 0xC3 is refused with -2.
    EXPECT_EQ(utf8_to_utf16le(le, sizeof le, bad, 2), -2);
    const auto units = utf8_text_to_utf16_units(text);
    ASSERT_TRUE(units);
    EXPECT_EQ(*units, (std::vector<uint16_t>{'h', 0xE9, ' ', 0xD83D, 0xDE00}));
    EXPECT_FALSE(utf8_text_to_utf16_units("\xFF"));
    const uint8_t marked[] = {0xFE, 0xFF, 0, 'a', 0, 0xE9, 0, 'z'};
    // The leading FE FF marks big-endian units and is not copied into the result.
    EXPECT_EQ(utf16_text_to_utf8(marked, sizeof marked, 4), "a\xC3\xA9"); // cut to 3 bytes
    struct Kind {
        const char* text;
        int kind;
    };
    // utf8_kind gives 1 for ASCII, including the empty string, 8 for valid text with multibyte
    // characters, 0 for malformed bytes, and -1 for null.
    for (const Kind& k : {Kind{"plain", 1}, Kind{"caf\xC3\xA9", 8}, Kind{"a\x80\xC3\xA9", 0}, Kind{"", 1}})
        EXPECT_EQ(utf8_kind(k.text), k.kind) << k.text;
    EXPECT_EQ(utf8_kind(nullptr), -1);
}

TEST(Helpers, TextLengthsByEncoding)
{
    struct Case {
        std::string bytes;
        int encoding;
        size_t length;
        int terminator;
    };
    // Encodings 0 and 3 count bytes up to the first zero byte. Encodings 1 and 2 work in two-byte
    // units and end only at a whole zero unit. The length is the byte count before the terminator,
    // and the terminator result is its width, or 0 when none lies within the limit. For a\0\0b\0\0
    // under encoding 1 the units are a\0, \0b and \0\0, so the length is 4.
    const Case cases[] = {
        {std::string("abc\0def", 7), 0, 3, 1},
        {std::string("abc\0def", 7), 3, 3, 1},
        {"abc", 3, 3, 0},                          // no terminator within the limit
        {std::string("\0a\0\0", 4), 2, 2, 2},     // a zero unit
        {std::string("a\0\0b\0\0", 6), 1, 4, 2}, // zero bytes across units are no terminator
        {std::string("\0a\0", 3), 2, 2, 0},       // a half unit at the limit
        {"abc", 4, 0, 0},                          // unknown encoding
    };
    for (const Case& c : cases) {
        const auto* p = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(text_length_by_encoding(p, c.bytes.size(), c.encoding), c.length) << c.encoding << " " << c.bytes.size();
        EXPECT_EQ(terminated_by_encoding(p, c.bytes.size(), c.encoding), c.terminator) << c.encoding << " " << c.bytes.size();
    }
    const uint8_t units[] = {0, 'a', 0x01, 0x02, 0, 0, 0, 'b'};
    // The big-endian units are 0061, 0102, 0000 and 0062. utf16_units takes a unit count, and
    // utf16_length stops at the zero unit, two units in.
    EXPECT_EQ(utf16_units(units, 2), (std::vector<uint16_t>{'a', 0x0102}));
    EXPECT_EQ(utf16_length(units, sizeof units), 2u);
    EXPECT_EQ(utf16_length(units, 4), 2u); // no zero unit within the limit: all of them
}

TEST(Helpers, TokensNamesFixedPointAndTimes)
{
    std::optional<std::string_view> cursor = std::string_view("DEFAULT_PAD=1:MIN_PAD=2");
    // next_token returns the text up to the delimiter and advances the cursor. After the last
    // token the cursor is emptied, and later calls return an empty token.
    EXPECT_EQ(next_token(cursor, ":"), "DEFAULT_PAD=1");
    ASSERT_TRUE(cursor);
    EXPECT_EQ(next_token(cursor, ":"), "MIN_PAD=2");
    EXPECT_FALSE(cursor);
    EXPECT_EQ(next_token(cursor, ":"), "");
    // Only printable ASCII passes, so a tab or any byte above 0x7F fails, while the empty string
    // passes.
    EXPECT_TRUE(is_printable("Hello ~"));
    EXPECT_TRUE(is_printable(""));
    EXPECT_FALSE(is_printable("tab\there"));
    EXPECT_FALSE(is_printable("\xC3\xA9"));
    // The run stops at the hyphen, so track_2 gives 7 characters, and a leading hyphen gives 0.
    EXPECT_EQ(name_char_run("track_2-rest"), 7u);
    EXPECT_EQ(name_char_run("-x"), 0u);
    // These are 16.16 fixed point values. 1.5 * 65536 = 0x18000, -1.75 becomes the two's
    // complement of 0x1C000, and values past the range clamp to 0x7FFFFFFF.
    EXPECT_EQ(fixed_from_double(1.5), 0x00018000u);
    EXPECT_EQ(fixed_from_double(-1.75), 0xFFFE4000u);
    EXPECT_EQ(fixed_from_double(1e12), 0x7FFFFFFFu);
    EXPECT_DOUBLE_EQ(fixed_to_double(0x00018000u), 1.5);
    EXPECT_DOUBLE_EQ(fixed_to_double(0xFFFF8000u), -0.5);
    const std::string now = utc_now_text();
    // The UTC time is 20 characters in the form YYYY-MM-DDTHH:MM:SSZ.
    ASSERT_EQ(now.size(), 20u);
    EXPECT_EQ(now[4], '-');
    EXPECT_EQ(now[10], 'T');
    EXPECT_EQ(now.back(), 'Z');
}

TEST(Helpers, ReadersReportShortReads)
{
    vorn::test::TempDir dir;
    const std::string path = dir.file("f.bin");
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 1, 9, f);
        std::fclose(f);
    }
    // The nine bytes 01 to 09 let every read be checked by value. Each reader takes a big-endian
    // number at an absolute offset.
    SourceFile f(path);
    EXPECT_EQ(vm_read8(f, 0), 1);
    EXPECT_EQ(vm_read16(f, 1), 0x0203);
    EXPECT_EQ(vm_read32(f, 0), 0x01020304u);
    EXPECT_EQ(vm_read64(f, 1), 0x0203040506070809ull);
    uint8_t buffer[4] = {};
    EXPECT_EQ(vm_readX(f, 2, buffer, 2), 2u);
    EXPECT_EQ(vm_readX_noseek(f, buffer + 2, 2), 2u); // carries on after the bytes just read
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "\x03\x04\x05\x06");
    testing::internal::CaptureStdout();
    // At offset 7 only two bytes remain, so vm_read32 keeps them as the high bytes and leaves the
    // rest zero. Both short reads print a message whose errno text reads Success.
    EXPECT_EQ(vm_read32(f, 7), 0x08090000u);
    EXPECT_EQ(vm_readX(f, 8, buffer, 4), 1u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "vm_read32 read failed, expect 4, got 2: Success\nvm_readX read failed, expect 4, got 1: Success\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_file(dir.file("missing"), "rb"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "VM error trying to fopen " + dir.file("missing") + ": No such file or directory\n");
    ToolState s;
    s.fileSize = 100;
    std::vector<uint8_t> whole;
    // read_whole_file returns the 9 bytes actually read although 20 were asked for. The state's
    // fileSize grows by that count, from 100 to 109.
    EXPECT_EQ(read_whole_file(s, whole, f, 20), 9u);
    EXPECT_EQ(whole.size(), 9u);
    EXPECT_EQ(s.fileSize, 109u);
}

} // namespace
