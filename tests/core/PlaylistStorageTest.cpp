#include "core/HVGlobalData.h"
#include "core/HVSharedRows.h"
#include "core/PlaylistEntry.h"

#include "tests/core/CoreTestHome.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileReplace.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>

// The preparations' pauses go by a clock of the test's: ask() has the lists' saves prepared
// without waiting for the end of a burst.
class PlaylistStorage : public CoreTestHome {
protected:
    std::shared_ptr<platform::ManualTime> time = std::make_shared<platform::ManualTime>();

    void SetUp() override
    {
        CoreTestHome::SetUp();
        HVGlobalData::setStoredPlaylistTime(time, time);
    }
    void TearDown() override
    {
        time->advance(std::chrono::hours(1));  // no preparation left waiting on this clock
        HVGlobalData::waitForStoredPlaylistPreparation();
        HVGlobalData::setStoredPlaylistTime(platform::systemClock(), platform::systemSleeper());
        CoreTestHome::TearDown();
    }

    void ask(HVGlobalData& g)
    {
        // The step comes once the worker sleeps on the burst (a step before it would leave the
        // sleep waiting for another), or after 0.2 s when the worker is busy or has nothing queued.
        const std::uint64_t sleeps = time->sleepCalls();
        HVGlobalData::prepareStoredPlaylistSaves(g);
        time->waitForSleepCalls(sleeps + 1, std::chrono::milliseconds(200));
        time->advance(std::chrono::seconds(10));
    }

    std::string appFile(const std::string& name) const { return dir.path().string() + "/data/Vorn Player/" + name; }
};

TEST_F(PlaylistStorage, SavedPlaylistReadsBackAppendedWithKindsAndUnknownKeys)
{
    FreshGlobalData a;
    nlohmann::json row = {{"id", HVGlobalData::MD5("0+/m/a.flac")}, {"filepath", "/m/a.flac"},
                          {"title", "A"}, {"time", 182.5}, {"track", "01"}, {"custom", {1, 2}}};
    a.playList()->append(row);
    a.playList()->append({{"filepath", "/m/b.dsf"}, {"time", 0}});
    ASSERT_TRUE(HVGlobalData::savePlaylistFile(a));
    EXPECT_TRUE(logged("savePlaylistFile=" + appFile("VornPlayer_Playlist.vnl")));

    FreshGlobalData b;
    b.playList()->append({{"filepath", "/already/here.mp3"}});
    HVGlobalData::readPlaylistFile(b);
    auto rows = b.playList()->snapshot();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["filepath"], "/already/here.mp3");
    EXPECT_EQ(rows[1], row);
    EXPECT_TRUE(rows[1]["time"].is_number_float());
    EXPECT_TRUE(rows[2]["time"].is_number_integer());
}

TEST_F(PlaylistStorage, BadShapesAreSkippedNotFatal)
{
    HVGlobalData::getApplicationPath();
    const std::pair<std::string, std::size_t> cases[] = {
        {R"({"filepath": "/m/a.flac"})", 0},       // an object where the array belongs
        {"not json", 0},
        {R"([1, "x", null, {"filepath": 7}, {"title": "no path"}, {"filepath": "/m/ok.flac"}])", 1},
    };
    for (const auto& [text, kept] : cases) {
        vorn::test::writeFile(appFile("VornPlayer_Playlist.vnl"), text);
        FreshGlobalData g;
        HVGlobalData::readPlaylistFile(g);
        EXPECT_EQ(g.playList()->size(), kept) << text;
    }
    EXPECT_TRUE(logged("Skipped 5 unusable playlist rows in " + appFile("VornPlayer_Playlist.vnl")));
}

