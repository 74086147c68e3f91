/*
 * Tests readStoredRows and readStoredRowsFile, which read a stored playlist's JSON array into
 * HVRows, against a reference built here from parseArrayElements and makeRow. For every text, the
 * reader either takes it or returns no value. When it takes it, the rows, the skipped count, the
 * rows' JSON and their re-written pretty text must all equal the reference. The file variant
 * writes the text to a temporary file and reads it through RegularFileReader in pieces, and must
 * decide and read as the whole-text call does.
 */
#include "core/StoredRowsReader.h"

#include "core/PlaylistEntry.h"
#include "platform/foundation/Json.h"

#include "platform/foundation/AtomicFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using nlohmann::json;

namespace {

// What the general reader makes of the text: the rows, and how many elements it left out.
struct Read {
    // An empty optional means the text was not read as an array at all.
    std::optional<HVRows> rows;
    std::size_t skipped = 0;
};

Read generalRead(const std::string& text)
{
    Read r;
    // Starting with an empty list lets "[]" give a value with no rows, as opposed to no value.
    r.rows.emplace();
    const bool read = platform::json::parseArrayElements(text, [&](json row) {
        // Elements that are not objects, lack a filepath, or have a non-string filepath are
        // counted, not kept. In the "no usable entry" case, that gives six skipped elements and
        // one row.
        const auto file = row.is_object() ? row.find(PlaylistEntry::filepath) : row.end();
        if (!row.is_object() || file == row.end() || !file->is_string())
            ++r.skipped;
        else
            r.rows->push_back(makeRow(std::move(row)));
    });
    // The callback may already have added rows before parsing failed; reset discards them.
    if (!read)
        r.rows.reset();
    return r;
}

// Renders rows through each row's own writePretty, so two row lists can be compared as the text
// the program would write.
std::optional<std::string> written(const HVRows& rows)
{
    return platform::json::dumpPrettyArray(
        rows.size(), [&](platform::json::PrettyWriter& w, std::size_t i) { return rows[i]->writePretty(w); });
}

// What readStoredRowsFile makes of the text written to a file.
Read fromFile(const vorn::test::TempDir& dir, const std::string& text)
{
    // The same file name is rewritten for every call, so one TempDir serves all cases.
    const std::string path = dir.file("list.vnl");
    vorn::test::writeFile(path, text);
    platform::RegularFileReader file(path);
    Read r;
    r.rows = readStoredRowsFile(file, r.skipped);
    return r;
}

void expectSameRows(const HVRows& a, const HVRows& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i]->toJson(), b[i]->toJson()) << i;
}

} // namespace

// Whatever the text, the rows read straight from it are the rows the general reader makes, and
// they write back the same; a text it does not take is left to the general reader, which then
// decides whether it is valid.
TEST(StoredRowsReader, ReadsWhatTheGeneralReaderReadsOrLeavesItToIt)
{
    // Only a case that is taken is compared with the reference; for the others the test checks
    // just that both the text and the file readers return no value.
    struct Case {
        const char* name;
        std::string text;
        bool taken;  // read straight into rows
    };
    const std::string layout = "[\n    {\n        \"album\": \"Kind of Blue\",\n        \"artist\": \"Miles Davis\",\n"
                               "        \"disc\": \"01\",\n        \"filepath\": \"/m/So What.flac\",\n"
                               "        \"format\": \"24Bit\",\n        \"genre\": \"Jazz\",\n"
                               "        \"id\": \"0cc175b9c0f1b6a831c399e269772661\",\n        \"rate\": \"96kHz\",\n"
                               "        \"time\": 545.5,\n        \"title\": \"So What\",\n        \"track\": \"01\",\n"
                               "        \"type\": \"FLAC\"\n    },\n    {\n        \"filepath\": \"/m/b.flac\",\n"
                               "        \"time\": 0\n    }\n]";
    // Some texts that valid JSON allows are still not taken: a number past a double's range, a
    // repeated key, deep nesting under the bound, and a leading byte order mark.
    const Case cases[] = {
        {"the program's layout", layout, true},
        {"compact, spaces of every kind", " \r\n\t[{\"filepath\":\"/a\",\"time\":-3}\t,\r\n{}, {\"title\":\"t\"}]\n ", true},
        {"empty", "[]", true},
        {"escapes and UTF-8", R"([{"filepath":"/m/caf\u00e9 \ud83d\ude00 \"q\" \\ \/ \b\f\n\r\t.flac","artist":"Sigur R)"
                                  "\xc3\xb3s\",\"k\xc3\xa9y\":\"v\"}]", true},
        {"a stored name's byte escapes", "[{\"filepath\":\"/m/caf\xf4\x8f\xbf\xa9.flac\",\"title\":\"\xf4\x8f\xbf\xbf\"}]", true},
        {"numbers of every kind",
         R"([{"filepath":"/a","time":18446744073709551615,"a":-9223372036854775808,"b":-0,"c":1.5E+3,"d":0.1,)"
         R"("e":18446744073709551616,"f":-9223372036854775809,"h":-0.0,"i":2e-5}])", true},
        {"a number past a double's range", R"([{"filepath":"/a","time":1e400}])", false},
        {"values of every kind under every key",
         R"([{"filepath":"/a","artist":null,"title":7,"album":["A",{"x":[]}],"time":"3:00","zz":true,"":false,"o":{}}])", true},
        {"elements that are no usable entry", R"([1, "x", null, [1,[2]], {"title":"no path"}, {"filepath":5}, {"filepath":"/a"}])", true},
        {"a key given twice", R"([{"filepath":"/a","filepath":"/b"}])", false},
        {"a value under the nesting bound", "[{\"filepath\":\"/a\",\"x\":" + std::string(500, '[') + std::string(500, ']') + "}]", false},
        {"past the nesting bound", "[{\"filepath\":\"/a\",\"x\":" + std::string(520, '[') + std::string(520, ']') + "}]", false},
        {"a byte order mark", "\xef\xbb\xbf[{\"filepath\":\"/a\"}]", false},
        {"a trailing comma", R"([{"filepath":"/a"},])", false},
        {"a trailing comma in an entry", R"([{"filepath":"/a",}])", false},
        {"a leading zero", R"([{"filepath":"/a","time":01}])", false},
        {"a bare minus", R"([{"filepath":"/a","time":-}])", false},
        {"a point without digits", R"([{"filepath":"/a","time":1.}])", false},
        {"a control character in a text", "[{\"filepath\":\"/a\tb\"}]", false},
        {"bytes that are not UTF-8", "[{\"filepath\":\"/m/caf\xe9.flac\"}]", false},
        {"an unpaired surrogate", R"([{"filepath":"/\ud800"}])", false},
        {"an unterminated text", R"([{"filepath":"/a)", false},
        {"no closing bracket", R"([{"filepath":"/a"})", false},
        {"text after the array", R"([{"filepath":"/a"}] x)", false},
        {"no array", R"({"filepath":"/a"})", false},
        {"a key that is no text", R"([{1:"/a"}])", false},
        {"nothing", "", false},
    };
    vorn::test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t skipped = 0;
        const auto rows = readStoredRows(c.text, skipped);
        EXPECT_EQ(rows.has_value(), c.taken);
        // Reading through a file must agree with reading the text on whether the text is taken.
        EXPECT_EQ(fromFile(dir, c.text).rows.has_value(), c.taken);
        if (!rows)
            continue;
        const Read general = generalRead(c.text);
        ASSERT_TRUE(general.rows);
        EXPECT_EQ(skipped, general.skipped);
        ASSERT_EQ(rows->size(), general.rows->size());
        for (std::size_t i = 0; i < rows->size(); ++i) {
            EXPECT_EQ((*rows)[i]->toJson(), (*general.rows)[i]->toJson()) << i;
            // Equality of JSON values can treat numbers of different kinds as equal, so the dumped
            // text is compared too. The replace handler keeps the dump from failing on stored
            // bytes that are not UTF-8.
            EXPECT_EQ((*rows)[i]->toJson().dump(-1, ' ', false, json::error_handler_t::replace),
                      (*general.rows)[i]->toJson().dump(-1, ' ', false, json::error_handler_t::replace));
        }
        EXPECT_EQ(written(*rows), written(*general.rows));
    }
}

