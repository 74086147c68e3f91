#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