TEST_F(PlaylistStorage, LibraryListReadEmptiesFirstAndReportsRows)
{
    FreshGlobalData g;
    g.itunsePlayList()->append({{"filepath", "/old.mp3"}});
    EXPECT_FALSE(HVGlobalData::readiTunesPlaylistFile(g)); // no file: list kept
    EXPECT_EQ(g.itunsePlayList()->size(), 1u);

    HVGlobalData::getApplicationPath();
    vorn::test::writeFile(appFile("iTunes_Playlist.vnl"), "[]");
    EXPECT_FALSE(HVGlobalData::readiTunesPlaylistFile(g));
    EXPECT_TRUE(g.itunsePlayList()->empty());

    vorn::test::writeFile(appFile("iTunes_Playlist.vnl"), "{}");
    g.itunsePlayList()->append({{"filepath", "/old.mp3"}});
    EXPECT_FALSE(HVGlobalData::readiTunesPlaylistFile(g));
    EXPECT_TRUE(g.itunsePlayList()->empty());

    g.itunsePlayList()->append({{"filepath", "/lib/x.m4a"}, {"track", 3}});
    ASSERT_TRUE(HVGlobalData::saveiTunesPlaylistFile(g));
    FreshGlobalData h;
    h.itunsePlayList()->append({{"filepath", "/old.mp3"}});
    EXPECT_TRUE(HVGlobalData::readiTunesPlaylistFile(h));
    EXPECT_EQ(h.itunsePlayList()->snapshot(), g.itunsePlayList()->snapshot());
}

// A save that finds the list as it was read or last written leaves the stored file alone (a
// quit with nothing changed costs nothing and rewrites nothing); a changed list, a list that
// held other rows before the read, or a file changed or removed meanwhile is written.
TEST_F(PlaylistStorage, AnUnchangedListIsNotWrittenAgain)
{
    HVGlobalData::getApplicationPath();
    const std::string file = appFile("VornPlayer_Playlist.vnl");
    // Not the program's own layout, so that a rewrite shows.
    const std::string stored = R"([{"filepath":"/m/a.flac","title":"A"},{"filepath":"/m/b.flac","x":[1]}])";
    auto rowsIn = [&] { return platform::json::parse(vorn::test::readFile(file)).value().size(); };

    vorn::test::writeFile(file, stored);
    FreshGlobalData g;
    HVGlobalData::readPlaylistFile(g);
    ASSERT_TRUE(HVGlobalData::savePlaylistFile(g));
    EXPECT_EQ(vorn::test::readFile(file), stored);
    ASSERT_TRUE(HVGlobalData::savePlaylistFile(g));
    EXPECT_EQ(vorn::test::readFile(file), stored);

    g.playList()->append({{"filepath", "/m/c.flac"}});
    ASSERT_TRUE(HVGlobalData::savePlaylistFile(g));
    EXPECT_EQ(rowsIn(), 3u);
    const std::string written = vorn::test::readFile(file);
    ASSERT_TRUE(HVGlobalData::savePlaylistFile(g));  // unchanged since its own write
    EXPECT_EQ(vorn::test::readFile(file), written);

    vorn::test::writeFile(file, "[]");  // another program changed the file meanwhile
    ASSERT_TRUE(HVGlobalData::savePlaylistFile(g));
    EXPECT_EQ(rowsIn(), 3u);
    std::filesystem::remove(file);
    ASSERT_TRUE(HVGlobalData::savePlaylistFile(g));
    EXPECT_EQ(rowsIn(), 3u);

    // Rows read after others: the list is not the file.
    vorn::test::writeFile(file, stored);
    FreshGlobalData h;
    h.playList()->append({{"filepath", "/m/first.flac"}});
    HVGlobalData::readPlaylistFile(h);
    ASSERT_TRUE(HVGlobalData::savePlaylistFile(h));
    EXPECT_EQ(rowsIn(), 3u);

    // The library list the same way.
    vorn::test::writeFile(appFile("iTunes_Playlist.vnl"), stored);
    FreshGlobalData l;
    ASSERT_TRUE(HVGlobalData::readiTunesPlaylistFile(l));
    ASSERT_TRUE(HVGlobalData::saveiTunesPlaylistFile(l));
    EXPECT_EQ(vorn::test::readFile(appFile("iTunes_Playlist.vnl")), stored);
    l.itunsePlayList()->modify([](HVRows& rows) { rows.erase(rows.begin()); });
    ASSERT_TRUE(HVGlobalData::saveiTunesPlaylistFile(l));
    EXPECT_EQ(platform::json::parse(vorn::test::readFile(appFile("iTunes_Playlist.vnl"))).value().size(), 1u);
}

