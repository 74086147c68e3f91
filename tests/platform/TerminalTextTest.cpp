#include "platform/foundation/TerminalText.h"

#include <gtest/gtest.h>

// What makes a terminal act is escaped byte by byte; text in any script, tabs and line ends stay.
TEST(TerminalText, ControlCharactersAreEscapedAndTextStays)
{
    const struct Case {
        std::string bytes, shown;
    } cases[] = {
        {"plain text\tand a tab\r\n", "plain text\tand a tab\r\n"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x08\x7f", "\\x08\\x7f"},
        {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},          // U+009B in UTF-8
        {"\xc2\x80\xc2\x9f\xc2\xa0", "\\xc2\\x80\\xc2\\x9f\xc2\xa0"},   // the C1 range, then U+00A0
        {"\x9b" "2J", "\\x9b2J"},                     // a lone byte: C1 to an 8-bit terminal
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"},
        {"\xff\xc3", "\xff\xc3"},                     // not UTF-8, but no control either
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::terminalText(c.bytes), c.shown) << c.shown;
}
