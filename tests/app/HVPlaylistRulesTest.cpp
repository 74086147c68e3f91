// The playlist's rules without a window: row texts, badges, colours, moves, web searches,
// the convert list, the sound editor, the context menu per branch, the keys, repeat modes.
#include "app/HVPlaylistActions.h"
#include "app/HVPlaylistMenu.h"
#include "app/HVPlaylistRows.h"
#include "app/HVPlayingRow.h"
#include "app/HVRepeatModes.h"
#include "core/PlaylistEntry.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/DesktopServices.h"

#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QMenu>

#include <algorithm>
#include <cmath>
#include <functional>
#include <filesystem>

using nlohmann::json;

namespace {

// Each case fixes the artist line, the title line and the title tooltip for one entry and sort
// mode. When the artist or title is missing, empty or not a string, the file name goes in the
// artist line and the other two stay empty. The album "Live" is appended after a separator, while
// the album "A" adds nothing. An entry that is not an object gives three empty texts.
TEST(PlaylistRows, ArtistAndTitleLines)
{
    // sort is passed straight to rowTexts. With sort 2, a two-digit track such as "07" becomes a
    // "07. " prefix on the title. Sort 1, the track "00" and the one-digit "7" add no prefix.
    struct Case {
        json entry;
        int sort;
        const char *artist, *title, *titleTip;
    };
    const Case cases[] = {
        // An artist without a title shows the file name in the artist line only.
        {{{"filepath", "/m/a b.flac"}, {"artist", "Ann"}, {"title", ""}}, 0, "a b.flac", "", ""},
        {{{"filepath", "/m/x.flac"}, {"title", "Song"}}, 0, "x.flac", "", ""},
        {{{"filepath", "/m/x.flac"}, {"artist", "Ann"}, {"title", "Song"}, {"album", "A"}}, 0, "Ann", "Song", "x.flac"},
        {{{"filepath", "/m/x.flac"}, {"artist", "Ann"}, {"title", "Song"}, {"album", "Live"}}, 0,
         "Ann \xE2\x88\x99 Live", "Song", "x.flac"},
        {{{"filepath", "/m/x.flac"}, {"artist", "Ann"}, {"title", "Song"}, {"track", "07"}}, 2, "Ann", "07. Song", "x.flac"},
        {{{"filepath", "/m/x.flac"}, {"artist", "Ann"}, {"title", "Song"}, {"track", "07"}}, 1, "Ann", "Song", "x.flac"},
        {{{"filepath", "/m/x.flac"}, {"artist", "Ann"}, {"title", "Song"}, {"track", "00"}}, 2, "Ann", "Song", "x.flac"},
        {{{"filepath", "/m/x.flac"}, {"artist", "Ann"}, {"title", "Song"}, {"track", "7"}}, 2, "Ann", "Song", "x.flac"},
        // Values of another kind count as absent.
        {{{"filepath", "/m/x.flac"}, {"artist", 5}, {"title", "Song"}}, 0, "x.flac", "", ""},
        // A file name that is not UTF-8 (Latin-1 "é"), and a title made of it, show their letters.
        {{{"filepath", "/m/caf\xE9.wav"}}, 0, "caf\xC3\xA9.wav", "", ""},
        {{{"filepath", "/m/caf\xE9.wav"}, {"artist", "Ann"}, {"title", "caf\xE9"}}, 0, "Ann", "caf\xC3\xA9",
         "caf\xC3\xA9.wav"},
        {json::array(), 0, "", "", ""},
    };
    for (const auto& c : cases) {
        // The replace handler lets dump() cope with the Latin-1 byte in the file name cases; a
        // strict dump would throw on those bytes.
        SCOPED_TRACE(c.entry.dump(-1, ' ', false, json::error_handler_t::replace));
        // Both the valid strings and the Latin-1 cases are compared as QStrings decoded from
        // UTF-8. So the Latin-1 byte E9 must reach the row texts as the two-byte UTF-8 letter.
        const auto t = hvplaylist::rowTexts(PlaylistRow(c.entry), c.sort);
        EXPECT_EQ(t.artist, QString::fromUtf8(c.artist));
        EXPECT_EQ(t.title, QString::fromUtf8(c.title));
        EXPECT_EQ(t.titleTip, QString::fromUtf8(c.titleTip));
    }
}

// The time is shown as whole minutes and seconds, with the fraction cut off: 61.9 gives "01:01".
// Minutes do not roll into hours, so 3600 gives "60:00" and 6000 gives "100:00". Anything under
// one second, negative, non-numeric, null or far too large gives an empty text.
TEST(PlaylistRows, TimeColumn)
{
    const std::pair<json, const char*> cases[] = {
        {0.4, ""}, {0, ""}, {1, "00:01"}, {61.9, "01:01"}, {3599.9, "59:59"}, {3600, "60:00"},
        {6000, "100:00"}, {-5, ""}, {"61", ""}, {nullptr, ""}, {1e300, ""},
    };
    for (const auto& [time, text] : cases) {
        SCOPED_TRACE(time.dump());
        EXPECT_EQ(hvplaylist::timeText(PlaylistRow(json{{"time", time}})), QString::fromLatin1(text));
    }
    // NaN cannot be written as a literal in the case table, so it is checked on its own, as is an
    // entry with no time at all.
    EXPECT_EQ(hvplaylist::timeText(PlaylistRow(json{{"time", std::nan("")}})), "");
    EXPECT_EQ(hvplaylist::timeText(PlaylistRow()), "");
}

// The type is matched without regard to case, and a cue type wins over a DSD extension and a
// 24-bit format. When the type is empty or absent, a ".dsf" or ".DFF" extension still gives the
// DSD badge. A FLAC gets its badge only with the "24Bit" format.
TEST(PlaylistRows, FormatBadges)
{
    const std::pair<json, const char*> cases[] = {
        {{{"type", "cue"}, {"filepath", "/a.cue"}}, "Cueimage"},
        {{{"type", "ISO"}, {"filepath", "/a.iso"}}, "Isoimage"},
        {{{"type", "DSF"}, {"filepath", "/a"}}, "Dsdimage"},
        {{{"type", "dff"}, {"filepath", "/a"}}, "Dsdimage"},
        // An empty type still gets the DSD badge by the extension.
        {{{"type", ""}, {"filepath", "/m/a.dsf"}}, "Dsdimage"},
        {{{"filepath", "/m/a.DFF"}}, "Dsdimage"},
        {{{"type", "FLAC"}, {"filepath", "/m/a.flac"}, {"format", "24Bit"}}, "Mqslogo"},
        {{{"type", "FLAC"}, {"filepath", "/m/a.flac"}, {"format", "16Bit"}}, ""},
        {{{"type", "CUE"}, {"filepath", "/m/a.dsf"}, {"format", "24Bit"}}, "Cueimage"},
    };
    for (const auto& [entry, image] : cases) {
        SCOPED_TRACE(entry.dump());
        EXPECT_EQ(hvplaylist::badgeImage(PlaylistRow(entry)), QString::fromLatin1(image));
    }
}

// Each row kind has four colours, one per combination of dark mode and own list versus library
// list. The table pins every RGB value exactly.
TEST(PlaylistRows, ColourTable)
{
    using R = hvplaylist::RowColour;
    struct Case {
        R row;
        int lightOwn[3], lightLibrary[3], darkOwn[3], darkLibrary[3];
    };
    const Case cases[] = {
        {R::SelectedPlaying, {80, 250, 250}, {110, 150, 250}, {30, 80, 80}, {60, 60, 110}},
        {R::Selected, {200, 250, 250}, {220, 215, 250}, {50, 80, 80}, {80, 80, 100}},
        {R::Playing, {140, 250, 250}, {160, 180, 250}, {50, 100, 100}, {80, 80, 130}},
        {R::Odd, {245, 255, 255}, {245, 245, 255}, {45, 45, 45}, {55, 55, 55}},
        {R::Even, {255, 255, 255}, {255, 255, 255}, {50, 50, 50}, {60, 60, 60}},
    };
    // QColor comparison checks the exact channel values, so any change to the palette fails here.
    auto rgb = [](const int c[3]) { return QColor(c[0], c[1], c[2]); };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.row));
        // The second argument picks dark mode and the third picks the own list over the library
        // list, matching the field names of Case.
        EXPECT_EQ(hvplaylist::rowColor(c.row, false, true), rgb(c.lightOwn));
        EXPECT_EQ(hvplaylist::rowColor(c.row, false, false), rgb(c.lightLibrary));
        EXPECT_EQ(hvplaylist::rowColor(c.row, true, true), rgb(c.darkOwn));
        EXPECT_EQ(hvplaylist::rowColor(c.row, true, false), rgb(c.darkLibrary));
    }
    // Selected before playing; playing only while shown; parity from row 0.
    EXPECT_EQ(hvplaylist::rowColour(3, true, 3, false), R::SelectedPlaying);
    // A selected row that is not the playing one stays Selected even when the playing flag is set.
    // The last case passes -1 as the playing index, so row 0 falls back to its parity, which is
    // Even.
    EXPECT_EQ(hvplaylist::rowColour(3, true, 4, true), R::Selected);
    EXPECT_EQ(hvplaylist::rowColour(3, false, 3, true), R::Playing);
    EXPECT_EQ(hvplaylist::rowColour(3, false, 3, false), R::Odd);
    EXPECT_EQ(hvplaylist::rowColour(0, false, -1, true), R::Even);
}