// Rows of every shape another version or a user's hand may have left, in the layout the program
// writes: a save after a change writes each one back as it stood.
TEST_F(PlaylistStorage, StoredRowsOfEveryShapeAreWrittenBackByteForByte)
{
    HVGlobalData::getApplicationPath();
    const std::string file = appFile("VornPlayer_Playlist.vnl");
    const std::string stored = "[\n"
        "    {\n"
        "        \"album\": \"Kind of Blue\",\n"
        "        \"artist\": \"Miles Davis\",\n"
        "        \"disc\": \"01\",\n"
        "        \"filepath\": \"/home/u/Music/Miles Davis/Kind of Blue/01 So What.flac\",\n"
        "        \"format\": \"24Bit\",\n"
        "        \"genre\": \"Jazz\",\n"
        "        \"id\": \"0cc175b9c0f1b6a831c399e269772661\",\n"
        "        \"rate\": \"96kHz\",\n"
        "        \"time\": 545.5,\n"
        "        \"title\": \"So What\",\n"
        "        \"track\": \"01\",\n"
        "        \"type\": \"FLAC\"\n"
        "    },\n"
        "    {\n"
        "        \"\": \"a key without a name\",\n"
        "        \"album\": [\n"
        "            \"A\",\n"
        "            \"B\"\n"
        "        ],\n"
        "        \"artist\": null,\n"
        "        \"fileSize\": 12,\n"
        "        \"filepath\": \"/m/b.flac\",\n"
        "        \"time\": \"3:00\",\n"
        "        \"title\": 7,\n"
        "        \"track\": {\n"
        "            \"n\": 1\n"
        "        },\n"
        "        \"zz\": true\n"
        "    },\n"
        "    {\n"
        "        \"filepath\": \"/m/c.flac\",\n"
        "        \"id\": \"\",\n"
        "        \"time\": 0\n"
        "    },\n"
        "    {\n"
        "        \"custom\": [\n"
        "            1,\n"
        "            2.5,\n"
        "            \"x\"\n"
        "        ],\n"
        "        \"filepath\": \"/m/\\u0001d \xc3\xa9\\\"q\\\".flac\",\n"
        "        \"time\": -3\n"
        "    }\n"
        "]";
    vorn::test::writeFile(file, stored);
    FreshGlobalData g;
    HVGlobalData::readPlaylistFile(g);
    ASSERT_EQ(g.playList()->size(), 4u);
    g.playList()->modify([](HVRows& rows) { std::swap(rows[0], rows[1]); });
    g.playList()->modify([](HVRows& rows) { std::swap(rows[0], rows[1]); });
    ASSERT_TRUE(HVGlobalData::savePlaylistFile(g));
    EXPECT_TRUE(logged("savePlaylistFile=" + file));
    EXPECT_FALSE(logged("Playlist unchanged, not written: " + file));
    EXPECT_EQ(vorn::test::readFile(file), stored);
}

