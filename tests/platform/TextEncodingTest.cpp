#include "platform/foundation/TextEncoding.h"

#include <gtest/gtest.h>

namespace text = platform::text;

TEST(TextEncoding, Utf8Validity)
{
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain ascii", true},
        {"caf\xc3\xa9", true},
        {"\xed\x95\x9c\xea\xb8\x80", true},          // Korean, 3-byte forms
        {"\xf0\x9f\x8e\xb5", true},                  // U+1F3B5
        {"caf\xe9", false},                          // Latin-1 byte
        {"\xc0\xaf", false},                         // overlong "/"
        {"\xed\xa0\x80", false},                     // surrogate
        {"\xf4\x90\x80\x80", false},                 // above U+10FFFF
        {"\xe2\x82", false},                         // truncated
    };
    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ(text::isValidUtf8(bytes), valid) << bytes;
}

TEST(TextEncoding, Latin1TestAndEncode)
{
    EXPECT_TRUE(text::isLatin1Encodable("Bj\xc3\xb6rk"));
    EXPECT_EQ(text::toLatin1("Bj\xc3\xb6rk"), "Bj\xf6rk");
    EXPECT_FALSE(text::isLatin1Encodable("\xed\x95\x9c"));
    EXPECT_FALSE(text::toLatin1("caf\xe9")); // not UTF-8 to begin with
    EXPECT_EQ(text::fromLatin1("Bj\xf6rk"), "Bj\xc3\xb6rk");
}

TEST(TextEncoding, Convert)
{
    EXPECT_EQ(text::convert("\xbe\xc8\xb3\xe7", "EUC-KR", "UTF-8"), "\xec\x95\x88\xeb\x85\x95"); // "안녕"
    EXPECT_EQ(text::convert("abc", "EUC-KR", "UTF-8"), "abc");
    EXPECT_FALSE(text::convert("\xbe", "EUC-KR", "UTF-8")); // cut in the middle of a character
    EXPECT_FALSE(text::convert("x", "NO-SUCH-CHARSET", "UTF-8"));
}

// Every byte against the system's own code page table; the bytes it leaves unassigned read as
// the control characters of the same value.
TEST(TextEncoding, Windows1252Decode)
{
    int unassigned = 0;
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string byte(1, static_cast<char>(b));
        const std::string decoded = text::fromWindows1252(byte);
        if (const auto expected = text::convert(byte, "WINDOWS-1252", "UTF-8")) {
            EXPECT_EQ(decoded, *expected);
        } else {
            ++unassigned;
            EXPECT_EQ(decoded, text::fromLatin1(byte));
        }
    }
    EXPECT_EQ(unassigned, 5);
    EXPECT_EQ(text::fromWindows1252("Caf\xe9 \x93" "Hi\x94 \x80" "5"), "Caf\xc3\xa9 \xe2\x80\x9cHi\xe2\x80\x9d \xe2\x82\xac" "5");
}