// The ids "0" to "6" equal the starting positions, so order() shows where each original row ended
// up.
json sevenRows()
{
    json rows = json::array();
    for (int i = 0; i < 7; ++i)
        rows.push_back({{"id", std::to_string(i)}});
    return rows;
}

// A row without an id reads as an empty string, which would show up as a mismatch in the expected
// order.
std::vector<std::string> order(const HVRows& rows)
{
    std::vector<std::string> ids;
    for (const HVRow& r : rows)
        ids.push_back(r->textOr("id", ""));
    return ids;
}

// Traced for the first case: rows 2 and 5 are taken out and put back, in their old order, before
// the row that stood at index 4. That gives 0,1,3,2,5,4,6 and the moved set {3,4}. The playing
// index is then followed to wherever its row landed.
TEST(PlaylistRows, MovesKeepTheDraggedOrderAndFollowThePlayingEntry)
{
    // dragged holds source indices and drop is a target index in the list before the move. moved
    // receives the indices the dragged rows hold afterwards, and newPlaying is the index the
    // followed row should report.
    struct Case {
        HVIndexSet dragged;
        std::int64_t drop, playing;
        std::vector<std::string> result;
        std::int64_t newPlaying;
        HVIndexSet moved;
    };
    const Case cases[] = {
        {{2, 5}, 4, -1, {"0", "1", "3", "2", "5", "4", "6"}, -1, {3, 4}},
        {{5}, 2, -1, {"0", "1", "5", "2", "3", "4", "6"}, -1, {2}},
        // The playing row moves with the drag.
        {{2, 5}, 4, 5, {"0", "1", "3", "2", "5", "4", "6"}, 4, {3, 4}},
        {{5}, 2, 5, {"0", "1", "5", "2", "3", "4", "6"}, 2, {2}},
        // A playing row that stays is followed to where the move put it.
        {{5}, 2, 3, {"0", "1", "5", "2", "3", "4", "6"}, 4, {2}},
        {{0}, 7, 6, {"1", "2", "3", "4", "5", "6", "0"}, 5, {6}},
        {{2, 5}, 4, 0, {"0", "1", "3", "2", "5", "4", "6"}, 0, {3, 4}},
        // Stale rows (the list shrank since the drag) are ignored; a drop past the end appends.
        {{5, 40}, 99, -1, {"0", "1", "2", "3", "4", "6", "5"}, -1, {6}},
        {{40}, 2, 1, {"0", "1", "2", "3", "4", "5", "6"}, 1, {}},
        {{1}, -3, -1, {"1", "0", "2", "3", "4", "5", "6"}, -1, {0}},
    };
    // Each case starts from a fresh seven-row list and a fresh HVPlayingRow, so no case sees
    // another's moves.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drop);
        HVRows rows = rowsOf(sevenRows());
        HVPlayingRow playing;
        // play() has to run before the move so that the playing row is tied to the row object and
        // not just to a number. follow() can then find it after reordering; for example, row 3
        // shifts to index 4 when row 5 is dropped at 2.
        playing.play(c.playing, rows);
        HVIndexSet moved;
        // A negative drop puts the dragged rows at the front. A drop at or past the end appends
        // them. Indices beyond the list are dropped, and if nothing valid is left the list and the
        // playing index stay as they were.
        hvplaylist::moveRows(rows, c.dragged, c.drop, &moved);
        playing.follow(rows);
        EXPECT_EQ(playing.index(), c.newPlaying);
        EXPECT_EQ(order(rows), c.result);
        EXPECT_EQ(moved, c.moved);
    }
}