// A stored playlist damaged in one place (a stray byte inside a row, between rows or outside a
// row's texts, a file cut short) shows every row that still reads; the file is kept aside, since
// the next save writes over it.
TEST_F(PlaylistStorage, ADamagedStoredPlaylistKeepsEveryRowThatReads)
{
    HVGlobalData::getApplicationPath();
    const std::string file = appFile("VornPlayer_Playlist.vnl");
    const auto row = [](const char* name, const std::string& extra = "") {
        return std::string("    {\n        \"filepath\": \"/m/") + name + ".flac\",\n        \"time\": 3" + extra + "\n    }";
    };
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> paths;
    } cases[] = {
        {"a byte that is no UTF-8 inside a row's text",
         "[\n" + row("a") + ",\n" + row("b\xff") + ",\n" + row("c") + "\n]", {"/m/a.flac", "/m/c.flac"}},
        {"a stray byte between rows", "[\n" + row("a") + ",\n x" + row("b") + ",\n" + row("c") + "\n]",
         {"/m/a.flac", "/m/b.flac", "/m/c.flac"}},
        {"a stray byte outside a row's texts", "[\n" + row("a") + ",\n" + row("b", "x") + ",\n" + row("c") + "\n]",
         {"/m/a.flac", "/m/c.flac"}},
        {"cut short inside the last row", "[\n" + row("a") + ",\n" + row("b") + ",\n" + row("c").substr(0, 20),
         {"/m/a.flac", "/m/b.flac"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file + ".damaged");
        vorn::test::writeFile(file, c.text);
        FreshGlobalData g;
        HVGlobalData::readPlaylistFile(g);
        std::vector<std::string> paths;
        for (const auto& entry : g.playList()->snapshot())
            paths.push_back(entry[PlaylistEntry::filepath].get<std::string>());
        EXPECT_EQ(paths, c.paths);
        EXPECT_EQ(vorn::test::readFile(file + ".damaged"), c.text);
    }
}

// A stored playlist nested deeper than any playlist is refused like any unreadable one: kept
// aside, the list left empty, never a crash.
TEST_F(PlaylistStorage, ADeeplyNestedStoredPlaylistIsKeptAside)
{
    HVGlobalData::getApplicationPath();
    const std::string file = appFile("VornPlayer_Playlist.vnl");
    const std::string nested = std::string(30000, '[') + std::string(30000, ']');
    vorn::test::writeFile(file, nested);
    FreshGlobalData g;
    HVGlobalData::readPlaylistFile(g);
    EXPECT_TRUE(g.playList()->empty());
    EXPECT_EQ(vorn::test::readFile(file + ".damaged"), nested);
    EXPECT_TRUE(logged("A JSON text nested deeper than 512 levels is not read"));
}

// The library import saves its list on its own thread. A quit that comes meanwhile waits for
// that save and then writes the list as it is, so the file never ends with the older rows.
TEST_F(PlaylistStorage, AQuitDuringABackgroundSaveWaitsAndWritesTheLastState)
{
    HVGlobalData::getApplicationPath();
    const std::string file = appFile("iTunes_Playlist.vnl");
    FreshGlobalData g;
    g.itunsePlayList()->append({{"filepath", "/m/a.flac"}});

    std::promise<void> entered, release;
    std::shared_future<void> go = release.get_future().share();
    std::mutex mutex;
    std::vector<std::size_t> rowsWritten;
    const auto previous = HVGlobalData::setStoredListWriter([&, first = true](platform::FileReplacement& file,
                                                                             std::string_view text) mutable {
        if (std::exchange(first, false)) {
            entered.set_value();
            go.wait();  // the background save is still writing
        }
        {
            const std::lock_guard lock(mutex);
            rowsWritten.push_back(platform::json::parse(text).value().size());
        }
        return file.write(text);
    });
    std::thread import([&] { EXPECT_TRUE(HVGlobalData::saveiTunesPlaylistFile(g)); });
    entered.get_future().wait();
    g.itunsePlayList()->append({{"filepath", "/m/b.flac"}});  // changed while that save runs
    std::thread quit([&] { EXPECT_TRUE(HVGlobalData::saveiTunesPlaylistFile(g)); });
    release.set_value();
    import.join();
    quit.join();
    HVGlobalData::setStoredListWriter(previous);

    EXPECT_EQ(rowsWritten, (std::vector<std::size_t>{1, 2}));
    const nlohmann::json stored = platform::json::parse(vorn::test::readFile(file)).value();
    EXPECT_EQ(stored, g.itunsePlayList()->snapshot());
    ASSERT_TRUE(HVGlobalData::saveiTunesPlaylistFile(g));
    EXPECT_TRUE(logged("Playlist unchanged, not written: " + file));
}

