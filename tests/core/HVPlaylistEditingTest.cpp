/*
 * Tests the playlist-editing helpers through their results: new entries and their ids, whether an
 * add empties the list first, folder expansion and classification, stable sorts, folded search,
 * genre matching, pruning, removal, trash selection and finding the selected row. Rows are built
 * from JSON with rowsOf and makeRow, and column turns a result into one text per row, so an order
 * can be compared as a list of strings. HVListSearch runs both inline and on its worker: its row
 * threshold is set to the maximum or to zero, and searched blocks until the callback delivers a
 * result.
 */
#include "core/HVPlaylistEditing.h"

#include "core/HVSearchIndex.h"
#include "core/PlaylistEntry.h"
#include "core/SearchFold.h"

#include "tests/core/CoreTestHome.h"

#include <filesystem>
#include <future>
#include <limits>
#include <mutex>
#include <set>

using nlohmann::json;

namespace {

// Reads one key from each row, with "-" as the fallback, so the output has exactly one string per
// row and positions line up with the rows.
std::vector<std::string> column(const HVRows& rows, const char* key)
{
    std::vector<std::string> out;
    for (const HVRow& r : rows)
        out.push_back(r->textOr(key, "-"));
    return out;
}

} // namespace

class PlaylistEditing : public CoreTestHome {};

// The id is the MD5 of the 1-based position, a "+" and the path, so index 0 hashes
// "1+/m/Song.flac" and the same path at index 1 gets another id. The type comes from the extension
// in upper case, the tags start as empty texts and the time as 0.0.
TEST_F(PlaylistEditing, NewEntriesOfTheSamePathGetDistinctIds)
{
    const json a = HVPlaylistEditing::newEntry(0, "/m/Song.flac");
    const json b = HVPlaylistEditing::newEntry(1, "/m/Song.flac");
    EXPECT_EQ(a["id"], HVGlobalData::MD5("1+/m/Song.flac"));
    EXPECT_NE(a["id"], b["id"]);
    EXPECT_EQ(a, json({{"id", a["id"]}, {"filepath", "/m/Song.flac"}, {"artist", ""}, {"title", ""}, {"album", ""},
                       {"track", ""}, {"type", "FLAC"}, {"time", 0.0}}));
}

