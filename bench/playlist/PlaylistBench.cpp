// The player window over a stored playlist of realistic rows (paths 5 to 12 folders deep, a tenth
// of the names not ASCII, every column filled), driven as a user drives it: the start until the
// window is idle, keys into the search field (letters, Ctrl+A after a letter, the key that empties
// it), Edit > Select All, the two Playlist sorts, a row's tag update, Edit > Revert Playlist and
// the quit's save with nothing changed and after a change (at once, while the change's save is
// being prepared, and once it is ready). Work that the window hands to a worker lands back on the
// window's thread later; each step's figure is the longest the window's thread is busy at once, at
// the step or at a landing (its CPU time: the time the window is frozen for), against 50 ms; the
// wall time until everything landed is given beside it. The start is also given as the whole
// process's CPU time, against 0.6 s at 100,000 rows and 4 s at 1,000,000; the quits after a change
// as their wall time, against 1 s; the memory a row takes above its text, against 1 KB; and the
// bytes written to the stored list for bursts of 1, 10 and 1,000 row changes, against one
// list's size. Row counts come from the arguments (default 10000 100000 1000000).

#include "app/HVMainMenu.h"
#include "app/HVPlayerWindowController.h"
#include "app/HVPlayerWindowUi.h"
#include "app/HVPlaylistTableView.h"
#include "app/HVSearchField.h"
#include "core/HVGlobalData.h"
#include "core/PlaylistEntry.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileReplace.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/NamedImage.h"
#include "platform/ui/QtMainQueue.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double threadSeconds()
{
    return cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

double processSeconds()
{
    return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs what is queued until nothing is left, as the window does before it is idle.
void settle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// How long the window's thread was busy for a step: at the step itself and at each landing of
// what the step handed to a worker (CPU time), and the wall time until all of it landed.
struct Busy {
    double longest = 0;
    double wall = 0;
};

Busy measure(const std::function<void()>& step, const std::function<void()>& waitForWorkers)
{
    Busy busy;
    const double wallStart = wallSeconds();
    double start = threadSeconds();
    step();
    settle();
    busy.longest = threadSeconds() - start;
    // A landing may hand on more work (a sort lands, the search is found again in its order).
    for (int round = 0; round < 3; ++round) {
        waitForWorkers();
        start = threadSeconds();
        settle();
        busy.longest = std::max(busy.longest, threadSeconds() - start);
    }
    busy.wall = wallSeconds() - wallStart;
    return busy;
}

// Bytes the heap has handed out and not taken back.
long heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>(info.uordblks + info.hblkhd);
}

std::string pick(const std::vector<std::string>& pool, std::size_t i)
{
    return pool[i % pool.size()];
}

// Row i of the list; `textBytes` grows by the bytes of its keys and texts.
json makeRow(std::size_t i, std::size_t& textBytes)
{
    static const std::vector<std::string> artists = {"Johann Sebastian Bach", "Miles Davis", "The Beatles",
                                                     "Nina Simone", "Ludwig van Beethoven", "Aretha Franklin",
                                                     "Radiohead", "Ella Fitzgerald", "Herbie Hancock"};
    static const std::vector<std::string> foreign = {"Sigur R\xc3\xb3s", "Die Stra\xc3\x9f" "enmusikanten",
                                                     "\xce\x9c\xce\xb9\xce\xba\xcf\x81\xce\xbf\xcf\x8d \xce\xa7\xce\xbf\xcf\x81\xcf\x8c\xcf\x82",
                                                     "\xd0\x9a\xd0\xb8\xd0\xbd\xd0\xbe", "Caf\xc3\xa9 Tacvba"};
    static const std::vector<std::string> words = {"Blue", "Night", "Morning", "River", "Fugue", "Sonata",
                                                   "Dance", "Light", "Garden", "Road", "Winter", "Echo"};
    static const std::vector<std::string> genres = {"Classical", "Jazz", "Rock", "Soul", "Electronic", "Pop"};
    const bool notAscii = i % 10 == 3;
    const std::string artist = notAscii ? pick(foreign, i / 10) : pick(artists, i / 7);
    const std::string album = pick(words, i / 12) + " " + pick(words, i / 97) + " " + std::to_string(i / 12 % 500);
    const std::string title = pick(words, i) + " " + pick(words, i / 3 + 5) + " No. " + std::to_string(i % 12 + 1);
    std::string path = "/home/listener/Music";
    const std::size_t depth = 5 + i % 8;  // folders below the root, counting the three above
    for (std::size_t d = 3; d < depth - 2; ++d)
        path += "/Collection " + std::to_string((i / (d * 31)) % 40);
    path += "/" + artist + "/" + album + "/" + std::to_string(i % 12 + 1) + " " + title + ".flac";
    char track[8];
    std::snprintf(track, sizeof track, "%02zu", i % 12 + 1);
    json row = {
        {PlaylistEntry::id, HVGlobalData::MD5(std::to_string(i + 1) + "+" + path)},
        {PlaylistEntry::filepath, path},
        {PlaylistEntry::artist, artist},
        {PlaylistEntry::title, title},
        {PlaylistEntry::album, album},
        {PlaylistEntry::disc, "01"},
        {PlaylistEntry::track, track},
        {PlaylistEntry::type, "FLAC"},
        {PlaylistEntry::time, 180.5 + static_cast<double>(i % 300)},
        {PlaylistEntry::format, "24Bit"},
        {PlaylistEntry::rate, "96kHz"},
        {PlaylistEntry::genre, pick(genres, i / 5)},
    };
    for (const auto& [key, value] : row.items())
        textBytes += key.size() + (value.is_string() ? value.get_ref<const std::string&>().size() : sizeof(double));
    return row;
}

void print(std::size_t rows, const char* name, double value, double goal, const char* unit, const char* extra = "")
{
    std::printf("playlist %zu rows, %s: %.3f %s (%.2f of the %.3f %s goal)%s\n", rows, name, value, unit,
                value / goal, goal, unit, extra);
    std::fflush(stdout);
}

void print(std::size_t rows, const char* name, const Busy& busy)
{
    char wall[64];
    std::snprintf(wall, sizeof wall, ", %.3f s until it all landed", busy.wall);
    print(rows, name, busy.longest, 0.05, "s", wall);
}

// The start's goal for the whole process: 0.6 s up to 100,000 rows, 4 s at 1,000,000.
double startGoal(std::size_t rows)
{
    const double r = static_cast<double>(rows);
    return r <= 100000 ? 0.6 : 0.6 + (r - 100000) * 3.4 / 900000;
}

void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(w, k, modifiers);
}

