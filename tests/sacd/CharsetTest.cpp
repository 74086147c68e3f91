#include "libsacd/charset.h"
#include "libsacd/string_utils.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

using namespace sacd;

TEST(Charset, InvalidBytesAreSkipped)
{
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
    EXPECT_EQ(to_default_charset("A"), std::string("\0A", 2));
}

TEST(Charset, DiscCodesUseNamesIconvKnows)
{
    const char* names[] = {"US-ASCII", "ISO646-JP", "ISO-8859-1", "SHIFT_JISX0213",
                           "EUC-KR",   "GB2312",    "BIG5",       "ISO-8859-1"};
    for (std::uint8_t code = 0; code < 8; ++code) {
        EXPECT_STREQ(disc_charset_name(code), names[code]);
        EXPECT_STREQ(disc_charset_name(static_cast<std::uint8_t>(code + 8)), names[code]);
    }
}

TEST(StringUtils, BoundedTextCopy)
{
    EXPECT_EQ(bounded_text_copy("Catalog         ", 0, 16), "Catalog         ");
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
    EXPECT_EQ(replace_all("aaa", "aa", "b"), "ba");
    EXPECT_EQ(replace_all("abc", "", "x"), "abc");
    std::string blanks = "a    b  c ";
    collapse_blanks(blanks);
    EXPECT_EQ(blanks, "a b c ");
    std::string padded = " \t x y \n";
    trim_spaces(padded);
    EXPECT_EQ(padded, "x y");
    std::string utf8 = "ab\xC3\xA9";
    cut_utf8(utf8, 3);
    EXPECT_EQ(utf8, "ab");
}
