#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/Sha1.h"
#include "tagging/mp4_tool/Tables.h"
#include "tagging/mp4_tool/Uuid.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vorn::mp4_tool;

namespace {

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
    sha1_begin(s);
    for (size_t at = 0; at < text.size(); at += 7)
        sha1_add_bytes(reinterpret_cast<const uint8_t*>(text.data()) + at, std::min<size_t>(7, text.size() - at), s);
    uint8_t d[20];
    sha1_end(s, d);
    EXPECT_EQ(hex(d, 20), sha1Hex(text));
}

TEST(Sha1, Streams)
{
    vorn::test::TempDir dir;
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
    uint8_t a[17], b[17];
    uuid_for_atom_name(reinterpret_cast<const uint8_t*>("cprtXYZ"), a);
    uuid_for_atom_name(reinterpret_cast<const uint8_t*>("cprs"), b);
    EXPECT_EQ(a[16], 0);
    EXPECT_NE(std::memcmp(a, b, 16), 0);
    uint8_t fileOrder[16];
    std::memcpy(fileOrder, a, 16);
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
    EXPECT_EQ(uuid_version_of(nullptr, &x), 4);
    EXPECT_EQ(x.clock_seq_hi_and_reserved >> 6, 2);
    EXPECT_NE(std::memcmp(&x, &y, 16), 0);
    uint8_t v[16] = {};
    v[6] = 0x5A;
    EXPECT_EQ(uuid_version_of(v, nullptr), 5);
    EXPECT_EQ(uuid_version_of(nullptr, nullptr), 0);
    uint8_t upper[16], lower[16];
    EXPECT_EQ(uuid_scan("0F5C15BF-2ADE-5A36-B2F9-7EE9D6A2CAF5", upper), 16);
    EXPECT_EQ(uuid_scan("0f5c15bf2ade5a36b2f97ee9d6a2caf5", lower), 16);
    EXPECT_EQ(std::memcmp(upper, lower, 16), 0);
    uuid_host h;
    std::memcpy(&h, upper, 16);
    char text[37];
    uuid_format(h, text);
    EXPECT_STREQ(text, "0f5c15bf-2ade-5a36-b2f9-7ee9d6a2caf5");
}

TEST(Tables, Lookups)
{
    EXPECT_STREQ(genre_name_of_number(1), "Blues");
    EXPECT_STREQ(genre_name_of_number(126), "Dance Hall");
    EXPECT_EQ(genre_name_of_number(0), nullptr);
    EXPECT_EQ(genre_name_of_number(127), nullptr);
    EXPECT_EQ(genre_number_of_name("rock"), 0);
    EXPECT_EQ(genre_number_of_name("Rock"), 18);
    EXPECT_STREQ(id3_genre_name(79), "Hard Rock");
    EXPECT_EQ(id3_genre_name(80), nullptr);
    EXPECT_EQ(id3_genre_number("Folk"), 255);
    EXPECT_STREQ(genre_name_of_number(68), "Psychadelic");
    EXPECT_EQ(stik_by_value(3), nullptr);
    ASSERT_NE(stik_by_name("TV Show"), nullptr);
    EXPECT_EQ(stik_by_name("TV Show")->value, 10);
    ASSERT_NE(storefront_by_number(143462), nullptr);
    EXPECT_EQ(storefront_by_number(143462)->name, "Japan");
    EXPECT_EQ(storefront_by_number(143463), nullptr);
    for (const char* code : {"eng", "fre", "fra", "sqi", "hye", "scc", "srp", "und", "zxx"}) EXPECT_TRUE(language_known(code)) << code;
    EXPECT_FALSE(language_known("xyz"));
    EXPECT_STREQ(rating_text_of_name("pg-13"), "mpaa|PG-13|300|");
    EXPECT_STREQ(rating_text_of_name("PG"), "mpaa|PG|200|");
    size_t count = 0;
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
    EXPECT_EQ(pack_language("eng"), 5575);
    EXPECT_EQ(pack_language("En1"), 0);
    EXPECT_EQ(pack_language("any"), 1497);
    EXPECT_EQ(unpack_language(21956), "und");
    const uint8_t big[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(read_be64(big), uint64_t(1) << 56);
    const uint8_t eAcute[2] = {0xC3, 0xA9}, euro[3] = {0xE2, 0x82, 0xAC};
    uint8_t out[8];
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
    EXPECT_EQ(utf16be_to_utf8(out, sizeof out, pair, 4), 4);
    EXPECT_EQ(utf16be_to_utf8(out, sizeof out, lone, 2), -2);
    EXPECT_EQ(utf8_char_count("h\xC3\xA9llo"), 5u);
    EXPECT_EQ(utf8_char_count("h\xC3\xA9llo", 2), 3u);
    EXPECT_EQ(mac_time_text(2082844800), "Thu Jan 01 00:00:00 1970");
    EXPECT_EQ(mac_time_text(0), "Fri Jan 01 00:00:00 1904");
}

} // namespace