TEST_F(PlaylistEditing, OnlyASingleFolderOrPlaylistEmptiesTheListFirst)
{
    const std::string folder = dir.file("album");
    std::filesystem::create_directories(folder);
    struct Case {
        std::vector<std::string> paths;
        bool option, empties;
    };
    // Only two cases empty the list: the option is on and the list is exactly one folder or one
    // playlist file. The .m3u here does not exist, so the extension alone decides. A folder next
    // to a file, or a lone music file, leaves the list as it is.
    const Case cases[] = {
        {{folder}, true, true},
        {{dir.file("l.m3u")}, true, true},
        {{folder}, false, false},
        {{folder, dir.file("a.flac")}, true, false},
        {{dir.file("a.flac")}, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HVPlaylistEditing::emptiesBeforeAdd(c.paths, c.option), c.empties) << c.paths.front();
}

TEST_F(PlaylistEditing, FolderExpansionSkipsPlaylistFilesAndNonMusic)
{
    FreshGlobalData g;
    const std::string folder = dir.file("album");
    // "cd/02.DSF" checks that subfolders are walked and that the extension matches in upper case.
    // The .m3u and the .jpg must both be left out.
    for (const char* name : {"01.flac", "list.m3u", "cover.jpg", "cd/02.DSF"})
        vorn::test::writeFile(folder + "/" + name, "x");
    auto files = HVPlaylistEditing::musicFilesOfFolder(folder, g);
    // Sorted first because the order of a directory walk is unspecified.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{folder + "/01.flac", folder + "/cd/02.DSF"}));
    EXPECT_EQ(HVPlaylistEditing::newEntry(0, folder + "/cd/02.DSF")["type"], "DSF");
    using K = HVPlaylistEditing::AddKind;
    // Each path gets one kind: a directory is Folder, a playlist extension is PlaylistFile, a
    // music extension is MusicFile, and anything else is Skip.
    EXPECT_EQ(HVPlaylistEditing::classifyForAdd(folder, g), K::Folder);
    EXPECT_EQ(HVPlaylistEditing::classifyForAdd(folder + "/list.m3u", g), K::PlaylistFile);
    EXPECT_EQ(HVPlaylistEditing::classifyForAdd(folder + "/01.flac", g), K::MusicFile);
    EXPECT_EQ(HVPlaylistEditing::classifyForAdd(folder + "/cover.jpg", g), K::Skip);
}

TEST_F(PlaylistEditing, SortsAreStableWithMissingKeysFirst)
{
    HVRows rows = rowsOf(json::array({
        {{"n", "1"}, {"album", "B"}, {"disc", "01"}, {"track", "02"}},
        {{"n", "2"}, {"album", "B"}, {"track", "09"}},  // disc not read yet
        {{"n", "3"}, {"album", "A"}, {"disc", "01"}, {"track", "10"}},
        {{"n", "4"}, {"album", "B"}, {"disc", "01"}, {"track", "01"}},
        {{"n", "5"}},
        {{"n", "6"}, {"album", "a"}, {"disc", 1}},  // a number is no text
        {{"n", "7"}, {"album", "B"}, {"disc", "01"}, {"track", "02"}},
    }));
    HVPlaylistEditing::sortByTrack(rows);
    // Keys are album, then disc, then track, compared as text. Row 5 has no album, so it comes
    // first; "A" (row 3) comes before "B". Among the B rows, row 2 has no disc and precedes the
    // disc "01" rows, and track "01" (row 4) precedes "02". Rows 1 and 7 are equal and keep their
    // order. Row 6's "a" sorts after "B" because bytes are compared.
    EXPECT_EQ(column(rows, "n"), (std::vector<std::string>{"5", "3", "2", "4", "1", "7", "6"}));

    HVRows byAlbum = rowsOf(json::array({
        {{"n", "1"}, {"artist", "b"}, {"album", "x"}, {"title", "t"}},
        {{"n", "2"}, {"artist", "B"}, {"album", "x"}, {"title", "t"}},
        {{"n", "3"}, {"artist", "B"}, {"title", "t"}},
        {{"n", "4"}, {"artist", "B"}, {"album", "x"}, {"title", "a"}},
        {{"n", "5"}, {"artist", "B"}, {"album", "x"}, {"title", "a"}},
    }));
    HVPlaylistEditing::sortByAlbum(byAlbum);
    // Row 3 has no album and leads. Rows 4 and 5 (title "a") keep their order ahead of row 2
    // (title "t"). Row 1's lower-case artist "b" sorts after every "B".
    EXPECT_EQ(column(byAlbum, "n"), (std::vector<std::string>{"3", "4", "5", "2", "1"}));
}

TEST_F(PlaylistEditing, SearchIgnoresCaseAndDiacriticsAndGenresMatchInside)
{
    // Row 5 ("Bet") must not match "beat", and its numeric genre must be ignored. The last element
    // is not an object and has to be skipped without failing.
    const HVRows rows = rowsOf(json::array({
        {{"n", "1"}, {"artist", "The Beatles"}, {"genre", "Rock"}},
        {{"n", "2"}, {"artist", "B\xC3\xA9" "at"}, {"genre", "Punk Rock"}},
        {{"n", "3"}, {"title", "BEAT IT"}, {"genre", "Pop"}},
        {{"n", "4"}, {"album", "Be" "\xCC\x81" "at"}},  // e with a combining accent
        {{"n", "5"}, {"artist", "Bet"}, {"genre", 7}},
        {{"n", "6"}, {"artist", "\xC3\x9Ftra\xC3\x9F" "e"}, {"genre", "rock\xC3\xA9"}},
        "not an object",
    }));
    // Rows 1 to 4 match through artist, accented artist, upper-case title and an album holding a
    // combining accent, so every text field is searched.
    EXPECT_EQ(column(HVPlaylistEditing::searchEntries(rows, "beat"), "n"), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(column(HVPlaylistEditing::searchEntries(rows, "B\xC3\x89" "AT"), "n"),
              (std::vector<std::string>{"1", "2", "3", "4"}));
    // Only row 6 matches, so its artist folds to the same text as this upper-case needle.
    EXPECT_EQ(column(HVPlaylistEditing::searchEntries(rows, "STRASSE"), "n"), (std::vector<std::string>{"6"}));
    // genreEntries matches inside the genre after folding: "Punk Rock" matches, and so does row 6,
    // whose genre starts with a lower-case "rock" followed by more bytes. "Pop" and the number 7
    // do not.
    EXPECT_EQ(column(HVPlaylistEditing::genreEntries(rows, "Rock"), "n"), (std::vector<std::string>{"1", "2", "6"}));
    // An empty needle finds nothing rather than every row.
    EXPECT_TRUE(HVPlaylistEditing::searchEntries(rows, "").empty());
    // Folding covers Cyrillic too; both sides are folded and compared with find.
    EXPECT_NE(foldForSearch("\xD0\x9C\xD0\xA3\xD0\x97\xD0\xAB\xD0\x9A\xD0\x90").find(foldForSearch("\xD0\xBC\xD1\x83\xD0\xB7")),
              std::string::npos);  // Cyrillic
}

// Searches and sorts over texts with accents, ß, Greek and Cyrillic: the search folds case and
// Latin accents, the sorts compare bytes, keep equal rows in order and put missing keys first.
TEST_F(PlaylistEditing, SearchesAndSortsOverTextsOfManyScripts)
{
    const HVRows rows = rowsOf(json::array({
        {{"n", "1"}, {"artist", "\xC3\x85ngstr\xC3\xB6m"}, {"title", "\xC3\x89\xC3\xA9n"}, {"album", "\xC3\xA9t\xC3\xA9"},
         {"disc", "01"}, {"track", "03"}},
        {{"n", "2"}, {"artist", "Stra\xC3\x9F" "e"}, {"album", "\xCE\x95\xCE\x9B\xCE\x9B\xCE\x91\xCE\x94\xCE\x91"}},
        {{"n", "3"}, {"title", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"}},
        {{"n", "4"}, {"album", "\xD0\x81\xD0\x9B\xD0\x9A\xD0\x90"}},
        {{"n", "5"}, {"artist", "strasse"}, {"album", "\xC3\xA9t\xC3\xA9"}, {"disc", "02"}, {"track", "01"}},
        {{"n", "6"}, {"artist", "Zo\xC3\xAB"}, {"title", "caf\xC3\xA9 cr\xC3\xA8me"}, {"album", "Zebra"}},
        {{"n", "7"}},
        {{"n", "8"}, {"artist", "strasse"}, {"album", "\xC3\xA9t\xC3\xA9"}},
    }));
    struct Search {
        const char* needle;
        std::vector<std::string> found;
    };
    // Each expected list is in row order, so a search keeps the list's order.
    const Search searches[] = {
        {"angstrom", {"1"}},
        {"EEN", {"1"}},
        {"STRASSE", {"2", "5", "8"}},
        {"stra\xC3\x9F", {"2", "5", "8"}},
        {"\xC3\xA8", {"1", "2", "5", "6", "8"}},  // è folds to e
        {"zoe", {"6"}},
        {"CAFE", {"6"}},
        {"\xCE\xB5\xCE\xBB\xCE\xBB", {"2"}},  // Greek small letters find capitals
        {"\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A", {"3"}},  // Cyrillic capitals find small letters
        {"\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0", {"4"}},  // Ё
        {"\xC3\x85ngstr\xC3\xB6m \xC3\x85ngstr\xC3\xB6m", {}},  // longer than any text
        {"x", {}},
        {"", {}},
    };
    for (const Search& s : searches)
        EXPECT_EQ(column(HVPlaylistEditing::searchEntries(rows, s.needle), "n"), s.found) << s.needle;

    HVRows byAlbum = rows;
    HVPlaylistEditing::sortByAlbum(byAlbum);
    // Keys are artist, then album, then title. Rows 7, 3 and 4 have no artist. Row 4 has an album,
    // so it comes last of the three, and row 7 (no title) precedes row 3. Then come "Stra…", "Zo…"
    // and "strasse" by bytes, with rows 5 and 8 kept in their order. Row 1's artist starts with a
    // byte above 0x7F, so it comes last.
    EXPECT_EQ(column(byAlbum, "n"), (std::vector<std::string>{"7", "3", "4", "2", "6", "5", "8", "1"}));
    HVRows byTrack = rows;
    HVPlaylistEditing::sortByTrack(byTrack);
    // Rows 3 and 7 have no album and keep their order; "Zebra" comes next. Among the three rows
    // with the same album, row 8 (no disc) precedes disc "01" (row 1) and disc "02" (row 5). Rows
    // 2 and 4 have albums whose first bytes are above ASCII, so they come last.
    EXPECT_EQ(column(byTrack, "n"), (std::vector<std::string>{"3", "7", "6", "8", "1", "5", "2", "4"}));
    // Sorting moves the rows whole.
    std::multiset<std::string> before, after;
    for (const HVRow& r : rows)
        before.insert(r->toJson().dump());
    for (const HVRow& r : byTrack)
        after.insert(r->toJson().dump());
    EXPECT_EQ(after, before);
}

// Bytes that are not UTF-8 fold to U+FFFD each, and what they decode to otherwise (an overlong
// "/", a surrogate, a code point past U+10FFFF) is matched as that character.
TEST_F(PlaylistEditing, SearchOverBytesThatAreNotUtf8)
{
    struct Case {
        const char* title;
        const char* needle;
        bool found;
    };
    // Each row holds only a title, so a match can come from nothing else. The first two cases show
    // that a lone lead byte becomes one replacement character, not nothing.
    const Case cases[] = {
        {"a\xC3" "b", "a\xEF\xBF\xBD" "b", true},
        {"a\xC3" "b", "ab", false},
        {"x\xC0\xAFy", "x/y", true},
        {"\xED\xA0\x80z", "\xED\xA0\x80" "Z", true},
        {"\xF4\x90\x80\x80!", "\xF4\x90\x80\x80", true},
        {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD", true},
        {"\xE2\x82", "\xEF\xBF\xBD", true},
        {"ok\xC3\x9F", "SS", true},
        {"A\xCC\x81" "B", "ab", true},
    };
    for (const Case& c : cases) {
        const HVRows rows = {makeRow({{"title", c.title}})};
        EXPECT_EQ(HVPlaylistEditing::searchEntries(rows, c.needle).size(), c.found ? 1u : 0u) << c.needle;
    }
}

// The result of one search, run as the window runs it: at once for a small list, on the
// worker for a large one.
HVRows searched(HVListSearch& search, const HVRowsRef& list, const std::string& text)
{
    // The promise turns the callback into a return value. An inline search sets it before get() is
    // called, and a worker search makes get() block until the callback runs.
    std::promise<HVListSearch::Result> landed;
    search.find(list, text, [&](HVListSearch::Result r) { landed.set_value(std::move(r)); });
    return landed.get_future().get().rows;
}

// The window's search keeps the folded texts between keys, but never past a change of the list,
// and hands out the list's own rows; on the caller's thread and on the worker alike.
TEST_F(PlaylistEditing, ListSearchFollowsTheListAndSharesItsRows)
{
    // The maximum threshold keeps every list inline; zero sends every search to the worker. Both
    // passes must behave the same.
    for (const std::size_t inlineRows : {std::numeric_limits<std::size_t>::max(), std::size_t{0}}) {
        SCOPED_TRACE(inlineRows == 0 ? "on the worker" : "on the caller's thread");
        const auto list = std::make_shared<HVSharedRows>();
        list->assign(json::array({{{"n", "1"}, {"artist", "Alpha"}}, {{"n", "2"}, {"title", "Beta"}}, {{"n", "3"}, {"album", "alphabet"}}}));
        const auto other = std::make_shared<HVSharedRows>();
        other->assign(json::array({{{"n", "9"}, {"artist", "ALPHA"}}}));
        HVListSearch search(inlineRows);
        // prepare folds the list's texts ahead of the first key.
        search.prepare(list);
        EXPECT_EQ(column(searched(search, list, "alph"), "n"), (std::vector<std::string>{"1", "3"}));
        const HVRows found = searched(search, list, "bet");
        EXPECT_EQ(column(found, "n"), (std::vector<std::string>{"2", "3"}));
        // The result holds the list's own row object, not a copy.
        EXPECT_EQ(found[0], list->at(1));

        // The edit makes row 0 match "bet" and drops row 3. The next search finds row 1 and not
        // row 3, so the folded texts cached before the change are not reused.
        list->modify([](HVRows& rows) {
            editRow(rows[0], [](json& row) { row["artist"] = "Betamax"; });
            rows.pop_back();
        });
        EXPECT_EQ(column(searched(search, list, "bet"), "n"), (std::vector<std::string>{"1", "2"}));
        EXPECT_EQ(column(found, "n"), (std::vector<std::string>{"2", "3"}));  // an earlier result keeps its rows
        // Searching another list replaces the cached texts for the first one.
        EXPECT_EQ(column(searched(search, other, "alph"), "n"), (std::vector<std::string>{"9"}));
        search.release();
        // After release the search folds the list again and still finds the edited artist.
        EXPECT_EQ(column(searched(search, list, "max"), "n"), (std::vector<std::string>{"1"}));
        // A null list gives an empty result.
        EXPECT_TRUE(searched(search, nullptr, "a").empty());
    }
}

// Keys typed while the list's texts are being folded: only the last text is searched, and a
// result is no longer the latest once another search was asked for.
TEST_F(PlaylistEditing, ListSearchRunsOnlyTheLastTextTypedDuringTheFold)
{
    const auto list = std::make_shared<HVSharedRows>();
    list->assign(json::array({{{"n", "1"}, {"artist", "Alpha"}}, {{"n", "2"}, {"title", "Alps"}}, {{"n", "3"}, {"album", "Alpine"}}}));
    HVListSearch search;
    std::mutex mutex;
    std::vector<HVListSearch::Result> landed;
    {
        // The fold waits for the list, as for a metadata pass holding it.
        const std::lock_guard held(list->mutex());
        search.prepare(list);
        for (const char* text : {"a", "al", "alp", "alpi"})
            search.find(list, text, [&](HVListSearch::Result r) {
                const std::lock_guard lock(mutex);
                landed.push_back(std::move(r));
            });
    }
    // Returns once the worker is idle. Only "alpi" was delivered, and the three earlier texts
    // never reached the callback.
    search.wait();
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_EQ(landed[0].text, "alpi");
    EXPECT_EQ(column(landed[0].rows, "n"), (std::vector<std::string>{"3"}));
    // The result carries the revision of the list it searched and a ticket to check it by.
    EXPECT_EQ(landed[0].revision, list->revision());
    EXPECT_TRUE(search.isLatest(landed[0].ticket));
    search.find(list, "alps", [](HVListSearch::Result) {});
    EXPECT_FALSE(search.isLatest(landed[0].ticket));  // typed on: the earlier result is dropped
    // Waits for the "alps" search, so no worker job is still running when the test's locals are
    // destroyed.
    search.wait();
}

TEST_F(PlaylistEditing, PruneKeepsReadableFilesOnly)
{
    vorn::test::writeFile(dir.file("a.flac"), "x");
    std::filesystem::create_directories(dir.file("folder.flac"));
    const HVRows rows = rowsOf(json::array({{{"filepath", dir.file("gone.flac")}}, {{"filepath", dir.file("a.flac")}},
                                            {{"filepath", dir.file("folder.flac")}}, {{"title", "no path"}}}));
    // Keeps only rows whose filepath is an existing regular file. The missing file, the directory
    // named ".flac" and the row without a filepath are all dropped.
    const HVRows kept = HVPlaylistEditing::existingEntries(rows);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], rows[1]);  // the row itself, not a copy
    EXPECT_TRUE(HVPlaylistEditing::existingEntries({rows[0]}).empty());
}

TEST_F(PlaylistEditing, RemovalChecksBoundsAndTrashTakesRegularFilesOnly)
{
    HVRows rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back(makeRow({{"n", std::to_string(i)}}));
    // Index 3 appears twice, and -1 and 9 are out of range; all are ignored. Only rows 1 and 3 go,
    // the count returned is 2, and the rest keep their order.
    EXPECT_EQ(HVPlaylistEditing::removeRows(rows, {1, 3, 3, -1, 9}), 2u);
    EXPECT_EQ(column(rows, "n"), (std::vector<std::string>{"0", "2", "4"}));

    vorn::test::writeFile(dir.file("a.flac"), "x");
    std::filesystem::create_directories(dir.file("music"));
    std::filesystem::create_symlink(dir.file("a.flac"), dir.file("link.flac"));
    const HVRows list = rowsOf(json::array({{{"filepath", dir.file("a.flac")}}, {{"filepath", dir.file("music")}},
                                            {{"filepath", dir.file("link.flac")}}, {{"filepath", dir.file("gone.flac")}},
                                            {{"filepath", dir.file("a.flac")}}}));
    // Out-of-range indexes are ignored, as are the folder, the symlink (even though it points at a
    // regular file) and the missing file. a.flac sits at indexes 0 and 4 but is returned once.
    EXPECT_EQ(HVPlaylistEditing::trashableFiles(list, {4, 3, 2, 1, 0, 17, -2}), (std::vector<std::string>{dir.file("a.flac")}));
}

TEST_F(PlaylistEditing, SelectedRowIsFoundByPathAndRowZeroIsNeverSelected)
{
    const HVRows rows = rowsOf(json::array({{{"filepath", "/a"}}, {{"filepath", "/b"}}, {{"filepath", "/a"}}, {{"filepath", "/c"}}}));
    auto r = HVPlaylistEditing::findSelectedRow(rows, "/a");
    // Both "/a" rows match; the last one, index 2, is reported.
    EXPECT_EQ(r.seletedIndex, 2);  // the last match wins
    EXPECT_EQ(r.selectRow, 2);

    r = HVPlaylistEditing::findSelectedRow(rows, "/c");
    EXPECT_EQ(r.seletedIndex, 3);
    EXPECT_EQ(r.selectRow, 3);

    const HVRows first = rowsOf(json::array({{{"filepath", "/new"}}, {{"filepath", "/b"}}}));
    r = HVPlaylistEditing::findSelectedRow(first, "/new");
    EXPECT_EQ(r.seletedIndex, 0);
    // The match is at index 0, yet selectRow stays false.
    EXPECT_FALSE(r.selectRow);  // row 0 is never selected

    r = HVPlaylistEditing::findSelectedRow(rows, "/gone");
    EXPECT_EQ(r.seletedIndex, -1);
    EXPECT_FALSE(r.selectRow);
}