// A large list is written in shares by several threads at once: the file is still the whole
// array's text, rows of every shape in their order.
TEST_F(PlaylistStorage, ALargeListIsWrittenAsTheWholeArraysText)
{
    HVGlobalData::getApplicationPath();
    FreshGlobalData g;
    nlohmann::json entries = nlohmann::json::array();
    for (int i = 0; i < 30001; ++i) {
        nlohmann::json row = {{"filepath", "/m/" + std::to_string(i) + ".flac"}, {"time", i % 3 ? 0.5 * i : i}};
        if (i % 7 == 0)
            row["artist"] = std::string("Caf\xc3\xa9 \xe9");  // a byte that is not UTF-8 too
        if (i % 11 == 0)
            row["custom"] = {{"n", i}, {"list", {1, "x"}}};
        entries.push_back(row);
    }
    g.playList()->assign(entries);
    ASSERT_TRUE(HVGlobalData::savePlaylistFile(g));
    EXPECT_EQ(vorn::test::readFile(appFile("VornPlayer_Playlist.vnl")), platform::json::dumpPretty(entries).value());
}

namespace {

// The names in the folder that are temporaries of the program's replacements.
std::vector<std::string> temporariesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (platform::isTemporaryName(entry.path().filename().string()))
            names.push_back(entry.path().filename().string());
    return names;
}

// Counts the texts written into temporaries of the stored own list, by their rows.
class WrittenRows {
public:
    explicit WrittenRows(std::string target) : target_(std::move(target))
    {
        previous_ = HVGlobalData::setStoredListWriter([this](platform::FileReplacement& file, std::string_view text) {
            if (file.targetPath() == target_) {
                const std::lock_guard lock(mutex_);
                rows_.push_back(platform::json::parse(text).value().size());
                written_.notify_all();
            }
            if (before)
                before(file);
            return file.write(text);
        });
    }
    ~WrittenRows() { HVGlobalData::setStoredListWriter(previous_); }

    std::vector<std::size_t> rows() const
    {
        const std::lock_guard lock(mutex_);
        return rows_;
    }
    // Waits (at most 5 s) until `count` texts were written; returns them.
    std::vector<std::size_t> waitForWrites(std::size_t count) const
    {
        std::unique_lock lock(mutex_);
        written_.wait_for(lock, std::chrono::seconds(5), [&] { return rows_.size() >= count; });
        return rows_;
    }
    // Runs before each text is written (set before the first save).
    std::function<void(platform::FileReplacement&)> before;

private:
    std::string target_;
    mutable std::mutex mutex_;
    mutable std::condition_variable written_;
    std::vector<std::size_t> rows_;
    HVGlobalData::StoredListWriter previous_;
};

} // namespace