// The playing row is followed as the row itself (one file twice in a list is two rows), then as
// a changed copy left in its place, then as the last row of its file in rows read anew; a list
// without it gives -1 and the row is found again in the next list that holds it.
TEST(PlayingRow, FollowsTheRowItselfThenItsCopyThenItsFile)
{
    // The list holds "/x" twice on purpose, so that following by file name alone would be
    // ambiguous; the title tells the two rows apart.
    const auto row = [](const char* path, const char* title) {
        return makeRow({{"filepath", path}, {"title", title}});
    };
    const HVRows list = {row("/x", "1"), row("/y", "2"), row("/x", "3"), row("/z", "4")};
    // change builds a new row list from the original one. index is where the playing row should be
    // found in that new list, and title is the title it should have there, or null when no row is
    // expected.
    struct Case {
        const char* name;
        std::int64_t played;
        std::function<HVRows(HVRows)> change;
        std::int64_t index;
        const char* title;  // of the row followed, in the changed rows
    };
    const Case cases[] = {
        {"reversed: the second row of the file", 2, [](HVRows r) { std::reverse(r.begin(), r.end()); return r; }, 1, "3"},
        {"the rows above removed", 2, [](HVRows r) { r.erase(r.begin(), r.begin() + 2); return r; }, 0, "3"},
        {"replaced in place by a changed copy", 0,
         [](HVRows r) {
             editRow(r[0], [](nlohmann::json& e) { e["artist"] = "Tagged"; });
             return r;
         },
         0, "1"},
        {"read anew (other rows of the same files)", 0,
         [&](HVRows) { return HVRows{row("/y", "a"), row("/x", "b"), row("/x", "c")}; }, 2, "c"},
        {"a list without it", 1, [&](HVRows r) { return HVRows{r[0], r[3]}; }, -1, nullptr},
        {"one past the last row names no row", 4, [](HVRows r) { std::reverse(r.begin(), r.end()); return r; }, 4, nullptr},
    };
    // Each case first checks the original list, then the changed one, then the original again, so
    // following must work in both directions.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HVPlayingRow playing;
        playing.play(c.played, list);
        const HVRows changed = c.change(list);
        // indexIn only looks a row up in the given list. Asking it about the original rows must
        // not move the playing index, which is why this is checked before follow().
        EXPECT_EQ(playing.indexIn(list), c.played);  // asked of other rows: the playing row stays
        // In the "read anew" case no row object is shared, so the playing row falls back to its
        // file. "/x" was played, and the last "/x" row, index 2 titled "c", is chosen.
        playing.follow(changed);
        EXPECT_EQ(playing.index(), c.index);
        if (c.title) {
            EXPECT_EQ(changed.at(static_cast<std::size_t>(c.index))->textOr("title", ""), c.title);
        }
        // Back in the first rows, the row is the one played, unless rows read anew took its place.
        playing.follow(list);
        // After rows read anew, the new row has taken the playing row's place. Following the
        // original list then need not give back the first index, so those cases skip the check, as
        // do the cases that ended at -1.
        if (c.index >= 0 && std::string(c.name).find("anew") == std::string::npos) {
            EXPECT_EQ(playing.index(), c.played);
        }
    }
    // The start of a new list names no row: edits leave it.
    HVPlayingRow pointed;
    // point() sets an index without tying it to a row. follow() keeps it at 0 even though the list
    // beneath it changed.
    pointed.point(0);
    pointed.follow({list[3], list[2]});
    EXPECT_EQ(pointed.index(), 0);
}

