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

// Texts that are not UTF-8 (file names from the file system) are written as valid JSON and read
// back as the same bytes, keys included; texts stored before read as they always did.
TEST(Json, BytesThatAreNotUtf8ReadBackAsWritten)
{
    const std::string cases[] = {
        "/m/caf\xe9.flac",  // Latin-1 name
        "/m/\xff\xfe\x80.wav",  // no text at all
        "/m/\xe2\x82.wav",  // a sequence cut short
        "/m/\xc0\xaf.wav",  // overlong form
        "/m/\xed\xa0\x80.wav",  // an encoded surrogate
        "\xf4\x8f\xbf\xbf and \xf4\x8f\xbe\x80",  // the escape characters themselves
        "\xf4\x8f\xbf\xbf\xbf",  // an escape character then a stray byte
        "caf\xc3\xa9 \xf0\x9f\x8e\xb5",  // plain UTF-8
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(::testing::PrintToString(text));
        const nlohmann::json v = nlohmann::json::array({{{"filepath", text}, {text, 1}}});
        for (const std::string& written : {json::dumpPretty(v), json::dumpCompact(v)}) {
            ASSERT_TRUE(nlohmann::json::accept(written));  // any JSON reader takes it
            const auto back = json::parse(written);
            ASSERT_TRUE(back);
            EXPECT_EQ((*back)[0]["filepath"], text);
            EXPECT_TRUE((*back)[0].contains(text));
        }
    }
    EXPECT_EQ(json::parse("[{\"filepath\": \"/m/caf\xc3\xa9.flac\"}]").value()[0]["filepath"], "/m/caf\xc3\xa9.flac");
    // For people: replaced, never thrown.
    EXPECT_EQ(json::dumpText(nlohmann::json("caf\xe9"), -1), "\"caf\xef\xbf\xbd\"");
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
