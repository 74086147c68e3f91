#include "core/PlaylistRow.h"

#include <gtest/gtest.h>

#include <optional>

using nlohmann::json;

namespace {

std::optional<std::string> textOf(const PlaylistRow& row, const char* key)
{
    const std::string* text = row.text(key);
    return text ? std::optional(*text) : std::nullopt;
}

} // namespace

// A value is found as the kind it has: a text only where a text stands, a number only where a
// number does, whichever key holds it.
TEST(PlaylistRow, LooksUpEachValueAsTheKindItHas)
{
    const PlaylistRow row(json{{"", "nameless"}, {"album", {"A", "B"}}, {"artist", nullptr}, {"fileSize", 12},
                               {"filepath", "/m/b.flac"}, {"id", ""}, {"time", "3:00"}, {"title", 7},
                               {"comment", "kept"}, {"rate", 44.1}});
    struct Case {
        const char* key;
        std::optional<std::string> text;
        std::optional<double> number;
    };
    const Case cases[] = {
        {"filepath", "/m/b.flac", std::nullopt},
        {"id", "", std::nullopt},  // an empty text is there
        {"", "nameless", std::nullopt},
        {"comment", "kept", std::nullopt},
        {"time", "3:00", std::nullopt},
        {"title", std::nullopt, 7.0},
        {"rate", std::nullopt, 44.1},
        {"fileSize", std::nullopt, 12.0},
        {"album", std::nullopt, std::nullopt},
        {"artist", std::nullopt, std::nullopt},
        {"genre", std::nullopt, std::nullopt},
        {"nothing", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(textOf(row, c.key), c.text);
        EXPECT_EQ(row.number(c.key), c.number);
    }
    EXPECT_EQ(row.textOr("genre", "-"), "-");
    EXPECT_EQ(row.textOr("filepath", "-"), "/m/b.flac");
    EXPECT_EQ(PlaylistRow(json{{"time", 545.5}}).number("time"), 545.5);
}

// Whatever a row was made from comes back equal and dumped alike, numbers keeping their kind.
TEST(PlaylistRow, GivesBackTheValueItWasMadeFrom)
{
    const json values[] = {
        json::object(),
        {{"filepath", "/m/a.flac"}, {"time", 0}},
        {{"filepath", "/m/a.flac"}, {"time", 0.0}},
        {{"filepath", "/m/a.flac"}, {"time", 18446744073709551615u}},
        {{"filepath", "/m/a.flac"}, {"track", 3}, {"custom", {{"nested", {1, 2}}}}, {"title", "T"}},
        json::array({1, "x"}),
        "a text",
        5,
        nullptr,
    };
    for (const json& value : values) {
        SCOPED_TRACE(value.dump());
        const PlaylistRow row(value);
        EXPECT_EQ(row.isObject(), value.is_object());
        EXPECT_EQ(row.toJson(), value);
        EXPECT_EQ(row.toJson().dump(), value.dump());
        if (!value.is_object()) {
            EXPECT_EQ(row.text("filepath"), nullptr);
        }
    }
    EXPECT_EQ(PlaylistRow().toJson(), json::object());
}

// A row writes itself into a stored list exactly as its entry is written: keys in order, known
// and other keys mixed, texts that need an escape of any kind, numbers of each kind, nested
// values, rows that are no object, and the nesting bound.
TEST(PlaylistRow, WritesItselfAsItsEntryIsWritten)
{
    const json deep = [] {
        json v = json::array();
        for (std::size_t i = 1; i < platform::json::kMaxDepth; ++i)
            v = json::array({v});
        return v;
    }();
    const json values[] = {
        json::object(),
        {{"filepath", "/m/a.flac"}, {"time", 0}, {"title", "T"}},
        {{"album", "Kind of Blue"}, {"artist", "Miles Davis"}, {"disc", "01"}, {"filepath", "/m/so what.flac"},
         {"format", "24Bit"}, {"genre", "Jazz"}, {"id", "0cc175b9c0f1b6a831c399e269772661"}, {"rate", "96kHz"},
         {"time", 545.5}, {"title", "So What"}, {"track", "01"}, {"type", "FLAC"}},
        {{"", "nameless"}, {"album", {"A", {{"x", nullptr}}}}, {"artist", nullptr}, {"b", true}, {"time", -3},
         {"timf", 180.0}, {"title", 7}, {"zz", json::object()}, {"e", json::array()}},
        {{"filepath", std::string("/m/caf\xe9 \xc3\xa9 \xf4\x8f\xbf\xbf.flac")}, {"k\xff", "v\x01\x7f\"\\/\t"},
         {"title", "line\nbreak\r\b\f"}, {"time", 18446744073709551615u}},
        {{"filepath", "/m/a.flac"}, {"time", 1e300}, {"rate", 0.1}, {"track", 3}},
        json::array({1, "x", json::object()}),
        "a text",
        5,
        nullptr,
    };
    for (const json& value : values) {
        SCOPED_TRACE(value.dump(-1, ' ', false, json::error_handler_t::replace));
        const PlaylistRow row(value);
        const auto written = platform::json::dumpPrettyArray(
            2, [&](platform::json::PrettyWriter& w, std::size_t) { return row.writePretty(w); });
        EXPECT_EQ(written, platform::json::dumpPretty(json::array({value, value})));
    }
    const PlaylistRow tooDeep(json{{"filepath", "/m/a.flac"}, {"x", deep}});
    EXPECT_FALSE(platform::json::dumpPrettyArray(
        1, [&](platform::json::PrettyWriter& w, std::size_t) { return tooDeep.writePretty(w); }));
}