// The web search tests write host settings into the shared user defaults. TearDown removes all
// three site keys so that a stored host cannot leak into a later test.
class UserDefaultsFile : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (auto site : {hvplaylist::SearchSite::Video, hvplaylist::SearchSite::Web, hvplaylist::SearchSite::Store})
            platform::UserDefaults::standard().remove(hvplaylist::searchHostKey(site));
    }
};

// The title, when given, follows the artist after a '+'; its absence adds no '+'. An empty artist
// and an empty title still give the lone '+'. Within each part, spaces become %20, and the quote
// characters and '&' become %20 as well. Reserved characters such as '/', '+', '=', '?', '#' and
// ';' and UTF-8 bytes are percent-encoded.
TEST_F(UserDefaultsFile, SearchAddressesEncodeEverythingButUnreservedCharacters)
{
    using S = hvplaylist::SearchSite;
    struct Case {
        S site;
        const char* artist;
        std::optional<const char*> title;
        const char* address;
    };
    const Case cases[] = {
        {S::Video, "A & B", std::nullopt, "https://www.youtube.com/results?search_query=A%20%20%20B"},
        {S::Web, "X/Y", "Blue Sky", "https://www.google.com/search?q=X%2FY+Blue%20Sky"},
        {S::Store, "O'Neil \"Q\"", std::nullopt, "https://www.amazon.com/s/ref=nb_sb_noss?field-keywords=O%20Neil%20%20Q%20"},
        {S::Web, "B\xC3\xA9" "at", "a+b=c?d#e;f", "https://www.google.com/search?q=B%C3%A9at+a%2Bb%3Dc%3Fd%23e%3Bf"},
        {S::Video, "", "", "https://www.youtube.com/results?search_query=+"},
        {S::Web, "-._~`", std::nullopt, "https://www.google.com/search?q=-._%20%20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // A null title pointer stands for "no title" and becomes std::nullopt. This is different
        // from an empty title, which still adds the '+'.
        const auto title = c.title ? std::optional<QString>(QString::fromUtf8(*c.title)) : std::nullopt;
        EXPECT_EQ(hvplaylist::webSearchUrl(c.site, QString::fromUtf8(c.artist), title), QString::fromLatin1(c.address));
    }
}

// A stored host is used only when it is a bare host name. A path, query, user part, port,
// fragment, empty value, leading hyphen or empty label each fall back to the default web host.
TEST_F(UserDefaultsFile, SearchHostsAreSettingsThatMustBeBareHostNames)
{
    auto& defaults = platform::UserDefaults::standard();
    const std::pair<const char*, const char*> cases[] = {
        {"music.example.org", "music.example.org"},
        {"localhost", "localhost"},
        {"evil.example/x?y=", "www.google.com"},
        {"user@evil.example", "www.google.com"},
        {"evil.example:8080", "www.google.com"},
        {"evil.example#", "www.google.com"},
        {"", "www.google.com"},
        {"-bad.example", "www.google.com"},
        {"a..b", "www.google.com"},
    };
    // Each case overwrites the same key, so the order of cases does not matter. TearDown removes
    // the key afterwards.
    for (const auto& [stored, used] : cases) {
        SCOPED_TRACE(stored);
        defaults.set(hvplaylist::searchHostKey(hvplaylist::SearchSite::Web), stored);
        EXPECT_EQ(hvplaylist::searchHost(hvplaylist::SearchSite::Web), QString::fromLatin1(used));
    }
    // A stored value that is not a string is treated like an invalid host and also gives the
    // default.
    defaults.set(hvplaylist::searchHostKey(hvplaylist::SearchSite::Web), 42);
    EXPECT_EQ(hvplaylist::searchHost(hvplaylist::SearchSite::Web), "www.google.com");
}

// Row 7 has no file path, row 8 is not an object and row 40 is past the end, so all three are
// skipped. The remaining rows 2, 5 and 9 come out as source objects in descending row order. An
// empty selection gives an empty JSON array, not null.
TEST(PlaylistActions, ConvertListHoldsTheSelectionFromTheHighestRowDown)
{
    json list = json::array();
    for (int i = 0; i < 10; ++i)
        list.push_back({{"filepath", "/m/" + std::to_string(i) + ".flac"}});
    list[7].erase("filepath");
    list[8] = "not an entry";
    const json rows = hvplaylist::convertRows(rowsOf(list), {2, 5, 7, 8, 9, 40});
    const json expected = {{{"source", "/m/9.flac"}}, {{"source", "/m/5.flac"}}, {{"source", "/m/2.flac"}}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(hvplaylist::convertRows(rowsOf(list), {}), json::array());
}

// A desktop backend that records calls instead of opening anything. fileManager lets a test choose
// what showing an item in the file manager reports.
class RecordingDesktop : public platform::ui::DesktopBackend {
public:
    bool openUrl(const QUrl& url) override
    {
        opened << url.toString();
        return true;
    }
    bool showItemInFileManager(const QUrl& file) override
    {
        shown << file.toString();
        return fileManager;
    }
    // Moving to the trash always reports failure here, since no test in this suite needs it to
    // succeed.
    bool moveToTrash(const QString&) override { return false; }
    bool startProgram(const QString& program, const QStringList& arguments) override
    {
        started.push_back({program, arguments});
        return true;
    }
    QStringList opened, shown;
    std::vector<std::pair<QString, QStringList>> started;
    bool fileManager = true;
};

// SetUp installs the recording backend and keeps the one it replaced. TearDown puts that one back
// so other suites see the usual desktop.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override { previous = platform::ui::setDesktopBackend(desktop); }
    void TearDown() override { platform::ui::setDesktopBackend(previous); }
    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
    std::shared_ptr<platform::ui::DesktopBackend> previous;
    vorn::test::TempDir dir;
};

// The editor must be an executable file for openSoundEditor to accept it, hence the script body
// and owner permissions. The sound file's name carries spaces, a semicolon, $() and quotes. It
// must arrive as exactly one argument, unchanged.
TEST_F(DesktopTest, TheSoundEditorGetsAnExistingRegularFileAsOneArgument)
{
    const std::string editor = dir.file("editor");
    vorn::test::writeFile(editor, "#!/bin/sh\n");
    std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
    const std::string odd = dir.file("a b; $(x) 'c'.wav");
    vorn::test::writeFile(odd, "x");
    std::filesystem::create_directory(dir.file("folder.wav"));

    EXPECT_TRUE(hvplaylist::openSoundEditor(QString::fromStdString(editor), QString::fromStdString(odd)));
    ASSERT_EQ(desktop->started.size(), 1u);
    EXPECT_EQ(desktop->started[0].first, QString::fromStdString(editor));
    EXPECT_EQ(desktop->started[0].second, QStringList{QString::fromStdString(odd)});

    // A relative name is passed as an absolute path, so it never reads as an option.
    std::filesystem::current_path(dir.path());
    // After the working directory changes, the relative "-rf.wav" resolves inside the temp dir. It
    // is passed on as dir.file("-rf.wav"), which starts with '/'.
    vorn::test::writeFile(dir.file("-rf.wav"), "x");
    EXPECT_TRUE(hvplaylist::openSoundEditor(QString::fromStdString(editor), QStringLiteral("-rf.wav")));
    ASSERT_EQ(desktop->started.size(), 2u);
    EXPECT_EQ(desktop->started[1].second, QStringList{QString::fromStdString(dir.file("-rf.wav"))});

    // A missing file, a directory and an empty path are each refused before any program is
    // started.
    for (const std::string& path : {dir.file("gone.wav"), dir.file("folder.wav"), std::string()})
        EXPECT_FALSE(hvplaylist::openSoundEditor(QString::fromStdString(editor), QString::fromStdString(path))) << path;
    // An empty editor path is refused too. started stays at two entries, proving that none of the
    // refused calls reached the backend.
    EXPECT_FALSE(hvplaylist::openSoundEditor(QString(), QString::fromStdString(odd)));
    EXPECT_EQ(desktop->started.size(), 2u);
}

// --- the context menu ---

// "title [key]" or "-" per item, submenu items indented.
void flatten(const std::vector<HVPlaylistMenuItem>& items, std::vector<std::string>& out, const std::string& indent = "")
{
    for (const auto& i : items) {
        if (i.separator) {
            out.push_back(indent + "-");
            continue;
        }
        out.push_back(indent + i.title.toStdString() + (i.key.isEmpty() ? "" : " [" + i.key.toStdString() + "]"));
        flatten(i.submenu, out, indent + "  ");
    }
}

// Flattens a whole menu, submenus included, into comparable text lines.
std::vector<std::string> lines(const HVPlaylistMenu& m)
{
    std::vector<std::string> out;
    flatten(m.items, out);
    return out;
}

// Searches depth-first and returns the first item whose title matches exactly, with no key suffix.
// Returns null when none matches, which tests check before dereferencing.
const HVPlaylistMenuItem* find(const std::vector<HVPlaylistMenuItem>& items, const std::string& title)
{
    for (const auto& i : items) {
        if (i.title.toStdString() == title)
            return &i;
        if (const auto* s = find(i.submenu, title))
            return s;
    }
    return nullptr;
}

// The eight lines of the search submenu are indented by flatten, with separators between the three
// sites. The hosts come from the context, so the titles show the fixture's example hosts.
const std::vector<std::string> kSearch = {
    "  Search Artist in v.example [Y]", "  Search Title in v.example [S]", "  -",
    "  Search Artist in w.example [G]", "  Search Title in w.example [T]", "  -",
    "  Search Artist in s.example [M]", "  Search Title in s.example [Z]"};
// The items every menu ends with. The library-list test reads the refresh line from the end of
// this tail, six lines back.
const std::vector<std::string> kTail = {"Refresh Playlist [r]", "Sort Playlist by Album/Title [s]",
                                        "Sort Playlist by Album/Track [t]", "-", "Delete from Playlist [d]",
                                        "Delete and Move to Trash [x]"};

// Concatenates the expected line groups in the order given.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The fixture gives each menu build canned cue and disc answers. It also records which paths were
// asked about, so tests can prove which lookups happened.
class PlaylistMenu : public ::testing::Test {
protected:
    HVPlaylistMenuContext context(const std::string& path)
    {
        HVPlaylistMenuContext c;
        c.filepath = path;
        c.videoHost = "v.example";
        c.webHost = "w.example";
        c.storeHost = "s.example";
        // The stubs return the fixture's current cue and disc values at call time. A test can
        // therefore change or reset them between builds of the same context.
        c.parseCue = [this](const std::string& p) {
            cueParsed.push_back(p);
            return cue;
        };
        c.discInfo = [this](const std::string& p) {
            discQueries.push_back(p);
            return disc;
        };
        return c;
    }
    std::optional<json> cue;
    std::optional<json> disc;
    std::vector<std::string> cueParsed, discQueries;
    vorn::test::TempDir dir;
};

// The ".Cue" extension is recognised regardless of case and parsed exactly once. The tracks are
// listed from 1 and each item carries its 1-based number as track.
TEST_F(PlaylistMenu, CueSheetTracksCountFromOneAndSplitNeedsOneAudioFile)
{
    cue = json{{{"title", "One"}, {"filename", "A.wav"}},
               {{"title", "Two"}, {"filename", "A.wav"}},
               {{"title", "Three"}, {"filename", "A.wav"}}};
    // Shortcut keys are lower case for the common items and upper case for split and search. The
    // QMenu test shows that upper case maps to Ctrl+Shift.
    const auto m = buildPlaylistMenu(context("/m/album.Cue"));
    EXPECT_EQ(m.title, "PlayItem");
    EXPECT_EQ(lines(m), join({{"Play All [p]", "-", "1. One", "2. Two", "3. Three", "-", "Split Each Tracks [K]", "-",
                               "Show in Finder [f]", "Search"},
                              kSearch, {"-"}, kTail}));
    EXPECT_EQ(cueParsed, std::vector<std::string>{"/m/album.Cue"});
    EXPECT_TRUE(m.isSingleTrack);
    EXPECT_EQ(m.cueTracks, *cue);
    const auto* third = find(m.items, "3. Three");
    ASSERT_TRUE(third);
    EXPECT_EQ(third->action, HVPlaylistAction::PlayTrack);
    EXPECT_EQ(third->track, 3);
    EXPECT_EQ(find(m.items, "Play All")->action, HVPlaylistAction::Play);

    // Split is offered only when every track names the same audio file, no split is running,
    // osVersion is 15 rather than 9, and there is at least one track.
    struct Case {
        json tracks;
        std::int64_t os;
        bool splitRunning, split;
    };
    const Case cases[] = {
        {json{{{"filename", "A"}}, {{"filename", "B"}}, {{"filename", "A"}}}, 15, false, false},
        {*cue, 15, true, false},
        {*cue, 9, false, false},
        {json::array(), 15, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tracks.dump());
        cue = c.tracks;
        auto ctx = context("/m/album.cue");
        ctx.osVersion = c.os;
        ctx.isSpliteRunning = c.splitRunning;
        const auto menu = buildPlaylistMenu(ctx);
        EXPECT_EQ(find(menu.items, "Split Each Tracks") != nullptr, c.split);
    }
    // A sheet that cannot be read: "Play All" and no tracks.
    cue.reset();
    // With the parse stub returning nothing, no track lines come before the file-manager item,
    // which sits at index 3.
    const auto unreadable = buildPlaylistMenu(context("/m/gone.cue"));
    EXPECT_EQ(lines(unreadable)[0], "Play All [p]");
    EXPECT_EQ(lines(unreadable)[3], "Show in Finder [f]");
}

// For a disc image the track numbers shown start at 1, but the track value carried by each item
// starts at 0: "3. Third" carries 2.
TEST_F(PlaylistMenu, SacdImageTracksPlayFromZeroAndOnlyExistingFilesAreQueried)
{
    const std::string iso = dir.file("disc.iso");
    vorn::test::writeFile(iso, "x");
    disc = json{{"artist", "Ann"}, {"track", json{{{"title", "First"}}, {{"title", "Second"}}, {{"title", "Third"}}}}};
    const auto m = buildPlaylistMenu(context(iso));
    EXPECT_EQ(lines(m), join({{"Play All [p]", "-", "1. First", "2. Second", "3. Third", "-",
                               "Split Each Tracks to DFF [F]", "Split Each Tracks to DSF [S]", "-",
                               "Show in Finder [f]", "Search"},
                              kSearch, {"-"}, kTail}));
    // The menu keeps the image path so that a chosen track can be played from it.
    EXPECT_EQ(m.isoFilePath, iso);
    const auto* third = find(m.items, "3. Third");
    ASSERT_TRUE(third);
    EXPECT_EQ(third->track, 2);
    EXPECT_EQ(find(m.items, "1. First")->track, 0);

    // A running split hides the split items for disc images as it does for cue sheets.
    auto running = context(iso);
    running.isSpliteRunning = true;
    EXPECT_EQ(find(buildPlaylistMenu(running).items, "Split Each Tracks to DFF"), nullptr);

    // Disc information without a track list gives a plain "Play All" menu with no track or split
    // items.
    disc = json{{"artist", "Ann"}};  // no track list
    EXPECT_EQ(lines(buildPlaylistMenu(context(iso))),
              join({{"Play All [p]", "-", "Show in Finder [f]", "Search"}, kSearch, {"-"}, kTail}));

    // No disc information, or a path that is no existing file (it could name a network
    // source): the broken-file menu, and nothing is asked for a path that is not a file.
    discQueries.clear();
    disc.reset();
    const std::vector<std::string> brokenLines =
        join({{"A broken music file. Please check!", "-", "Show in Finder [f]", "-"}, kTail});
    // discInfo was asked once, for the existing image. Its empty answer turns the menu into the
    // broken-file menu, which has no play or search items.
    EXPECT_EQ(lines(buildPlaylistMenu(context(iso))), brokenLines);
    EXPECT_EQ(discQueries.size(), 1u);
    disc = json{{"track", json::array()}};
    std::filesystem::create_directory(dir.file("folder.iso"));
    // An address-like path, a missing file and a directory each give the broken-file menu. The
    // query count staying at 1 shows discInfo is never called for them.
    for (const std::string& path : {std::string("10.0.0.5:7000/a.iso"), dir.file("gone.iso"), dir.file("folder.iso")})
        EXPECT_EQ(lines(buildPlaylistMenu(context(path))), brokenLines) << path;
    EXPECT_EQ(discQueries.size(), 1u);
}

// A plain audio file offers the meta-information, convert and sound-editor items. The editor's
// name is shown in the title, and no cue or disc lookup is made.
TEST_F(PlaylistMenu, OtherFilesOfferTheEditorConverterAndSoundEditor)
{
    auto c = context("/m/a.flac");
    c.soundEditor = "wavedit";
    const auto m = buildPlaylistMenu(c);
    EXPECT_EQ(lines(m), join({{"Play [p]", "-", "Meta Information [e]", "Convert [c]", "Open Sound Editor(wavedit) [S]", "-",
                               "Show in Finder [f]", "Search Web"},
                              kSearch, {"-"}, kTail}));
    EXPECT_FALSE(m.isSingleTrack);
    EXPECT_EQ(find(m.items, "Open Sound Editor(wavedit)")->action, HVPlaylistAction::OpenSoundEditor);

    // With no sound editor, osVersion 9 and the library list, only the meta-information item stays
    // between the first two separators.
    c.soundEditor.clear();
    c.osVersion = 9;
    c.isMyPlaylist = false;
    const auto other = lines(buildPlaylistMenu(c));
    EXPECT_EQ(std::vector<std::string>(other.begin(), other.begin() + 4),
              (std::vector<std::string>{"Play [p]", "-", "Meta Information [e]", "-"}));
    // With the library list on show the refresh item imports it.
    EXPECT_EQ(other[other.size() - 6], "Import iTunes Playlist [i]");
    // Only the title of the refresh item changes; it still dispatches the Refresh action.
    EXPECT_EQ(find(buildPlaylistMenu(c).items, "Import iTunes Playlist")->action, HVPlaylistAction::Refresh);
    EXPECT_TRUE(cueParsed.empty());
    EXPECT_TRUE(discQueries.empty());
}

// Building the QMenu turns the key letters into shortcuts and routes a triggered action to the
// callback, with the item that was chosen.
TEST_F(PlaylistMenu, TheQMenuCarriesTheItemsShortcutsAndChoices)
{
    // Creates the Qt application that QMenu needs before any widget is made.
    vorn::test::qtApp();
    cue = json{{{"title", "One"}, {"filename", "A"}}, {{"title", "Two"}, {"filename", "A"}}};
    const auto m = buildPlaylistMenu(context("/m/a.cue"));
    std::vector<HVPlaylistMenuItem> chosen;
    std::unique_ptr<QMenu> menu(makePlaylistQMenu(m, nullptr, [&](const HVPlaylistMenuItem& i) { chosen.push_back(i); }));
    EXPECT_EQ(menu->title(), "PlayItem");
    const auto actions = menu->actions();
    // With two tracks, the actions are Play All, a separator, then "1. One" and "2. Two". So
    // actions[3] is the second track.
    ASSERT_GT(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), "Play All");
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_TRUE(actions[1]->isSeparator());
    // Triggering the action calls the callback synchronously, so chosen can be read straight away.
    actions[3]->trigger();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].title, "2. Two");
    EXPECT_EQ(chosen[0].track, 2);
    QAction* split = nullptr;
    QMenu* search = nullptr;
    for (QAction* a : actions) {
        if (a->text() == "Split Each Tracks")
            split = a;
        if (a->menu() && a->text() == "Search")
            search = a->menu();
    }
    ASSERT_TRUE(split);
    // The upper-case key "K" becomes Ctrl+Shift+K, whereas the lower-case "p" above became Ctrl+P.
    EXPECT_EQ(split->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    ASSERT_TRUE(search);
    // The search submenu holds six items and two separators, as in kSearch.
    EXPECT_EQ(search->actions().size(), 8);
    EXPECT_EQ(search->actions()[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Y));
}