void run(std::size_t count)
{
    auto& g = HVGlobalData::theGlobalData();
    const std::string stored = HVGlobalData::getApplicationPath() + "/VornPlayer_Playlist.vnl";
    std::size_t textBytes = 0;
    {
        json rows = json::array();
        for (std::size_t i = 0; i < count; ++i)
            rows.push_back(makeRow(i, textBytes));
        // All UTF-8: the layout the player writes itself.
        if (!platform::writeFileAtomically(stored, rows.dump(4)))
            std::abort();
    }
    std::remove((HVGlobalData::getApplicationPath() + "/iTunes_Playlist.vnl").c_str());
    for (const auto& l : {g.playList(), g.itunsePlayList(), g.searchPlayList()})
        l->clear();
    g.setIndexPlaying(-1);
    g.setIsMyPlaylist(true);
    g.setIsPlayListOn(true);
    g.setPlaylistSort(0);
    settle();

    HVMainMenu menu;
    std::shared_ptr<HVPlayerWindowController> c;
    const long before = heapInUse();
    const double processStart = processSeconds();
    const double threadStart = threadSeconds();
    {
        HVPlayerWindowDeps deps;
        deps.mainMenu = menu.menuBar();
        deps.startThreads = false;
        deps.outputDevices = [] { return json::array(); };
        deps.deviceBits = [] { return 32u; };
        deps.createAssertion = [](bool, const QString&) { return 1u; };
        deps.releaseAssertion = [](std::uint32_t) {};
        deps.readMusicLibrary = [] { return std::optional<std::vector<platform::library::MusicLibraryItem>>(); };
        c = HVPlayerWindowController::create(std::move(deps));
        c->showWindow();
        settle();
    }
    const double startThread = threadSeconds() - threadStart;
    const double startProcess = processSeconds() - processStart;
    const double perRow = static_cast<double>(heapInUse() - before) / static_cast<double>(count) -
                          static_cast<double>(textBytes) / static_cast<double>(count);
    if (g.playList()->size() != count)
        std::abort();
    const auto workers = [&c] { c->waitForListWork(); };
    // The menu items reach the window as the application delegate connects them.
    const std::pair<QAction*, void (HVPlayerWindowController::*)()> items[] = {
        {menu.selectAll, &HVPlayerWindowController::selectPlaylistAll},
        {menu.revertPlaylist, &HVPlayerWindowController::revertPlaylistAll},
        {menu.sortList, &HVPlayerWindowController::sortPlaylistByAlbum},
        {menu.sortListTrack, &HVPlayerWindowController::sortPlaylistByTrack},
    };
    for (const auto& [action, command] : items) {
        action->setEnabled(true);
        QObject::connect(action, &QAction::triggered, c.get(), [&c, command = command] { (c.get()->*command)(); });
    }
    QWidget* window = c->window();
    QApplication::setActiveWindow(window);
    HVSearchField* field = c->ui().searchPlaylist;
    field->setFocus();
    settle();

    // The first key comes at once: the texts folded at load may still be on their way.
    std::vector<Busy> keys;
    keys.push_back(measure([&] { key(field, Qt::Key_E); }, workers));
    const Busy selectText = measure([&] { key(field, Qt::Key_A, Qt::ControlModifier); }, workers);
    key(field, Qt::Key_End);
    for (const Qt::Key k : {Qt::Key_L, Qt::Key_L, Qt::Key_A})
        keys.push_back(measure([&] { key(field, k); }, workers));
    key(field, Qt::Key_A, Qt::ControlModifier);
    const Busy clear = measure([&] { key(field, Qt::Key_Backspace); }, workers);
    if (!field->text().isEmpty())
        std::abort();

    c->ui().mPlaylist->setFocus();
    const Busy selectAll = measure([&] { menu.selectAll->trigger(); }, workers);
    const Busy sortAlbum = measure([&] { menu.sortList->trigger(); }, workers);
    const Busy sortTrack = measure([&] { menu.sortListTrack->trigger(); }, workers);
    // What the tag editor does once it wrote a file's tags.
    const Busy tagUpdate = measure(
        [&] {
            g.playList()->modify([](HVRows& rows) {
                editRow(rows[rows.size() / 2], [](json& row) { row[PlaylistEntry::title] = "A New Title"; });
            });
            platform::NotificationCenter::defaultCenter().post(platform::notification::updateplaylist);
        },
        workers);
    const Busy revert = measure([&] { menu.revertPlaylist->trigger(); }, workers);
    // The quit's save, as the application delegate runs it.
    auto quit = [] {
        HVGlobalData::saveiTunesPlaylistFile();
        HVGlobalData::savePlaylistFile();
    };
    const Busy quitUnchanged = measure(quit, [] {});
    // A change, then the quit: at once, while the save the change asked for is being prepared,
    // and a moment later, once it is ready.
    const auto change = [&](QAction* sort) {
        sort->trigger();
        settle();
        c->waitForListWork();
        settle();  // the sort landed
    };
    change(menu.sortList);
    const Busy quitChanged = measure(quit, [] {});
    change(menu.sortListTrack);
    HVGlobalData::waitForStoredPlaylistPreparation();
    const Busy quitPrepared = measure(quit, [] {});

    // Bursts of row changes, as a tag edit of many rows or a metadata pass makes them: each row
    // changed and shown at once, one after another; the bytes written to the stored list's
    // temporaries until the burst's save is ready, against one list's size.
    const std::string listFile = stored;
    std::atomic<std::uint64_t> written{0};
    const auto previousWriter = HVGlobalData::setStoredListWriter(
        [&written, listFile](platform::FileReplacement& file, std::string_view text) {
            if (file.targetPath() == listFile)
                written += text.size();
            return file.write(text);
        });
    struct BurstFigure {
        int changes;
        double bytes;
        double wall;
    };
    std::vector<BurstFigure> bursts;
    for (const int changes : {1, 10, 1000}) {
        written = 0;
        const double wallStart = wallSeconds();
        for (int i = 0; i < changes; ++i) {
            g.playList()->modify([i, changes](HVRows& rows) {
                editRow(rows[(rows.size() / 2 + static_cast<std::size_t>(i) * 97) % rows.size()], [&](json& row) {
                    row[PlaylistEntry::title] = "Burst " + std::to_string(changes) + " " + std::to_string(i);
                });
            });
            platform::NotificationCenter::defaultCenter().post(platform::notification::updateplaylist);
            settle();
        }
        const double burstWall = wallSeconds() - wallStart;
        c->waitForListWork();
        HVGlobalData::waitForStoredPlaylistPreparation();
        bursts.push_back({changes, static_cast<double>(written.load()), burstWall});
    }
    HVGlobalData::setStoredListWriter(previousWriter);
    std::error_code sizeError;
    const double listBytes = static_cast<double>(std::filesystem::file_size(stored, sizeError));

    print(count, "start until the window is idle (whole process)", startProcess, startGoal(count), "s");
    print(count, "start until the window is idle (window thread)", startThread, startGoal(count), "s");
    const auto slowestKey = *std::max_element(keys.begin(), keys.end(), [](const Busy& a, const Busy& b) {
        return a.longest < b.longest;
    });
    print(count, "the first key in the search field", keys.front());
    print(count, "a key in the search field (slowest)", slowestKey);
    print(count, "emptying the search", clear);
    print(count, "Ctrl+A in the search field after a letter", selectText);
    print(count, "Edit > Select All", selectAll);
    print(count, "Sort by Album/Title", sortAlbum);
    print(count, "Sort by Album/Track", sortTrack);
    print(count, "a row's tag update", tagUpdate);
    print(count, "Revert Playlist", revert);
    const auto windowPart = [](const Busy& b) {
        char text[64];
        std::snprintf(text, sizeof text, ", the window thread busy %.3f s of it", b.longest);
        return std::string(text);
    };
    print(count, "quit with nothing changed", quitUnchanged.longest, 0.05, "s");
    print(count, "quit at once after a change (wall)", quitChanged.wall, 1.0, "s", windowPart(quitChanged).c_str());
    print(count, "quit after a change, its save prepared (wall)", quitPrepared.wall, 1.0, "s",
          windowPart(quitPrepared).c_str());
    print(count, "memory a row takes above its text", perRow, 1024, "bytes");
    for (const BurstFigure& b : bursts) {
        char name[96], extra[96];
        std::snprintf(name, sizeof name, "bytes written for %d row change%s in a burst", b.changes,
                      b.changes == 1 ? "" : "s");
        std::snprintf(extra, sizeof extra, ", the burst took %.3f s", b.wall);
        print(count, name, b.bytes / 1e6, listBytes / 1e6, "MB", extra);
    }

    c.reset();
    for (const auto& l : {g.playList(), g.itunsePlayList(), g.searchPlayList()})
        l->clear();
    settle();
}

} // namespace

int main(int argc, char** argv)
{
    vorn::test::useTemporaryHome();
    ::setenv("VORN_AUDIO_SINK", "null", 1);
    vorn::test::qtApp();
    platform::ui::initImageResources();
    platform::ui::installQtMainQueue();
    platform::setLogHook([](const std::string&) {});  // the window's log lines are not the figures
    std::vector<std::size_t> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::strtoul(argv[i], nullptr, 10));
    if (counts.empty())
        counts = {10000, 100000, 1000000};
    for (const std::size_t count : counts)
        if (count > 0)
            run(count);
    return 0;
}
