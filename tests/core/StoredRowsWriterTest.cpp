#include "core/StoredRowsWriter.h"

#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <string>

using nlohmann::json;

namespace {

// Rows of two shapes, a float and an integer time among them, so that a piece joined out of its
// place or a separator lost shows.
HVRows someRows(std::size_t count)
{
    HVRows rows;
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        json row = {{"filepath", "/m/" + std::to_string(i) + ".flac"}, {"time", i % 2 ? 0.5 * i : i}};
        if (i % 3 == 0)
            row["x"] = {{"n", i}};
        rows.push_back(makeRow(std::move(row)));
    }
    return rows;
}

// A value nested deeper than any stored text may be: its row cannot be written.
HVRow unwritableRow()
{
    json deep = json::array();
    for (std::size_t i = 0; i < platform::json::kMaxDepth + 8; ++i)
        deep = json::array({deep});
    return makeRow({{"filepath", "/m/deep.flac"}, {"deep", deep}});
}

} // namespace

// The pieces, in the order they are written, are the text dumpPretty gives for the whole array:
// one piece for a small list, many made at once (more than the threads making them) for a
// large one.
TEST(StoredRowsWriter, ThePiecesInTheirOrderAreTheWholeArraysText)
{
    for (const std::size_t count : {0u, 1u, 20000u, 20001u, 170001u}) {
        SCOPED_TRACE(count);
        const HVRows rows = someRows(count);
        std::string text;
        std::size_t pieces = 0;
        ASSERT_TRUE(writeStoredRows(rows, [&](std::string_view piece) {
            text += piece;
            ++pieces;
            return true;
        }));
        EXPECT_EQ(text, platform::json::dumpPretty(arrayOf(rows)).value());
        EXPECT_EQ(pieces > 1, count > 20000);
    }
}

// A write that fails, or a row that cannot be written, ends the whole: false, nothing written
// after it, and the threads making pieces end too.
TEST(StoredRowsWriter, AFailedWriteOrAnUnwritableRowEndsIt)
{
    HVRows rows = someRows(170001);
    std::size_t writes = 0;
    EXPECT_FALSE(writeStoredRows(rows, [&](std::string_view) { return ++writes < 3; }));
    EXPECT_EQ(writes, 3u);

    for (const std::size_t at : {0u, 90000u, 170000u}) {
        SCOPED_TRACE(at);
        HVRows broken = rows;
        broken[at] = unwritableRow();
        std::string text;
        EXPECT_FALSE(writeStoredRows(broken, [&](std::string_view piece) {
            text += piece;
            return true;
        }));
        // What was written is whole rows before the broken one.
        EXPECT_LE(text.size(), platform::json::dumpPretty(arrayOf(HVRows(rows.begin(), rows.begin() + at))).value().size());
    }
    HVRows small = someRows(3);
    small[1] = unwritableRow();
    EXPECT_FALSE(writeStoredRows(small, [](std::string_view) { return true; }));
}
