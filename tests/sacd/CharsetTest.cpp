/*
 * Checks charset conversion and the string helpers: invalid or truncated input is dropped, an
 * encoding that cannot be opened yields a copy, output may outgrow input, and the default set
 * follows the CHARSET variable. The hex dump cases fix the line layout, including grouping,
 * padding before the text column and truncation to a small buffer.
 */
#include "libsacd/charset.h"
#include "libsacd/string_utils.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

using namespace sacd;

TEST(Charset, InvalidBytesAreSkipped)
{
    // Invalid bytes are dropped, not replaced: 0xFF cannot start a UTF-8 sequence, so only A and B
    // remain.
    EXPECT_EQ(convert_charset("\x41\xFF\x42", "UTF-8", "ISO-8859-1"), "AB");
    EXPECT_EQ(convert_charset("Caf\xC3\xA9", "UTF-8", "ISO-8859-1"), "Caf\xE9");
    EXPECT_EQ(convert_charset("ab\xC3", "UTF-8", "ISO-8859-1"), "ab"); // incomplete at the end
}

TEST(Charset, UnknownEncodingGivesACopy)
{
    EXPECT_EQ(convert_charset("\x80\x81 raw", "NO-SUCH-SET", "UTF-8"), "\x80\x81 raw");
    EXPECT_EQ(convert_charset("x", "UTF-8", "KSC5601.1987-0"), "x");
}

TEST(Charset, OutputLongerThanInputGrows)
{
    // Each E9 byte needs two UTF-8 bytes, so 1000 bytes become 2000 and the result must grow past
    // the input size.
    const std::string latin(1000, '\xE9');
    const std::string utf8 = convert_charset(latin, "ISO-8859-1", "UTF-8");
    ASSERT_EQ(utf8.size(), 2000u);
    EXPECT_EQ(utf8.substr(0, 2), "\xC3\xA9");
}

TEST(Charset, DefaultCharacterSet)
{
    {
        vorn::test::ScopedEnv env("CHARSET", std::nullopt);
        EXPECT_EQ(default_charset(), "ISO-8859-1");
        EXPECT_EQ(to_default_charset("Caf\xC3\xA9"), "Caf\xE9");
    }
    vorn::test::ScopedEnv env("CHARSET", "UTF-16BE");
    // The expected result is built with an explicit length because UTF-16BE puts a zero byte
    // before 'A'.
    EXPECT_EQ(to_default_charset("A"), std::string("\0A", 2));
}

TEST(Charset, DiscCodesUseNamesIconvKnows)
{
    const char* names[] = {"US-ASCII", "ISO646-JP", "ISO-8859-1", "SHIFT_JISX0213",
                           "EUC-KR",   "GB2312",    "BIG5",       "ISO-8859-1"};
    // Codes 8 to 15 must name the same sets as codes 0 to 7.
    for (std::uint8_t code = 0; code < 8; ++code) {
        EXPECT_STREQ(disc_charset_name(code), names[code]);
        EXPECT_STREQ(disc_charset_name(static_cast<std::uint8_t>(code + 8)), names[code]);
    }
}

TEST(StringUtils, BoundedTextCopy)
{
    EXPECT_EQ(bounded_text_copy("Catalog         ", 0, 16), "Catalog         ");
    // A length of 512 gives nothing here, while a length of 100 from offset 1 is clamped to what
    // is left.
    EXPECT_EQ(bounded_text_copy("abc", 0, 512), "");
    EXPECT_EQ(bounded_text_copy("abcdef", 2, 3), "cde");
    EXPECT_EQ(bounded_text_copy("abc", 1, 100), "bc");
    EXPECT_EQ(bounded_text_copy("abc", 5, 2), "");
    EXPECT_EQ(bounded_text_copy(std::string("ab\0cd", 5), 0, 5), "ab");
    EXPECT_EQ(bounded_text_copy("a\xFF\xC3\xA9", 0, 4), "a\xC3\xA9");
}

