#include "Converter/encoder/ToolCall.h"

#include <gtest/gtest.h>

#include <cstring>

using converter::ToolArgv;

TEST(ToolArgv, CopiesEachArgumentIntoItsOwnBuffer)
{
    std::vector<std::string> args(24, "-y");
    args[0] = "halvoran";
    args[5] = std::string(2000, 'p');
    ToolArgv argv(args);
    ASSERT_TRUE(argv.valid());
    EXPECT_EQ(argv.argc(), 24);
    EXPECT_EQ(argv.bufferSize(), 6144u);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(std::string(argv.argv()[i]), args[static_cast<size_t>(i)]);
    EXPECT_EQ(argv.argv()[24], nullptr);
    EXPECT_NE(static_cast<void*>(argv.argv()[0]), static_cast<void*>(argv.argv()[1]));
}

TEST(ToolArgv, RefusesVectorsThatDoNotFit)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"empty", {}},
        {"101 arguments", std::vector<std::string>(101, "x")},
        {"argument longer than argc x 256", {"halvoran", std::string(512, 'a')}},
    };
    for (const auto& c : cases) {
        ToolArgv argv(c.args);
        EXPECT_FALSE(argv.valid()) << c.what;
        EXPECT_EQ(argv.argv()[0], nullptr) << c.what;
    }
    EXPECT_TRUE(ToolArgv(std::vector<std::string>(100, "x")).valid());
    EXPECT_TRUE(ToolArgv({"halvoran", std::string(511, 'a')}).valid());
}