// After a change the save is prepared beside the stored file: the file itself stays as it was,
// so Revert reads the stored rows, and the quit only puts the prepared text in its place.
TEST_F(PlaylistStorage, AChangesSaveIsPreparedAndTheQuitOnlyPutsItInPlace)
{
    const std::string folder = HVGlobalData::getApplicationPath();
    const std::string file = appFile("VornPlayer_Playlist.vnl");
    const std::string stored = R"([{"filepath":"/m/a.flac","title":"A"},{"filepath":"/m/b.flac","x":[1]}])";
    vorn::test::writeFile(file, stored);
    FreshGlobalData g;
    HVGlobalData::readPlaylistFile(g);
    WrittenRows written(file);

    ask(g);  // nothing changed: nothing to prepare
    HVGlobalData::waitForStoredPlaylistPreparation();
    EXPECT_TRUE(written.rows().empty());

    g.playList()->modify([](HVRows& rows) { std::swap(rows[0], rows[1]); });
    ask(g);
    ask(g);  // asked again for the same rows
    HVGlobalData::waitForStoredPlaylistPreparation();
    EXPECT_EQ(written.rows(), std::vector<std::size_t>{2});
    EXPECT_EQ(vorn::test::readFile(file), stored);
    EXPECT_EQ(temporariesIn(folder).size(), 2u);  // the own list's and the empty library list's
    const auto reverted = HVGlobalData::readStoredPlaylist();
    ASSERT_TRUE(reverted);
    EXPECT_EQ(arrayOf(*reverted), platform::json::parse(stored).value());

    ASSERT_TRUE(HVGlobalData::saveiTunesPlaylistFile(g));
    ASSERT_TRUE(HVGlobalData::savePlaylistFile(g));
    EXPECT_EQ(written.rows(), std::vector<std::size_t>{2});  // not written again
    EXPECT_EQ(vorn::test::readFile(file), platform::json::dumpPretty(g.playList()->snapshot()).value());
    EXPECT_EQ(vorn::test::readFile(appFile("iTunes_Playlist.vnl")), "[]");
    EXPECT_TRUE(temporariesIn(folder).empty());
    ASSERT_TRUE(HVGlobalData::savePlaylistFile(g));
    EXPECT_TRUE(logged("Playlist unchanged, not written: " + file));

    // A list brought back to what the file holds drops the temporary prepared for its change.
    g.playList()->append({{"filepath", "/m/c.flac"}});
    ask(g);
    HVGlobalData::waitForStoredPlaylistPreparation();
    EXPECT_EQ(temporariesIn(folder).size(), 1u);
    g.playList()->assign(HVRows());
    HVGlobalData::readPlaylistFile(g);
    ask(g);
    HVGlobalData::waitForStoredPlaylistPreparation();
    EXPECT_TRUE(temporariesIn(folder).empty());
}

// Changes that come one after another are prepared once, after the last of them, or 3 s after
// the first when they go on; the quit writes a change still waiting to be prepared itself.
TEST_F(PlaylistStorage, ABurstOfChangesIsWrittenOnceAfterIt)
{
    HVGlobalData::getApplicationPath();
    const std::string file = appFile("VornPlayer_Playlist.vnl");
    using std::chrono::milliseconds;
    const struct {
        const char* name;
        int changes;
        milliseconds apart;
        milliseconds quietAfter;  // from the last change to the write
    } cases[] = {
        {"a burst, then nothing", 4, milliseconds(500), milliseconds(750)},
        {"changes that go on", 8, milliseconds(400), milliseconds(200)},  // 3 s after the first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        FreshGlobalData g;
        ASSERT_TRUE(HVGlobalData::saveiTunesPlaylistFile(g));  // only the own list changes
        WrittenRows written(file);
        for (int i = 0; i < c.changes; ++i) {
            if (i > 0)
                time->advance(c.apart);
            const std::uint64_t pauses = time->sleepCalls();
            g.playList()->append({{"filepath", "/m/" + std::to_string(i) + ".flac"}});
            HVGlobalData::prepareStoredPlaylistSaves(g);
            if (i == 0) {
                ASSERT_TRUE(time->waitForSleepCalls(pauses + 1));  // the first change waits
            } else {
                // The next step comes once the worker sleeps on the burst again (a step before
                // it would leave that sleep waiting for another), or after 0.2 s when it sleeps on.
                time->waitForSleepCalls(pauses + 1, milliseconds(200));
            }
        }
        time->advance(c.quietAfter - milliseconds(1));
        EXPECT_TRUE(written.rows().empty());
        time->advance(milliseconds(1));
        EXPECT_EQ(written.waitForWrites(1), std::vector<std::size_t>{std::size_t(c.changes)});
        HVGlobalData::waitForStoredPlaylistPreparation();
        EXPECT_EQ(written.rows().size(), 1u);

        // A change the quit finds still waiting is written by the quit; its preparation then
        // has nothing left to write.
        g.playList()->append({{"filepath", "/m/last.flac"}});
        HVGlobalData::prepareStoredPlaylistSaves(g);
        ASSERT_TRUE(HVGlobalData::savePlaylistFile(g));
        EXPECT_EQ(vorn::test::readFile(file), platform::json::dumpPretty(g.playList()->snapshot()).value());
        time->advance(std::chrono::seconds(10));
        HVGlobalData::waitForStoredPlaylistPreparation();
        EXPECT_EQ(written.rows(), (std::vector<std::size_t>{std::size_t(c.changes), std::size_t(c.changes) + 1}));
        EXPECT_TRUE(temporariesIn(HVGlobalData::getApplicationPath()).empty());
    }
}