TEST(StringUtils, Helpers)
{
    EXPECT_EQ(replace_all("a-b-c", "-", "--"), "a--b--c");
    // Replacement runs left to right without overlap: 'aaa' yields one b followed by the last a.
    EXPECT_EQ(replace_all("aaa", "aa", "b"), "ba");
    EXPECT_EQ(replace_all("abc", "", "x"), "abc");
    std::string blanks = "a    b  c ";
    collapse_blanks(blanks);
    EXPECT_EQ(blanks, "a b c ");
    std::string padded = " \t x y \n";
    trim_spaces(padded);
    EXPECT_EQ(padded, "x y");
    std::string utf8 = "ab\xC3\xA9";
    // Cutting at 3 would split the two-byte sequence, so all of it is dropped.
    cut_utf8(utf8, 3);
    EXPECT_EQ(utf8, "ab");
    std::string chars = "a-b_c-d";
    EXPECT_EQ(remove_chars(chars, "-_x"), 3u);
    EXPECT_EQ(chars, "abcd");
}

TEST(StringUtils, HexDumpLine)
{
    std::uint8_t bytes[40];
    for (std::size_t i = 0; i < sizeof bytes; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 0x1E);
    const std::uint8_t text[] = {'A', 'b', 0x00, 0x7F, 0x80, '~', ' ', 'z'};
    // With the text column, the hex part is padded to the full width: 16*3 = 48 columns for single
    // bytes, or 8*5 = 40 for pairs. Bytes outside 0x20..0x7E show as dots.
    struct Case {
        const std::uint8_t* data;
        std::size_t length;
        int width, group;
        bool chars;
        std::string line;
    } cases[] = {
        {bytes, 4, 16, 1, false, "1e 25 2c 33"},
        {bytes, 40, 16, 1, false, "1e 25 2c 33 3a 41 48 4f 56 5d 64 6b 72 79 80 87"},   // one line only
        {bytes, 4, 16, 2, false, "251e 332c"},                                          // host order
        {bytes, 8, 16, 4, false, "332c251e 4f48413a"},
        {bytes, 8, 16, 8, false, "4f48413a332c251e"},
        {bytes, 6, 16, 4, false, "1e 25 2c 33 3a 41"},   // 4 does not divide 6
        {text, 8, 16, 1, true, "41 62 00 7f 80 7e 20 7a" + std::string(48 - 23, ' ') + "Ab...~ z"},
        {text, 8, 16, 2, true, "6241 7f00 7e80 7a20 " + std::string(40 - 20, ' ') + "Ab...~ z"},
        {text, 2, 32, 1, true, "41 62 " + std::string(96 - 6, ' ') + "Ab"},
    };
    for (const Case& c : cases) {
        char out[256];
        const std::size_t n = hex_dump_line(c.data, c.length, c.width, c.group, out, sizeof out, c.chars);
        EXPECT_EQ(std::string(out), c.line) << c.length << "/" << c.group;
        EXPECT_EQ(n, c.line.size());
    }
    char small[6];
    // Six bytes hold five characters and the NUL; the return value counts what was written.
    EXPECT_EQ(hex_dump_line(bytes, 4, 16, 1, small, sizeof small, false), 5u);
    EXPECT_STREQ(small, "1e 25");
}

TEST(Charset, FromTheDefaultSetAndPassThrough)
{
    const vorn::test::ScopedEnv charset("CHARSET", "ISO-8859-1");
    EXPECT_EQ(from_default_charset("Caf\xE9"), "Caf\xC3\xA9");
    EXPECT_EQ(to_default_charset(from_default_charset("Caf\xE9")), "Caf\xE9");
    const char* source = "text";
    const char* destination = nullptr;
    EXPECT_EQ(charset_pass_through(source, &destination), 0);
    EXPECT_EQ(destination, source);
}
