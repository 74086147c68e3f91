#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Json.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace json = platform::json;
using vorn::test::TempDir;

TEST(Json, FloatsRoundTripExactlyWithShortText)
{
    for (float f : {0.1f, 0.9f, 16.73f, -15.0f, 1e-7f, 3.4028235e38f}) {
        auto text = json::dumpCompact(json::fromFloat(f));
        auto back = json::parse(text);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->get<float>(), f) << text;
    }
    EXPECT_EQ(json::dumpCompact(json::fromFloat(0.1f)), "0.1");
}

TEST(Json, KindsAreKeptAndBadTextIsRejected)
{
    auto v = json::parse(R"({"i": 4, "f": 4.0, "b": true, "s": "x"})");
    ASSERT_TRUE(v);
    EXPECT_TRUE((*v)["i"].is_number_integer());
    EXPECT_TRUE((*v)["f"].is_number_float());
    auto again = json::parse(json::dumpPretty(*v));
    EXPECT_EQ(*again, *v);
    EXPECT_TRUE((*again)["f"].is_number_float());

    EXPECT_FALSE(json::parse("not json"));
    EXPECT_FALSE(json::parse(""));
    EXPECT_FALSE(json::parse("{\"a\":"));
}

TEST(Json, TypedReadsAcceptNumbersAndBooleansOnly)
{
    EXPECT_EQ(json::asInteger(7), 7);
    EXPECT_EQ(json::asInteger(7.9), 7);
    EXPECT_EQ(json::asInteger(true), 1);
    EXPECT_FALSE(json::asInteger("7"));
    EXPECT_FALSE(json::asInteger(nullptr));
    EXPECT_EQ(json::asBool(0), false);
    EXPECT_EQ(json::asBool(2), true);
    EXPECT_FALSE(json::asBool("YES"));
    EXPECT_EQ(json::asNumber(false), 0.0);
}

TEST(Json, InvalidUtf8IsWrittenNotThrown)
{
    nlohmann::json v = {{"title", std::string("caf\xe9")}};
    EXPECT_NO_THROW(json::dumpPretty(v));
    EXPECT_TRUE(json::parse(json::dumpCompact(v)));
}

TEST(AtomicFile, ReplacesWholeFileAndLeavesNoTemporary)
{
    TempDir dir;
    auto path = dir.file("settings.json");
    ASSERT_TRUE(platform::writeFileAtomically(path, "first version, long text"));
    ASSERT_TRUE(platform::writeFileAtomically(path, "second"));
    EXPECT_EQ(platform::readWholeFile(path), "second");
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(AtomicFile, FailureLeavesOriginalAndReportsIt)
{
    TempDir dir;
    EXPECT_FALSE(platform::writeFileAtomically(dir.file("missing/folder/file.json"), "x"));
    // The target is a folder: rename fails, the folder stays, no temporary is left.
    std::filesystem::create_directory(dir.path() / "taken");
    vorn::test::writeFile(dir.path() / "taken" / "inner", "keep");
    EXPECT_FALSE(platform::writeFileAtomically(dir.file("taken"), "x"));
    EXPECT_EQ(vorn::test::readFile(dir.path() / "taken" / "inner"), "keep");
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
    EXPECT_FALSE(platform::readWholeFile(dir.file("taken")));
    EXPECT_FALSE(platform::readWholeFile(dir.file("nothing")));
}
