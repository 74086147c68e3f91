#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Json.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace json = platform::json;
using vorn::test::TempDir;

TEST(Json, FloatsRoundTripExactlyWithShortText)
{
    for (float f : {0.1f, 0.9f, 16.73f, -15.0f, 1e-7f, 3.4028235e38f}) {
        auto text = json::dumpCompact(json::fromFloat(f));
        ASSERT_TRUE(text);
        auto back = json::parse(*text);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->get<float>(), f) << *text;
    }
    EXPECT_EQ(json::dumpCompact(json::fromFloat(0.1f)), "0.1");
}

TEST(Json, KindsAreKeptAndBadTextIsRejected)
{
    auto v = json::parse(R"({"i": 4, "f": 4.0, "b": true, "s": "x"})");
    ASSERT_TRUE(v);
    EXPECT_TRUE((*v)["i"].is_number_integer());
    EXPECT_TRUE((*v)["f"].is_number_float());
    auto again = json::parse(json::dumpPretty(*v).value());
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
    EXPECT_TRUE(json::parse(json::dumpCompact(v).value()));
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
        for (const std::string& written : {json::dumpPretty(v).value(), json::dumpCompact(v).value()}) {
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

// A text of `depth` nested arrays (or objects) around a text holding a byte escape, so the
// reader's and the writer's text mapping walk every level.
std::string nestedText(std::size_t depth, bool objects)
{
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += objects ? "{\"k\":" : "[";
    text += "\"caf\xf4\x8f\xbf\xa9\"";
    for (std::size_t i = 0; i < depth; ++i)
        text += objects ? "}" : "]";
    return text;
}

nlohmann::json nestedValue(std::size_t depth)
{
    nlohmann::json value = std::string("caf\xe9");
    for (std::size_t i = 0; i < depth; ++i)
        value = nlohmann::json::array({std::move(value)});
    return value;
}

// Nesting is bounded on both sides, far above a playlist's two levels: deeper texts are refused
// rather than walked until the stack runs out.
TEST(Json, NestingDeeperThanTheBoundIsRefusedWhenReadAndWritten)
{
    struct Case {
        std::size_t depth;
        bool accepted;
    };
    const Case cases[] = {
        {0, true}, {2, true}, {json::kMaxDepth - 1, true}, {json::kMaxDepth, true},
        {json::kMaxDepth + 1, false}, {30000, false}, {1000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        for (const bool objects : {false, true}) {
            const auto read = json::parse(nestedText(c.depth, objects));
            ASSERT_EQ(read.has_value(), c.accepted);
            if (read) {
                const nlohmann::json* inner = &*read;
                for (std::size_t i = 0; i < c.depth; ++i)
                    inner = objects ? &(*inner)["k"] : &(*inner)[0];
                EXPECT_EQ(*inner, "caf\xe9");  // the byte escape undone at the deepest level
            }
        }
        // Unclosed brackets, as in a file cut short: never a crash, always refused.
        EXPECT_FALSE(json::parse(std::string(c.depth + 1, '[')));
    }
    // The writer: the same depths built in memory.
    for (const Case& c : cases) {
        if (c.depth > 30000)
            continue;
        SCOPED_TRACE(c.depth);
        const nlohmann::json value = nestedValue(c.depth);
        for (const auto& text : {json::dumpPretty(value), json::dumpCompact(value)}) {
            ASSERT_EQ(text.has_value(), c.accepted);
            if (text) {
                EXPECT_EQ(json::parse(*text), value);
            }
        }
        EXPECT_EQ(json::dumpText(value, -1).empty(), !c.accepted);
        TempDir dir;
        EXPECT_EQ(json::writeFile(dir.file("nested.json"), value), c.accepted);
        EXPECT_EQ(std::filesystem::exists(dir.file("nested.json")), c.accepted);
    }
}

// A list that is all UTF-8 is written as nlohmann writes it; one text that needs an escape
// changes only that text.
TEST(Json, OnlyTextsThatNeedAnEscapeAreChanged)
{
    const nlohmann::json plain = {{{"filepath", "/m/\xce\x91\xce\xb2.flac"}, {"time", 2.5}, {"n", 1}}};
    EXPECT_EQ(json::dumpPretty(plain), plain.dump(4));
    nlohmann::json mixed = plain;
    mixed.push_back({{"filepath", std::string("/m/caf\xe9.flac")}});
    const auto text = json::dumpCompact(mixed);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, plain.dump(-1).substr(0, plain.dump(-1).size() - 1) +
                         ",{\"filepath\":\"/m/caf\xf4\x8f\xbf\xa9.flac\"}]");
}

// An array written element by element reads exactly as the array written whole: empty, plain,
// nested, with texts that need an escape, and refused past the nesting bound.
TEST(Json, ArrayWrittenByElementsIsTheWholeArraysText)
{
    const nlohmann::json cases[] = {
        nlohmann::json::array(),
        {{{"filepath", "/m/a.flac"}, {"time", 2.5}, {"n", 1}}},
        {{{"filepath", std::string("/m/caf\xe9.flac")}, {"k\xff", {1, {{"x", nullptr}}, nlohmann::json::array()}}},
         "text", 7, nlohmann::json::object(), {{"e", nlohmann::json::object()}}},
    };
    for (const nlohmann::json& value : cases) {
        const auto text =
            json::dumpPrettyArray(value.size(), [&](json::PrettyWriter& w, std::size_t i) { return w.value(value[i], 1); });
        EXPECT_EQ(text, json::dumpPretty(value)) << value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    const nlohmann::json deep = nestedValue(json::kMaxDepth);
    EXPECT_FALSE(json::dumpPrettyArray(1, [&](json::PrettyWriter& w, std::size_t) { return w.value(deep, 1); }));
    EXPECT_TRUE(json::dumpPrettyArray(1, [&](json::PrettyWriter& w, std::size_t) { return w.value(deep[0], 1); }));
}

// An array read element by element gives parse()'s elements, in order, and refuses what parse()
// refuses or what is no array, nesting bound included.
TEST(Json, ArrayReadByElementsGivesTheWholeArraysElements)
{
    std::vector<std::string> texts = {
        "[]",
        " [ 1 , \"x\" , null , true , 2.5 , -3 , 18446744073709551615 ] ",
        R"([{"filepath":"/m/a.flac","k":[1,{"b":[[],{}]}]},[[1],[2,[3]]],{},[]])",
        "[\"caf\xf4\x8f\xbf\xa9\", {\"k\xf4\x8f\xbf\xbf\": \"\\u0001\"}]",
        "[" + nestedText(json::kMaxDepth - 1, false) + "]",
        "[" + nestedText(json::kMaxDepth - 1, true) + "]",
        "[1, " + nestedText(json::kMaxDepth, true) + "]",
        "{}", "5", "\"x\"", "", "[1,", "[1] 2", "[1 2]", "[{\"a\" 1}]", "[}",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        std::vector<nlohmann::json> elements;
        const bool read = json::parseArrayElements(text, [&](nlohmann::json e) { elements.push_back(std::move(e)); });
        const auto whole = json::parse(text);
        ASSERT_EQ(read, whole && whole->is_array());
        if (read) {
            EXPECT_EQ(nlohmann::json(elements), *whole);
        }
    }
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

TEST(AtomicFile, AFifoWithoutAWriterIsRefusedAtOnce)
{
    TempDir dir;
    const std::string fifo = dir.file("list.vnl");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto read = std::async(std::launch::async, [&] { return platform::readWholeFile(fifo); });
    if (read.wait_for(std::chrono::seconds(60)) == std::future_status::timeout) {
        // Still blocked in open(): a writer lets it go, so the case fails instead of hanging.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        FAIL() << "reading a FIFO waited for a writer";
    }
    EXPECT_FALSE(read.get());
}
