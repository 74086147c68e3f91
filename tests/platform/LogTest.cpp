#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::string line;
    std::string written;
};

TEST(Log, HookReceivesPlainLinesUntilRemoved)
{
    std::vector<std::string> lines;
    platform::setLogHook([&](const std::string& l) { lines.push_back(l); });
    platform::log("codec ready time out error.");
    platform::log("encode_res=-2");
    platform::setLogHook({});
    platform::log("to stderr");
    EXPECT_EQ(lines, (std::vector<std::string>{"codec ready time out error.", "encode_res=-2"}));
}

// What reaches stderr: a title with an escape sequence or a name with a line end stays one
// plain line; a very long one is cut at a character boundary.
TEST(Log, ControlCharactersAreEscapedAndLongLinesCut)
{
    const std::string longName = std::string(platform::kMaxLogLineBytes - 1, 'a') + "\xC3\xA9" + "tail";
    const std::vector<Case> cases = {
        {"plain", "t[1]=/m/Caf\xC3\xA9.flac", "t[1]=/m/Caf\xC3\xA9.flac"},
        {"escape sequence", "title=\x1b]0;owned\x07\x1b[2J", "title=\\x1b]0;owned\\x07\\x1b[2J"},
        {"line ends and tab", "a\nfake line\r\tb", "a\\x0afake line\\x0d\\x09b"},
        {"DEL and UTF-8 C1 control", "x\x7f\xC2\x9B" "2Jy", "x\\x7f\\xc2\\x9b2Jy"},
        {"too long", longName, std::string(platform::kMaxLogLineBytes - 1, 'a') + "... (6 more bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::logLineText(c.line), c.written);
        testing::internal::CaptureStderr();
        platform::log(c.line);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.written + "\n");
    }
}

} // namespace