// The list changes while its save is being prepared, or after, with no new preparation asked
// for: the quit waits for a running preparation and then writes the list as it is.
TEST_F(PlaylistStorage, AQuitAfterAChangeTheSaveDoesNotHoldWritesTheLastState)
{
    HVGlobalData::getApplicationPath();
    const std::string file = appFile("VornPlayer_Playlist.vnl");
    for (const bool duringPreparation : {true, false}) {
        SCOPED_TRACE(duringPreparation ? "during the preparation" : "after it");
        std::filesystem::remove(file);
        FreshGlobalData g;
        g.playList()->append({{"filepath", "/m/a.flac"}});
        g.playList()->append({{"filepath", "/m/b.flac"}});
        std::promise<void> entered, release;
        std::shared_future<void> go = release.get_future().share();
        WrittenRows written(file);
        written.before = [&, first = duringPreparation](platform::FileReplacement& replacement) mutable {
            if (replacement.targetPath() == file && std::exchange(first, false)) {
                entered.set_value();
                go.wait();
            }
        };
        ask(g);
        if (duringPreparation)
            entered.get_future().wait();
        else
            HVGlobalData::waitForStoredPlaylistPreparation();
        g.playList()->append({{"filepath", "/m/c.flac"}});
        std::thread quit([&] { EXPECT_TRUE(HVGlobalData::savePlaylistFile(g)); });
        release.set_value();
        quit.join();
        HVGlobalData::waitForStoredPlaylistPreparation();

        EXPECT_EQ(written.rows(), (std::vector<std::size_t>{2, 3}));
        EXPECT_EQ(vorn::test::readFile(file), platform::json::dumpPretty(g.playList()->snapshot()).value());
        ASSERT_TRUE(HVGlobalData::saveiTunesPlaylistFile(g));
        EXPECT_TRUE(temporariesIn(HVGlobalData::getApplicationPath()).empty());
    }
}

// A change while a long list's save is being prepared stops that preparation at its next piece:
// only the newer rows are written in full, and the quit puts them in place.
TEST_F(PlaylistStorage, AChangeStopsThePreparationOfTheOlderRows)
{
    HVGlobalData::getApplicationPath();
    const std::string file = appFile("VornPlayer_Playlist.vnl");
    FreshGlobalData g;
    g.playList()->modify([](HVRows& rows) {
        for (int i = 0; i < 40001; ++i)  // three pieces of the piece writer
            rows.push_back(makeRow({{"filepath", "/m/" + std::to_string(i) + ".flac"}}));
    });
    std::mutex mutex;
    std::map<std::string, int> writes;  // by temporary
    std::promise<void> entered, release;
    std::shared_future<void> go = release.get_future().share();
    bool first = true;
    const auto previous = HVGlobalData::setStoredListWriter([&](platform::FileReplacement& replacement,
                                                                std::string_view text) {
        if (replacement.targetPath() == file) {
            bool wait = false;
            {
                const std::lock_guard lock(mutex);
                ++writes[replacement.temporaryPath()];
                wait = std::exchange(first, false);
            }
            if (wait) {
                entered.set_value();
                go.wait();
            }
        }
        return replacement.write(text);
    });
    ask(g);
    entered.get_future().wait();
    g.playList()->append({{"filepath", "/m/new.flac"}});
    ask(g);
    release.set_value();
    HVGlobalData::waitForStoredPlaylistPreparation();
    const auto prepared = writes;
    ASSERT_TRUE(HVGlobalData::savePlaylistFile(g));
    HVGlobalData::setStoredListWriter(previous);

    std::vector<int> counts;
    for (const auto& [temporary, count] : prepared)
        counts.push_back(count);
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<int>{1, 5}));  // "[" only; "[", three pieces, "]"
    EXPECT_EQ(writes, prepared);                   // the quit wrote nothing itself
    EXPECT_EQ(vorn::test::readFile(file), platform::json::dumpPretty(g.playList()->snapshot()).value());
    ASSERT_TRUE(HVGlobalData::saveiTunesPlaylistFile(g));
    EXPECT_TRUE(temporariesIn(HVGlobalData::getApplicationPath()).empty());
}