// Bare keys handled by the playlist map to their actions; Backspace and Delete both remove. The
// arrow keys, B and Return are left as None, so other handlers can process them.
TEST(PlaylistKeys, KeyTable)
{
    using K = HVPlaylistKey;
    const std::pair<int, K> cases[] = {
        {Qt::Key_A, K::SearchTitleStore}, {Qt::Key_G, K::SearchTitleWeb}, {Qt::Key_Y, K::SearchTitleVideo},
        {Qt::Key_BracketLeft, K::SetATime}, {Qt::Key_BracketRight, K::SetBTime}, {Qt::Key_Comma, K::SeekBack},
        {Qt::Key_Period, K::SeekFront}, {Qt::Key_Space, K::PlayPause}, {Qt::Key_Backspace, K::Remove},
        {Qt::Key_Delete, K::Remove}, {Qt::Key_Up, K::None}, {Qt::Key_Down, K::None}, {Qt::Key_B, K::None},
        {Qt::Key_Return, K::None},
    };
    for (const auto& [key, action] : cases)
        EXPECT_EQ(playlistKeyAction(key), action) << key;
}

TEST(RepeatModes, CycleAndImages)
{
    // The modes cycle 0, 1, 2, 3 and back to 0. Any value outside that range, such as 7 or -1,
    // restarts the cycle at 0.
    const std::pair<int, int> steps[] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {7, 0}, {-1, 0}};
    for (const auto& [from, to] : steps)
        EXPECT_EQ(hvplayer::nextRepeatMode(from), to) << from;
    // A mode outside 0 to 3 uses the mode 0 image, and the dark variant adds the "Dark" suffix.
    // The shuffle image depends on the first flag, with the second flag choosing dark.
    EXPECT_STREQ(hvplayer::repeatModeImage(0, false), "Repeatallbutton");
    EXPECT_STREQ(hvplayer::repeatModeImage(1, true), "RepeatonebuttonDark");
    EXPECT_STREQ(hvplayer::repeatModeImage(2, false), "Repeatnonebutton");
    EXPECT_STREQ(hvplayer::repeatModeImage(3, true), "RepeatallnonebuttonDark");
    EXPECT_STREQ(hvplayer::repeatModeImage(7, false), "Repeatallbutton");
    EXPECT_STREQ(hvplayer::repeatModeImage(-2, true), "RepeatallbuttonDark");
    EXPECT_STREQ(hvplayer::shuffleImage(true, false), "Shufflebutton");
    EXPECT_STREQ(hvplayer::shuffleImage(false, true), "RepeatbuttonDark");
}

} // namespace