// The program's own layout reads back as it was written, byte for byte.
TEST(StoredRowsReader, TheWrittenLayoutReadsBackByteForByte)
{
    // The entries hold a control character, escaped quotes, a byte that is not UTF-8 and a
    // four-byte sequence, so the written escapes must be read back and written again identically.
    const json entries = json::array(
        {{{"filepath", "/m/a.flac"}, {"artist", "A"}, {"time", 180.5}, {"custom", {1, 2.5, "x"}}},
         {{"filepath", std::string("/m/\x01" "d \xc3\xa9\"q\".flac")}, {"time", -3}, {"id", ""}},
         {{"filepath", std::string("/m/bad \xe9 byte.flac")}, {"title", std::string("\xf4\x8f\xbf\xbf")}}});
    const auto text = platform::json::dumpPretty(entries);
    ASSERT_TRUE(text);
    std::size_t skipped = 0;
    const auto rows = readStoredRows(*text, skipped);
    ASSERT_TRUE(rows);
    EXPECT_EQ(skipped, 0u);
    EXPECT_EQ(written(*rows), text);
}

// A file is read in pieces of a few megabytes: entries and texts cut by a piece's end, an entry
// larger than a piece and elements of every kind read as the whole text does, and a file cut
// short or with something after its array is still not taken.
TEST(StoredRowsReader, AFileReadInPiecesReadsAsItsWholeText)
{
    // Builds 30000 elements. Element 15000 carries a 5 MiB notes text (5u << 20), and each i with
    // i % 1000 == 7 is an array, so 30 elements are skipped.
    std::string text = "[";
    for (int i = 0; i < 30000; ++i) {
        text += i ? ",\n    " : "\n    ";
        if (i == 15000)
            text += "{\"filepath\": \"/m/large\", \"notes\": \"" + std::string(5u << 20, 'x') + "\"}";
        else if (i % 1000 == 7)
            text += "[1, \"x\"]";
        else
            text += "{\"filepath\": \"/m/Caf\u00e9 " + std::to_string(i) + " \xc3\xa9\\\"q\\\".flac\", \"time\": " +
                    std::to_string(i) + ".5, \"custom\": {\"n\": [" + std::to_string(i) + "]}}";
    }
    text += "\n]\n";
    // 6 << 20 bytes is 6 MiB, so the text is larger than the 5 MiB entry alone.
    ASSERT_GT(text.size(), std::size_t{6} << 20);  // more than a piece besides the large entry
    std::size_t skipped = 0;
    const auto whole = readStoredRows(text, skipped);
    ASSERT_TRUE(whole);
    vorn::test::TempDir dir;
    const Read pieces = fromFile(dir, text);
    ASSERT_TRUE(pieces.rows);
    EXPECT_EQ(pieces.skipped, skipped);
    expectSameRows(*pieces.rows, *whole);

    // The first half ends inside the array with no closing bracket.
    EXPECT_FALSE(fromFile(dir, text.substr(0, text.size() / 2)).rows);
    // 3 MiB of whitespace puts the stray "x" far past the closing bracket, and the file must still
    // be refused.
    EXPECT_FALSE(fromFile(dir, text + std::string(3u << 20, ' ') + "x").rows);
}
