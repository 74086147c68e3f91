/*
 * Checks how HVLibraryImport turns music-library items into playlist JSON rows. entryFromItem
 * decodes the item's file URL into `filepath` and takes the upper-cased extension as `type`. It
 * turns the track number into text and milliseconds into seconds, and fills `id` with an MD5 hash
 * taken over the expected number and path. Items with no location, a non-audio extension, or a URL
 * that does not decode to UTF-8 give no row. entriesFromItems sorts by artist, asks its cancel
 * callback before each item, reports progress, and returns the rows made so far.
 */
#include "core/HVLibraryImport.h"

#include "core/PlaylistEntry.h"

#include "tests/core/CoreTestHome.h"

using nlohmann::json;
using platform::library::MusicLibraryItem;

namespace {

// Every item gets the title "T", so rows differ only in the fields the tests pass.
MusicLibraryItem item(std::string artist, std::optional<std::string> location, std::int64_t ms = 1000,
                      std::uint64_t track = 0)
{
    MusicLibraryItem i;
    i.artist = std::move(artist);
    i.location = std::move(location);
    i.totalTime = ms;
    i.trackNumber = track;
    i.title = "T";
    return i;
}

} // namespace

class LibraryImport : public CoreTestHome {};

TEST_F(LibraryImport, EntriesAreFilledFromTheItem)
{
    FreshGlobalData g;
    // 3599900 ms becomes 3599.9 s, "%20" decodes to a space, and track 7 becomes "7".
    MusicLibraryItem a = item("Art", "file:///Music/My%20Song.m4a", 3599900, 7);
    a.album = "Alb";
    a.genre = "Jazz";
    const auto e = HVLibraryImport::entryFromItem(a, 4, g);
    ASSERT_TRUE(e);
    EXPECT_EQ((*e)["filepath"], "/Music/My Song.m4a");
    EXPECT_EQ((*e)["type"], "M4A");
    EXPECT_EQ((*e)["track"], "7");
    EXPECT_EQ((*e)["id"], HVGlobalData::MD5("4+/Music/My Song.m4a"));
    EXPECT_EQ((*e)["artist"], "Art");
    EXPECT_EQ((*e)["album"], "Alb");
    EXPECT_EQ((*e)["genre"], "Jazz");
    EXPECT_FLOAT_EQ((*e)["time"].get<float>(), 3599.9f);
    EXPECT_TRUE(logged("itune=/Music/My Song.m4a"));

    struct Case {
        MusicLibraryItem item;
        bool made;
        std::optional<double> time;
        std::string track;
    };
    MusicLibraryItem bare;
    bare.location = "file://localhost/Music/%C3%BC.mp3";
    // Exactly 3600000 ms gives no `time` key, while 3599999 ms still gives 3599.999. Track 0 gives
    // an empty track. A PDF, a missing location, an invalid UTF-8 escape and a bad "%zz" escape
    // all give no row.
    const Case cases[] = {
        {item("x", "file:///m/a.mp3", 3600000), true, std::nullopt, ""},
        {item("x", "file:///m/a.mp3", 3599999, 0), true, 3599.999, ""},
        {item("x", "file:///m/booklet.pdf"), false, std::nullopt, ""},
        {item("x", std::nullopt), false, std::nullopt, ""},
        {item("x", "file:///m/%E2%28.mp3"), false, std::nullopt, ""},  // not UTF-8
        {item("x", "file:///m/%zz.mp3"), false, std::nullopt, ""},
        {bare, true, 0.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.location.value_or("(none)"));
        const auto made = HVLibraryImport::entryFromItem(c.item, 1, g);
        ASSERT_EQ(made.has_value(), c.made);
        if (!made)
            continue;
        EXPECT_EQ(made->contains("time"), c.time.has_value());
        if (c.time) {
            EXPECT_NEAR((*made)["time"].get<double>(), *c.time, 1e-3);
        }
        EXPECT_EQ((*made)["track"], c.track);
        EXPECT_EQ((*made)["artist"], c.item.artist.value_or(""));
    }
    // The "localhost" host is dropped, and "%C3%BC" decodes to its two raw bytes.
    EXPECT_EQ((*HVLibraryImport::entryFromItem(bare, 1, g))["filepath"], "/Music/\xC3\xBC.mp3");
}

TEST_F(LibraryImport, ItemsAreOrderedByArtistAndCancelKeepsWhatWasMade)
{
    FreshGlobalData g;
    std::vector<MusicLibraryItem> items;
    // There are 1000 audio items with the artists "A" and "b" alternating, plus one .txt item that
    // is counted but never becomes a row.
    for (int i = 0; i < 1000; ++i)
        items.push_back(item(i % 2 ? "b" : "A", "file:///m/" + std::to_string(i) + ".flac"));
    items.push_back(item("a", "file:///m/skipped.txt"));
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    std::size_t asked = 0;
    // The cancel callback returns true on its 101st call, so only the first 100 sorted items
    // become rows.
    const json made = HVLibraryImport::entriesFromItems(
        items, 3, g, [&] { return ++asked > 100; },
        [&](std::size_t max, std::size_t cur) { progress.emplace_back(max, cur); });
    ASSERT_EQ(made.size(), 100u);
    EXPECT_EQ(progress.size(), 100u);
    // The progress maximum counts all 1001 items, including the skipped .txt one.
    EXPECT_EQ(progress.back(), std::make_pair(std::size_t{1001}, std::size_t{100}));
    // "A" sorts before "a" and "b"; the order inside one artist is kept.
    EXPECT_EQ(made[0]["filepath"], "/m/0.flac");
    EXPECT_EQ(made[1]["filepath"], "/m/2.flac");
    EXPECT_EQ(made[0]["id"], HVGlobalData::MD5("4+/m/0.flac"));

    // With no callbacks, every item is handled, giving 1000 rows; the last row is a "b" row
    // because of the artist sort.
    const json all = HVLibraryImport::entriesFromItems(items, 0, g, {}, {});
    ASSERT_EQ(all.size(), 1000u);
    EXPECT_EQ(all[999]["artist"], "b");
}