// A temporary that a crash left beside the stored file is never read as the list; the next
// replacement of the file removes it, and only names of the program's own pattern go.
TEST_F(PlaylistStorage, ATemporaryACrashLeftIsNeverReadAndIsSweptByTheNextSave)
{
    const std::string folder = HVGlobalData::getApplicationPath();
    const std::string file = appFile("VornPlayer_Playlist.vnl");
    const std::string stored = R"([{"filepath":"/m/a.flac"}])";
    const std::string crashLeft = folder + "/.VornPlayer_Playlist.vnl.vorn-partial-Ab12Cd";
    const std::vector<std::string> users = {folder + "/.VornPlayer_Playlist.vnl.backup",
                                            folder + "/.VornPlayer_Playlist.vnl.Ab12Cd",
                                            folder + "/VornPlayer_Playlist.vnl.vorn-partial-Ab12Cd"};
    vorn::test::writeFile(file, stored);
    vorn::test::writeFile(crashLeft, R"([{"filepath":"/m/crash.flac"},{"filepath":"/m/crash2.flac"}])");
    for (const std::string& user : users)
        vorn::test::writeFile(user, "[]");

    FreshGlobalData g;
    HVGlobalData::readPlaylistFile(g);
    EXPECT_EQ(g.playList()->snapshot(), platform::json::parse(stored).value());
    g.playList()->append({{"filepath", "/m/b.flac"}});
    ask(g);
    HVGlobalData::waitForStoredPlaylistPreparation();
    EXPECT_FALSE(std::filesystem::exists(crashLeft));
    EXPECT_EQ(vorn::test::readFile(file), stored);
    ASSERT_TRUE(HVGlobalData::savePlaylistFile(g));
    EXPECT_EQ(vorn::test::readFile(file), platform::json::dumpPretty(g.playList()->snapshot()).value());
    for (const std::string& user : users)
        EXPECT_EQ(vorn::test::readFile(user), "[]") << user;
}

// The stored playlists, the settings and the defaults tell what was played and from where: they
// are made for their owner alone, whatever the umask, and one an older version left readable by
// others becomes so at its next save.
TEST_F(PlaylistStorage, TheStoredFilesAreTheOwnersAlone)
{
    const std::string folder = HVGlobalData::getApplicationPath();
    FreshGlobalData g;
    g.playList()->append({{"filepath", "/m/a.flac"}});
    platform::UserDefaults defaults(platform::UserDefaults::standardPath());
    defaults.set("outFolder", "/m/out");
    const std::pair<std::string, std::function<bool()>> files[] = {
        {appFile("VornPlayer_Playlist.vnl"), [&] { return HVGlobalData::savePlaylistFile(g); }},
        {appFile("iTunes_Playlist.vnl"), [&] { return HVGlobalData::saveiTunesPlaylistFile(g); }},
        {appFile("VornPlayer_Setup.json"), [&] { return HVGlobalData::saveSetupData(g); }},
        {platform::UserDefaults::standardPath(), [&] { return defaults.synchronize(); }},
    };
    const mode_t mask = ::umask(0);
    const auto mode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(07777);
    };
    for (const auto& [path, save] : files) {
        SCOPED_TRACE(path);
        std::filesystem::remove(path);
        ASSERT_TRUE(save());
        EXPECT_EQ(mode(path), 0600u);
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        for (const auto& list : {g.playList(), g.itunsePlayList()})
            list->append({{"filepath", "/m/b.flac"}});  // so the lists are written again
        ASSERT_TRUE(save());
        EXPECT_EQ(mode(path), 0600u);
    }
    ::umask(mask);
}
