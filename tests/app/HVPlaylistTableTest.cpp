// The playlist table in the player window: cells, selection and colours, moves and drops,
// double and right clicks, the keys, the playing file's row, the genre list, the actions
// handed elsewhere, shuffle and repeat.
#include "app/HVPlayerWindowController.h"
#include "app/HVPlayerWindowUi.h"
#include "app/HVDropTargets.h"
#include "app/HVPlaylistCellView.h"
#include "app/HVPlaylistTableView.h"
#include "app/HVSearchField.h"

#include "core/HVGlobalData.h"
#include "core/PlaylistEntry.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/DesktopServices.h"
#include "platform/ui/NamedImage.h"
#include "platform/ui/ScriptedModal.h"

#include "tests/support/Fixtures.h"
#include "tests/support/PcmSignal.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/FastSleeper.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace note = platform::notification;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// The call runs during static initialisation, before any test body runs; nothing here reads the
// stored bool.
const bool kHomeSet = vorn::test::useTemporaryHome();
using vorn::test::FastSleeper;

class CountingMounter : public HVIsoMounter {
public:
    // The counter is shared, so the fixture can read the total after the controller has taken
    // ownership of the mounters its factory makes.
    explicit CountingMounter(std::shared_ptr<int> queries) : queries_(std::move(queries)) {}
    std::optional<json> getIOSMetaInfomation(const std::string&) override
    {
        // The count rises before the answer is built, so every query counts whatever path it
        // names.
        ++*queries_;
        // These two titles become the menu items "1. First" and "2. Second" that the ISO test
        // expects.
        return json{{"track", json{{{"title", "First"}}, {{"title", "Second"}}}}};
    }
    bool extractDSDFromISO(const std::string&, const std::string&) override { return false; }
    bool isRunning() const override { return false; }
    std::uint64_t totalPercent() const override { return 0; }
    bool succeeded() const override { return false; }
    void cancel() override {}

private:
    std::shared_ptr<int> queries_;
};

// Records the URL strings and local paths handed to the desktop, instead of opening anything.
class RecordingDesktop : public platform::ui::DesktopBackend {
public:
    bool openUrl(const QUrl& url) override
    {
        // The fully encoded form keeps percent escapes such as %20, so tests compare exact encoded
        // search URLs.
        opened << url.toString(QUrl::FullyEncoded);
        return true;
    }
    bool showItemInFileManager(const QUrl& file) override
    {
        shown << file.toLocalFile();
        return false;  // no file manager: the folder is opened instead
    }
    bool moveToTrash(const QString&) override { return false; }
    bool startProgram(const QString&, const QStringList&) override { return false; }
    // opened receives every openUrl call, including the folder that is opened when revealing a
    // file fails; shown receives the reveal requests.
    QStringList opened, shown;
};

// Each test gets a temporary directory, the audio sink and clock routed through environment
// variables, a manual main queue, scripted modal answers and a recording desktop. SetUp resets the
// global data and TearDown restores the swapped services.
class PlaylistTableTest : public ::testing::Test {
protected:
    vorn::test::TempDir dir;
    // Members are built in declaration order, so dir already exists when dir.file names the WAV
    // sink. The variable is reset when the fixture is destroyed.
    vorn::test::ScopedEnv sink{"VORN_AUDIO_SINK", "wav:" + dir.file("out.wav")};
    vorn::test::ScopedEnv clock{"VORN_AUDIO_CLOCK", "fast"};
    // Work posted to this queue runs only on pump(). This is why tests pump after actions whose
    // effects are queued for the main thread.
    std::shared_ptr<platform::ManualMainQueue> mainQueue = std::make_shared<platform::ManualMainQueue>();
    std::shared_ptr<platform::MainQueue> previousQueue;
    platform::ui::ScopedScriptedModal modal;
    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
    std::shared_ptr<platform::ui::DesktopBackend> previousDesktop;
    // Starts at 0 in every test, so an ISO test can assert exact query counts.
    std::shared_ptr<int> isoQueries = std::make_shared<int>(0);
    // Each observed notification is stored as its name and object, in the order it was posted.
    std::vector<std::pair<std::string, json>> posts;
    std::vector<platform::NotificationCenter::ObserverId> observers;
    std::shared_ptr<HVPlayerWindowController> c;
    // The pointers are weak so the fixture does not keep players alive; TearDown waits for them to
    // expire.
    std::vector<std::weak_ptr<HVAudioPlayer>> players;

    void SetUp() override
    {
        // The Qt application must exist before any image resource or widget is created.
        vorn::test::qtApp();
        platform::ui::initImageResources();
        // The previous queue is kept so TearDown can put it back.
        previousQueue = platform::setMainQueue(mainQueue);
        previousDesktop = platform::ui::setDesktopBackend(desktop);
        // A hook that drops every message keeps the window's logging out of the test output.
        platform::setLogHook([](const std::string&) {});
        auto& g = HVGlobalData::theGlobalData();
        // The global data is a process-wide singleton that outlives each test, so every setting a
        // test here may change is reset before the window is made.
        HVGlobalData::restoreDefaultSettings();
        // Clears the own, library and search lists.
        for (const auto& list : {g.playList(), g.itunsePlayList(), g.searchPlayList()})
            list->clear();
        g.convertList()->clear();
        // -1 means that no row is playing.
        g.setIndexPlaying(-1);
        g.setIsPlayListOn(true);
        g.setIsDarkMode(false);
        g.setRepeatMode(0);
        g.setIsShuffle(0);
        g.setOsVersion(15);
        g.setSoundEditor("");
        g.setIsSpliteRunning(false);
        g.setIsMetaWindowLoaded(false);
        g.setMetaIndexSet(std::nullopt);
        platform::UserDefaults::standard().set("soundWarnings", "no");
        // The name is captured with each observer, so posts records which channel fired. The
        // returned ids are kept so TearDown can remove the observers; otherwise a later post could
        // reach this fixture after it is destroyed.
        for (const char* name : {note::popupconverter, note::popupmetaeditor, note::popupsplitter,
                                 note::popupsplitterdff, note::play, note::menuupdate, note::artplay})
            observers.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                name, [this, name](const platform::Notification& n) { posts.push_back({name, n.object}); }));
    }
    void TearDown() override
    {
        // The controller is released first so its players can wind down before the observers go.
        c.reset();
        for (auto id : observers)
            platform::NotificationCenter::defaultCenter().removeObserver(id);
        // Waits at most 10 s, polling every millisecond, for every player made by make() to be
        // destroyed. If the deadline passes, teardown carries on anyway.
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::any_of(players.begin(), players.end(), [](const auto& w) { return !w.expired(); }) &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(1ms);
        // Runs any work that was queued during destruction while this queue is still installed.
        mainQueue->pump();
        platform::ui::setDesktopBackend(previousDesktop);
        platform::setLogHook({});
        platform::setMainQueue(previousQueue);
    }
    // Builds the controller with fast sleepers, no background threads, an empty device list, 32
    // output bits, power-assertion stubs that hand out id 1, and the counting ISO mounter. Tests
    // that need global state before construction set it before calling make.
    void make()
    {
        HVPlayerWindowDeps deps;
        deps.makePlayer = [this] {
            auto p = HVAudioPlayer::create(std::make_shared<FastSleeper>());
            // Recorded weakly, for TearDown's wait.
            players.push_back(p);
            return p;
        };
        deps.roadSleeper = std::make_shared<FastSleeper>();
        deps.sleeper = std::make_shared<FastSleeper>();
        deps.startThreads = false;
        deps.outputDevices = [] { return json::array(); };
        deps.deviceBits = [] { return 32u; };
        deps.createAssertion = [](bool, const QString&) { return 1u; };
        deps.releaseAssertion = [](std::uint32_t) {};
        // The shared counter is copied into the factory lambda, so the lambda does not capture the
        // fixture.
        auto queries = isoQueries;
        deps.makeIsoMounter = [queries] { return std::make_unique<CountingMounter>(queries); };
        c = HVPlayerWindowController::create(std::move(deps));
        // A fixed size gives the viewport a known height, which the below-the-rows and
        // cells-in-view checks rely on.
        c->window()->resize(425, 645);
        c->window()->show();
        // Queued start-up work runs first, then Qt events, so layout and the first table fill are
        // done before a test reads the table.
        mainQueue->pump();
        vorn::test::processEvents();
    }
    HVPlaylistTableView& table() { return *c->ui().mPlaylist; }
    // Replaces the own play list's rows and reloads the table from the current list.
    void setRows(const json& rows)
    {
        HVGlobalData::theGlobalData().playList()->assign(rows);
        c->refreshPlaylistTable();
    }
    // Row i gets id "i", a path dir/i.flac that is never created, the artist "Artist i", the title
    // "Title i" and a time of 60+i seconds; for example, row 0 has 60.0 s and shows "01:00".
    json numberedRows(int n)
    {
        json rows = json::array();
        for (int i = 0; i < n; ++i)
            rows.push_back({{"id", std::to_string(i)}, {"filepath", dir.file(std::to_string(i) + ".flac")},
                            {"artist", "Artist " + std::to_string(i)}, {"title", "Title " + std::to_string(i)},
                            {"time", 60.0 + i}});
        return rows;
    }
    // Reads the current list rather than the own list, so it follows whichever list the window
    // shows; a row without an id gives "".
    std::vector<std::string> ids()
    {
        std::vector<std::string> out;
        for (const auto& r : HVGlobalData::theGlobalData().curPlayList()->snapshot())
            out.push_back(r.value("id", std::string()));
        return out;
    }
    // The centre of the row's first cell, in viewport coordinates, which is what mouse() expects.
    QPoint rowPoint(int row) { return table().visualRect(table().model()->index(row, 0)).center(); }
    void mouse(QEvent::Type type, Qt::MouseButton button, QPoint at)
    {
        // The same button is passed as the trigger and as the held buttons, and the global
        // position is mapped from the viewport point.
        QMouseEvent e(type, at, table().viewport()->mapToGlobal(at), button, button, Qt::NoModifier);
        // Sent synchronously to the viewport, which is where the view receives mouse input.
        QCoreApplication::sendEvent(table().viewport(), &e);
    }
    void key(int k)
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        // Key presses go to the table itself, not to its viewport.
        QCoreApplication::sendEvent(&table(), &e);
    }
    // Builds one range per row and replaces the whole selection, so earlier selections never leak
    // into a test.
    void select(HVIndexSet rows)
    {
        QItemSelection s;
        for (auto r : rows)
            s.select(table().model()->index(int(r), 0), table().model()->index(int(r), 0));
        table().selectionModel()->select(s, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // The notifications posted, without the menu updates and play states the window posts.
    std::vector<std::string> postedNames() const
    {
        // Keeps the order of posting.
        std::vector<std::string> out;
        for (const auto& p : posts)
            if (p.first != note::menuupdate && p.first != note::artplay)
                out.push_back(p.first);
        return out;
    }
    // Unlike postedNames, this counts every post of the name, menu updates included.
    long count(const char* name) const
    {
        return std::count_if(posts.begin(), posts.end(), [name](const auto& p) { return p.first == name; });
    }
    // Writes a PCM WAV of 44100 × seconds frames into the temporary directory and returns its
    // path; the default 2 s gives 88200 frames.
    std::string wav(const std::string& name, double seconds = 2)
    {
        vorn::test::PcmSpec spec;
        spec.frames = static_cast<std::size_t>(44100 * seconds);
        vorn::test::writeFile(dir.file(name), vorn::test::wavBytes(spec));
        return dir.file(name);
    }
    // Polls the condition, pumping the main queue and Qt events between checks, until it holds or
    // the time runs out; it returns false on a timeout. A condition that already holds returns at
    // once, without pumping.
    bool waitFor(const std::function<bool()>& condition, double seconds = 10)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            mainQueue->pump();
            vorn::test::processEvents();
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
};

TEST_F(PlaylistTableTest, CellsShowTextsBadgesMarkerAndColours)
{
    make();
    json rows = numberedRows(4);
    rows[1]["filepath"] = dir.file("one.dsf");
    // A .dsf row with an empty type is still expected to show the DSD badge.
    rows[1]["type"] = "";
    // With no title, the artist label shows the file name and the title label stays empty.
    rows[2]["title"] = "";
    // The "24Bit" format is expected to show the Mqslogo badge.
    rows[3]["format"] = "24Bit";
    setRows(rows);
    ASSERT_EQ(table().rowCount(), 4);
    HVPlaylistCellView* cell = table().viewForRow(0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->labelArtist()->text(), "Artist 0");
    EXPECT_EQ(cell->labelTitle()->text(), "Title 0");
    // The tooltip shows only the file name, not the full path.
    EXPECT_EQ(cell->labelTitle()->toolTip(), "0.flac");
    EXPECT_EQ(cell->labelTime()->text(), "01:00");
    EXPECT_EQ(platform::ui::imageName(cell->buttonFormat()), "Discmenuicon");
    EXPECT_EQ(platform::ui::imageName(table().viewForRow(1)->imageFormat()), "Dsdimage");
    EXPECT_EQ(table().viewForRow(2)->labelArtist()->text(), "2.flac");
    EXPECT_EQ(table().viewForRow(2)->labelTitle()->text(), "");
    EXPECT_EQ(platform::ui::imageName(table().viewForRow(3)->imageFormat()), "Mqslogo");
    // Unselected rows alternate colours: even rows are white and odd rows are (245,255,255).
    EXPECT_EQ(table().viewForRow(0)->palette().color(QPalette::Window), QColor(255, 255, 255));
    EXPECT_EQ(table().viewForRow(1)->palette().color(QPalette::Window), QColor(245, 255, 255));
    // Stale rows give no cell.
    EXPECT_EQ(table().viewForRow(4), nullptr);
    EXPECT_EQ(table().viewForRow(-1), nullptr);

    // Playing row 2: marked while the window plays; selection colours it further.
    c->setPlayingIndex(2);
    c->setIsStop(false);
    c->refreshPlaylistTable();
    EXPECT_EQ(platform::ui::imageName(table().viewForRow(2)->imagePlay()), "Playimage");
    EXPECT_EQ(platform::ui::imageName(table().viewForRow(1)->imagePlay()), "");
    // The playing row is coloured (140,250,250). When selected it becomes (80,250,250), and a
    // selected row that is not playing becomes (200,250,250).
    EXPECT_EQ(table().viewForRow(2)->palette().color(QPalette::Window), QColor(140, 250, 250));
    select({1, 2});
    EXPECT_EQ(c->selectedPlaylist(), (HVIndexSet{1, 2}));
    EXPECT_EQ(table().cellAt(1)->palette().color(QPalette::Window), QColor(200, 250, 250));
    EXPECT_EQ(table().cellAt(2)->palette().color(QPalette::Window), QColor(80, 250, 250));
    EXPECT_EQ(table().cellAt(0)->palette().color(QPalette::Window), QColor(255, 255, 255));
    // The selection survives a reload; the library list and dark appearance change the colours.
    auto& g = HVGlobalData::theGlobalData();
    // Dark mode together with the library list gives the playing row (60,60,110) and the dark play
    // image.
    g.setIsDarkMode(true);
    g.setIsMyPlaylist(false);
    c->refreshPlaylistTable();
    EXPECT_EQ(table().selectedRows(), (HVIndexSet{1, 2}));
    EXPECT_EQ(table().viewForRow(2)->palette().color(QPalette::Window), QColor(60, 60, 110));
    EXPECT_EQ(platform::ui::imageName(table().viewForRow(2)->imagePlay()), "PlayimageDark");
    g.setIsMyPlaylist(true);
    // A shown search result has no play marker.
    c->ui().searchPlaylist->setText("Artist");
    ASSERT_EQ(g.curPlayList(), g.searchPlayList());
    ASSERT_EQ(table().rowCount(), 4);
    EXPECT_EQ(platform::ui::imageName(table().viewForRow(2)->imagePlay()), "");
    c->ui().searchPlaylist->setText("");
}

// The playing index is stored before make(), so the window starts stopped on row 1. Its first fill
// colours row 1 as playing, but a later reload while stopped gives it the plain odd-row colour.
TEST_F(PlaylistTableTest, TheRestoredPlayingRowIsMarkedOnceWhileStopped)
{
    HVGlobalData::theGlobalData().playList()->assign(numberedRows(3));
    HVGlobalData::theGlobalData().setIndexPlaying(1);
    make();
    ASSERT_EQ(c->playingIndex(), 1);
    ASSERT_TRUE(c->isStop());
    ASSERT_TRUE(table().cellAt(1));
    EXPECT_EQ(table().cellAt(1)->palette().color(QPalette::Window), QColor(140, 250, 250));
    c->refreshPlaylistTable();
    EXPECT_EQ(table().viewForRow(1)->palette().color(QPalette::Window), QColor(245, 255, 255));
}

// Moving rows {2,5} before row 4 of seven rows gives 0,1,3,2,5,4,6. Entry "5", which was playing,
// is now at index 4, and the moved rows 3 and 4 become the selection.
TEST_F(PlaylistTableTest, RowDropsMoveRowsAndThePlayMarkerAndOnlyThisTableMayMoveRows)
{
    make();
    setRows(numberedRows(7));
    c->setPlayingIndex(5);
    QMimeData drag;
    drag.setData(HVPlaylistTableView::kRowDragType, HVPlaylistTableView::encodeRows({2, 5}));
    // The arguments are the data, whether the drag started in this table, and the target row.
    ASSERT_TRUE(table().acceptDrop(drag, true, 4));
    EXPECT_EQ(ids(), (std::vector<std::string>{"0", "1", "3", "2", "5", "4", "6"}));
    EXPECT_EQ(c->playingIndex(), 4);
    EXPECT_EQ(table().selectedRows(), (HVIndexSet{3, 4}));
    EXPECT_EQ(table().viewForRow(4)->labelTitle()->text(), "Title 5");

    setRows(numberedRows(7));
    // Entry "3" starts at index 3. Moving row 5 before row 2 shifts it one place down, to index 4.
    c->setPlayingIndex(3);
    drag.setData(HVPlaylistTableView::kRowDragType, HVPlaylistTableView::encodeRows({5}));
    ASSERT_TRUE(table().acceptDrop(drag, true, 2));
    EXPECT_EQ(ids(), (std::vector<std::string>{"0", "1", "5", "2", "3", "4", "6"}));
    EXPECT_EQ(c->playingIndex(), 4);  // still on entry 3

    // Row data from elsewhere, or that is no row list, moves nothing.
    const auto before = ids();
    // The same row payload is refused when it does not come from this table.
    EXPECT_FALSE(table().acceptDrop(drag, false, 0));
    // A negative row, an object, a fraction, text that is not JSON and a string row are each
    // refused, and the list is left as it was.
    for (const char* bad : {"[1,-2]", "{\"a\":1}", "[1.5]", "garbage", "[\"1\"]"}) {
        QMimeData d;
        d.setData(HVPlaylistTableView::kRowDragType, bad);
        EXPECT_FALSE(table().acceptDrop(d, true, 0)) << bad;
    }
    EXPECT_EQ(ids(), before);
    // Stale rows after the list shrank are skipped.
    drag.setData(HVPlaylistTableView::kRowDragType, HVPlaylistTableView::encodeRows({6, 30}));
    EXPECT_TRUE(table().acceptDrop(drag, true, 0));
    EXPECT_EQ(ids().front(), "6");
}

// Dropping a WAV while the library list is shown switches to the own list and appends the file
// there. A .txt URL is refused and adds nothing.
TEST_F(PlaylistTableTest, DroppedFilesAndFoldersAreAddedToTheOwnList)
{
    make();
    auto& g = HVGlobalData::theGlobalData();
    g.setCurPlayList(g.itunsePlayList());
    g.setIsMyPlaylist(false);
    const std::string song = wav("dropped.wav");
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(song))});
    EXPECT_TRUE(table().acceptDrop(files, false, 0));
    EXPECT_EQ(g.curPlayList(), g.playList());
    EXPECT_TRUE(g.isMyPlaylist());
    ASSERT_EQ(g.playList()->size(), 1u);
    EXPECT_EQ(g.playList()->at(0)->textOr(PlaylistEntry::filepath, ""), song);
    QMimeData text;
    text.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.file("notes.txt")))});
    EXPECT_FALSE(table().acceptDrop(text, false, 0));
    EXPECT_EQ(g.playList()->size(), 1u);
}

TEST_F(PlaylistTableTest, ADoubleClickBelowTheRowsDoesNothingAndLeavesTheLockFree)
{
    make();
    setRows(numberedRows(2));
    // Four pixels above the viewport's bottom edge, where two rows never reach; rowAtPoint
    // confirms this with -1.
    const QPoint below(20, table().viewport()->height() - 4);
    ASSERT_EQ(table().rowAtPoint(below), -1);
    mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, below);
    EXPECT_FALSE(c->playLock());
    EXPECT_FALSE(c->mAudioPlayer());
    EXPECT_TRUE(c->isStop());

    // A double click on a row whose file is missing: the window stays stopped.
    mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, rowPoint(1));
    // The play attempt is queued, so the queue must be pumped before its message shows.
    mainQueue->pump();
    EXPECT_EQ(c->ui().labelType->text(), "File does not exist.");
    EXPECT_TRUE(c->isStop());
    EXPECT_FALSE(c->playLock());

    // A row that plays.
    HVGlobalData::theGlobalData().playList()->modify([&](HVRows& a) {
        editRow(a[0], [&](json& row) { row["filepath"] = wav("a.wav"); });
    });
    mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, rowPoint(0));
    mainQueue->pump();
    EXPECT_FALSE(c->isStop());
    EXPECT_EQ(c->playingIndex(), 0);
}

TEST_F(PlaylistTableTest, ARightClickReplacesTheSelectionAndShowsTheRowsMenu)
{
    make();
    setRows(numberedRows(6));
    select({0, 1, 2});
    // Row 4 lies outside the selection {0,1,2}, so the selection, the selected index and the
    // menu's row all become 4. Both the menu model and the QMenu built from it start with "Play",
    // and isRightButton is false again once the handling is done.
    mouse(QEvent::MouseButtonPress, Qt::RightButton, rowPoint(4));
    EXPECT_EQ(table().selectedRows(), (HVIndexSet{4}));
    EXPECT_EQ(c->selectedPlaylist(), (HVIndexSet{4}));
    EXPECT_EQ(c->seletedIndex(), 4);
    EXPECT_EQ(table().rowPlayIndex(), 4);
    ASSERT_TRUE(table().currentMenu());
    EXPECT_EQ(table().currentMenu()->items.front().title, "Play");
    ASSERT_TRUE(table().contextMenu());
    EXPECT_EQ(table().contextMenu()->actions().front()->text(), "Play");
    EXPECT_FALSE(c->isRightButton());
    // The menu is closed so it cannot take the next clicks.
    table().contextMenu()->close();

    // A right click on a row of the selection keeps the selection for the menu.
    select({1, 2, 3});
    // Row 2 is inside {1,2,3}: the selection is kept and only the menu's row moves to 2.
    mouse(QEvent::MouseButtonPress, Qt::RightButton, rowPoint(2));
    EXPECT_EQ(table().selectedRows(), (HVIndexSet{1, 2, 3}));
    EXPECT_EQ(table().rowPlayIndex(), 2);
    table().contextMenu()->close();

    // Below the rows: no menu, the selection stays.
    EXPECT_FALSE(table().menuForEvent(QPoint(20, table().viewport()->height() - 4)));
    EXPECT_EQ(table().selectedRows(), (HVIndexSet{1, 2, 3}));
}

TEST_F(PlaylistTableTest, ARowsBadgeButtonOpensTheMenuOfTheRowUnderThePointer)
{
    make();
    setRows(numberedRows(4));
    // The pointer is placed over row 2 first, because the menu is built for the row under the
    // pointer.
    QCursor::setPos(table().viewport()->mapToGlobal(rowPoint(2)));
    table().viewForRow(2)->buttonFormat()->click();
    // Lets the click's handlers run before the menu row is read.
    vorn::test::processEvents();
    EXPECT_EQ(table().rowPlayIndex(), 2);
    EXPECT_EQ(table().selectedRows(), HVIndexSet{2});
    ASSERT_TRUE(table().contextMenu());
    table().contextMenu()->close();
}

TEST_F(PlaylistTableTest, TheTagEditorsSelectionIsShownAndStaleRowsAreNotScrolledTo)
{
    make();
    setRows(numberedRows(40));
    auto& g = HVGlobalData::theGlobalData();
    g.setMetaIndex(30);
    // The notification selects the tag editor's index; row 30 is scrolled into view, so its cell
    // exists even though cells are made only for rows in view.
    platform::NotificationCenter::defaultCenter().post(note::selectplaylist);
    EXPECT_EQ(c->seletedIndex(), 30);
    EXPECT_EQ(table().selectedRows(), HVIndexSet{30});
    EXPECT_TRUE(table().cellAt(30));
    // One past the end (the list shrank meanwhile): selected in the window's state only.
    g.setMetaIndex(40);
    platform::NotificationCenter::defaultCenter().post(note::selectplaylist);
    EXPECT_EQ(c->seletedIndex(), 40);
    EXPECT_EQ(table().selectedRows(), HVIndexSet{30});
}

TEST_F(PlaylistTableTest, TheIsoBranchQueriesOnlyExistingFiles)
{
    make();
    const std::string iso = dir.file("disc.iso");
    vorn::test::writeFile(iso, "x");
    // Row 0's path is a host and port, not a local file, so it is never queried and its menu opens
    // with the broken-file message. Row 1 exists, so it is queried once and its track items start
    // at index 2.
    setRows(json{{{"filepath", "10.0.0.5:7000/a.iso"}}, {{"filepath", iso}}});
    const auto network = table().menuForEvent(rowPoint(0));
    ASSERT_TRUE(network);
    EXPECT_EQ(*isoQueries, 0);
    EXPECT_EQ(network->items.front().title, "A broken music file. Please check!");
    const auto disc = table().menuForEvent(rowPoint(1));
    ASSERT_TRUE(disc);
    EXPECT_EQ(*isoQueries, 1);
    EXPECT_EQ(disc->items[2].title, "1. First");

    // Split and track choices go where the menu was built for.
    table().chooseMenuItem(disc->items[3]);  // "2. Second": track 1
    // Finds the split item and chooses it; the post carries the ISO's path as its object.
    for (const auto& item : disc->items)
        if (item.action == HVPlaylistAction::SplitIsoDff)
            table().chooseMenuItem(item);
    ASSERT_EQ(count(note::popupsplitterdff), 1);
    EXPECT_EQ(posts.back().first, note::popupsplitterdff);
    EXPECT_EQ(posts.back().second, iso);
}

TEST_F(PlaylistTableTest, KeysReachTheWindowAndOtherKeysAreSwallowed)
{
    make();
    json rows = numberedRows(3);
    // Expected in the URL below: the artist and title joined by "+", "&" turned into a space, and
    // "/" percent-encoded.
    rows[1]["artist"] = "A & B";
    rows[1]["title"] = "X/Y";
    setRows(rows);
    c->setSeletedIndex(1);
    // A opens the search, Space posts play, and Up changes nothing; all other effects are counted
    // below.
    key(Qt::Key_A);
    key(Qt::Key_Space);
    key(Qt::Key_Up);
    ASSERT_EQ(desktop->opened.size(), 1);
    EXPECT_EQ(desktop->opened[0], "https://www.amazon.com/s/ref=nb_sb_noss?field-keywords=A%20%20%20B+X%2FY");
    EXPECT_EQ(postedNames(), std::vector<std::string>{note::play});
    EXPECT_EQ(table().selectedRows(), HVIndexSet{});  // the arrow moved nothing
    // A negative or stale selected row searches nothing.
    c->setSeletedIndex(-1);
    key(Qt::Key_G);
    c->setSeletedIndex(3);
    key(Qt::Key_Y);
    EXPECT_EQ(desktop->opened.size(), 1);
}

TEST_F(PlaylistTableTest, MenuSearchesRevealAndSoundEditorActOnTheMenusRow)
{
    make();
    json rows = numberedRows(2);
    // The apostrophe is expected to turn into a space, which is encoded as %20.
    rows[1]["artist"] = "O'Neil";
    const std::string song = wav("song.wav");
    rows[1]["filepath"] = song;
    setRows(rows);
    // Building the menu records its row. Items chosen afterwards, even ones built here by hand,
    // act on that row.
    const auto menu = table().menuForEvent(rowPoint(1));
    ASSERT_TRUE(menu);
    HVPlaylistMenuItem search;
    search.action = HVPlaylistAction::SearchArtistVideo;
    table().chooseMenuItem(search);
    ASSERT_EQ(desktop->opened.size(), 1);
    EXPECT_EQ(desktop->opened[0], "https://www.youtube.com/results?search_query=O%20Neil");
    HVPlaylistMenuItem reveal;
    reveal.action = HVPlaylistAction::ShowInFinder;
    table().chooseMenuItem(reveal);
    // The file manager is asked for the file; without one only its folder is opened.
    EXPECT_EQ(desktop->shown, QStringList{QString::fromStdString(song)});
    ASSERT_EQ(desktop->opened.size(), 2);
    EXPECT_EQ(desktop->opened[1], QUrl::fromLocalFile(QString::fromStdString(dir.path().string())).toString());
    // The main window's reveal uses the selected row; -1 and stale rows do nothing.
    c->setSeletedIndex(7);
    c->showInFinderAction();
    c->setSeletedIndex(-1);
    c->showInFinderAction();
    EXPECT_EQ(desktop->shown.size(), 1);
}

TEST_F(PlaylistTableTest, ConvertHandsTheSelectionInReverseOrder)
{
    make();
    json rows = numberedRows(10);
    // Row 5 has no path, so it is left out of the conversion list.
    rows[5].erase("filepath");
    setRows(rows);
    // With nothing selected, only the alert appears and no notification is posted.
    c->convertSelectedPlaylist();
    ASSERT_EQ(modal->alerts.size(), 1u);
    EXPECT_EQ(modal->alerts[0].message, "File Not Selected.");
    EXPECT_EQ(modal->alerts[0].informativeText, "Select a file(s) from the music list first.");
    EXPECT_TRUE(postedNames().empty());

    select({2, 5, 9});
    c->convertSelectedPlaylist();
    // Selection {2,5,9} is handed over in reverse, as 9 then 2, with row 5 skipped because it has
    // no path.
    const json expected = {{{"source", dir.file("9.flac")}}, {{"source", dir.file("2.flac")}}};
    EXPECT_EQ(HVGlobalData::theGlobalData().convertList()->snapshot(), expected);
    EXPECT_EQ(postedNames(), std::vector<std::string>{note::popupconverter});
    rows[5]["filepath"] = dir.file("5.flac");
    setRows(rows);
    // The list is replaced rather than appended: it now holds three entries, 9, 5 and 2, not the
    // earlier two plus three.
    c->convertSelectedPlaylist();
    const json all = {{{"source", dir.file("9.flac")}}, {{"source", dir.file("5.flac")}}, {{"source", dir.file("2.flac")}}};
    EXPECT_EQ(HVGlobalData::theGlobalData().convertList()->snapshot(), all);
}

TEST_F(PlaylistTableTest, TheTagEditorOpensOnTheSelectionOrThePlayingRow)
{
    make();
    setRows(numberedRows(4));
    auto& g = HVGlobalData::theGlobalData();
    c->metaSelectedPlaylistAction();
    EXPECT_EQ(modal->alerts.back().message, "File Not Selected.");
    select({2});
    // A single selection sets the index and leaves the index set empty.
    c->metaSelectedPlaylistAction();
    EXPECT_EQ(g.metaIndex(), 2);
    EXPECT_FALSE(g.metaIndexSet());
    EXPECT_EQ(postedNames(), std::vector<std::string>{note::popupmetaeditor});

    select({1, 3});
    // Alert answer 1 cancels and answer 0 edits all. Editing all sets the index to the last row
    // (3) and the set to {1,3}.
    modal->alertAnswers = {1};  // Cancel
    c->metaSelectedPlaylistAction();
    EXPECT_EQ(modal->alerts.back().message, "Do you edit meta info all selected items?");
    EXPECT_EQ(count(note::popupmetaeditor), 1);
    modal->alertAnswers = {0};  // Edit All
    c->metaSelectedPlaylistAction();
    EXPECT_EQ(g.metaIndex(), 3);
    EXPECT_EQ(g.metaIndexSet(), (HVIndexSet{1, 3}));
    EXPECT_EQ(count(note::popupmetaeditor), 2);

    // The playing row, and nothing for none or a stale one.
    c->setPlayingIndex(-1);
    c->metaPlayingPlaylist();
    c->setPlayingIndex(9);
    platform::NotificationCenter::defaultCenter().post(note::openmetaeditor);
    EXPECT_EQ(count(note::popupmetaeditor), 2);
    c->setPlayingIndex(1);
    platform::NotificationCenter::defaultCenter().post(note::openmetaeditor);
    EXPECT_EQ(g.metaIndex(), 1);
    EXPECT_EQ(count(note::popupmetaeditor), 3);
}

TEST_F(PlaylistTableTest, ThePlayingFilesRowIsAddedOrCompleted)
{
    make();
    // gone.flac is never written.
    setRows(json{{{"id", "x"}, {"filepath", dir.file("gone.flac")}, {"time", 10.0}}});
    auto& g = HVGlobalData::theGlobalData();
    const auto list = g.playList();
    // Nothing plays yet: nothing is added, and stale or negative rows are never touched.
    c->addPlaylistIfNeed();
    c->setPlayingIndex(-1);
    c->updatePlaylistIfNeed();
    EXPECT_EQ(list->size(), 1u);

    // A file opened from outside the list gets a row of its own, shown in the own list.
    g.setCurPlayList(g.itunsePlayList());
    const std::string song = wav("Outside.wav", 20);
    ASSERT_TRUE(c->openAudioFormAppRequest(song));
    // Waits until the player reports a length above 1 s, so the row gets the file's real time.
    ASSERT_TRUE(waitFor([&] { return c->mAudioPlayer()->mDurationTime() > 1; }));
    c->addPlaylistIfNeed();
    EXPECT_EQ(g.curPlayList(), g.playList());
    ASSERT_EQ(list->size(), 2u);
    const json added = list->at(1)->toJson();
    EXPECT_EQ(added[PlaylistEntry::filepath], song);
    EXPECT_EQ(added[PlaylistEntry::type], "WAV");
    EXPECT_EQ(added[PlaylistEntry::title], "Outside");
    // The same id that the in-place update is expected to restore below.
    EXPECT_EQ(added[PlaylistEntry::id], HVGlobalData::MD5("2+" + song));
    EXPECT_EQ(added[PlaylistEntry::genre], "");
    EXPECT_NEAR(added[PlaylistEntry::time].get<double>(), 20.0, 0.01);
    EXPECT_EQ(c->playingIndex(), 1);
    EXPECT_EQ(c->seletedIndex(), 1);
    EXPECT_EQ(table().rowCount(), 2);

    // A row played from the list whose time was never read is completed in place.
    list->modify([](HVRows& a) {
        a[1] = makeRow({{"id", "old"}, {"filepath", a[1]->textOr("filepath", "")}, {"time", 0.0}, {"custom", 1}});
    });
    c->setPlayingIndex(1);
    c->updatePlaylistIfNeed();
    const json updated = list->at(1)->toJson();
    EXPECT_EQ(updated[PlaylistEntry::id], HVGlobalData::MD5("2+" + song));
    EXPECT_NEAR(updated[PlaylistEntry::time].get<double>(), 20.0, 0.01);
    EXPECT_EQ(list->size(), 2u);
    // A row with a time keeps it; a stale row changes nothing.
    list->modify([](HVRows& a) { editRow(a[1], [](json& row) { row["title"] = "Kept"; }); });
    c->updatePlaylistIfNeed();
    EXPECT_EQ(list->at(1)->textOr(PlaylistEntry::title, ""), "Kept");
    // Index 5 is past the two rows, so nothing changes.
    c->setPlayingIndex(5);
    c->updatePlaylistIfNeed();
    EXPECT_EQ(list->size(), 2u);
}

// Real files opened from outside the list: the row made for each carries the file's own tags
// (the artist alone, not the artist line that shows the album beside it; the album and track
// although their text is kept under upper-case keys) and, for the lossless ones, their length.
TEST_F(PlaylistTableTest, ThePlayingFilesRowCarriesTheTagsOfRealFiles)
{
    make();
    const auto list = HVGlobalData::theGlobalData().playList();
    // album and track are nullptr where the key must be absent, and time is 0 where the length is
    // not checked.
    const struct {
        const char* file;
        const char* title;
        const char* artist;
        const char* album; // nullptr: no such key
        const char* track;
        double time;       // 0: not checked
    } cases[] = {
        {"silence-44-s.flac", "Silence", "piman;jzig", "Quod Libet Test Data", "02/10", 162496.0 / 44100},
        {"silence-2s-PCM-44100-16-ID3v23.wav", "Silence", "piman, jzig", "Quod Libet Test Data", "02/10", 2.0},
        {"id3v22-test.mp3", "cosmic american", "Anais Mitchell", "Hymns for the Exiled", "3/11", 0},
        {"silence-44-s.wv", "Silence", "piman", "Quod Libet Test Data", "02/10", 162496.0 / 44100},
        {"has-tags.m4a", "has-tags", "Test Artist", nullptr, nullptr, 0},
        {"no-tags.flac", "no-tags", " ", nullptr, nullptr, 162496.0 / 44100},
    };
    // Each file is opened, the test waits for its real length, and the row it adds is read from
    // the end of the own list.
    for (const auto& f : cases) {
        SCOPED_TRACE(f.file);
        ASSERT_TRUE(c->openAudioFormAppRequest(vorn::test::realFixture(f.file)));
        // The queue is made: the item's length replaces the load's placeholder of 1 s (no file
        // here is 1 s long).
        ASSERT_TRUE(waitFor([&] { return c->mAudioPlayer()->mDurationTime() != 1.0; }));
        c->addPlaylistIfNeed();
        const json row = list->at(list->size() - 1)->toJson();
        EXPECT_EQ(row.value(PlaylistEntry::title, "?"), f.title);
        EXPECT_EQ(row.value(PlaylistEntry::artist, "?"), f.artist);
        EXPECT_EQ(row.contains(PlaylistEntry::album), f.album != nullptr);
        EXPECT_EQ(row.value(PlaylistEntry::album, ""), f.album ? f.album : "");
        EXPECT_EQ(row.value(PlaylistEntry::track, ""), f.track ? f.track : "");
        if (f.time > 0) {
            // Compared as floats, which allows a few units in the last place.
            EXPECT_FLOAT_EQ(row[PlaylistEntry::time].get<float>(), static_cast<float>(f.time));
        }
    }
}

TEST_F(PlaylistTableTest, ACueSheetWithoutTracksShowsItsMessageAndStops)
{
    make();
    // The sheet names a performer, a title and a file, but has no track entries.
    vorn::test::writeFile(dir.file("empty.cue"), "PERFORMER \"Ann\"\nTITLE \"Album\"\nFILE \"a.wav\" WAVE\n");
    c->openAudioFormAppRequest(dir.file("empty.cue"));
    ASSERT_TRUE(waitFor([&] { return c->ui().labelType->text() == "Error invalid CUE file."; }));
    EXPECT_EQ(c->ui().mTitleLabel->text(), "");
    EXPECT_EQ(c->ui().mArtistLabel->text(), "");
    EXPECT_EQ(platform::ui::imageName(c->ui().mArtWork), "Defaultart");
    EXPECT_FALSE(c->playLock());
}

// Of Rock, Jazz, Rock, "" and the number 3, only the two text genres are listed, each once and in
// first-seen order; the box puts "All Genre" first.
TEST_F(PlaylistTableTest, TheGenreListHoldsEachGenreOnceAfterAllGenre)
{
    make();
    json rows = numberedRows(5);
    rows[0]["genre"] = "Rock";
    rows[1]["genre"] = "Jazz";
    rows[2]["genre"] = "Rock";
    rows[3]["genre"] = "";
    rows[4]["genre"] = 3;
    setRows(rows);
    c->refreshGenreList();
    EXPECT_EQ(c->genreArray(), (std::vector<std::string>{"Rock", "Jazz"}));
    QComboBox* box = c->ui().genrePlaylist;
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), "All Genre");
    EXPECT_EQ(box->itemText(1), "Rock");
    // An empty list leaves only "All Genre".
    setRows(json::array());
    c->refreshGenreList();
    EXPECT_EQ(box->count(), 1);
}

json storedSettings()
{
    // Parsing with exceptions off makes a file that cannot be parsed give a discarded value
    // instead of throwing from parse.
    std::ifstream in(HVGlobalData::getApplicationPath() + "/VornPlayer_Setup.json");
    return json::parse(in, nullptr, false);
}

// Each click steps the repeat mode 0→1→2→3→0, saves it to the settings file, changes the image and
// posts one menu update, four in all.
TEST_F(PlaylistTableTest, RepeatAndShuffleButtonsCycleSaveAndShowTheirImages)
{
    make();
    auto& g = HVGlobalData::theGlobalData();
    QPushButton* repeat = c->ui().buttonRepeatMode;
    EXPECT_EQ(platform::ui::imageName(repeat), "Repeatallbutton");
    const long updates = count(note::menuupdate);
    const std::pair<int, const char*> cycle[] = {
        {1, "Repeatonebutton"}, {2, "Repeatnonebutton"}, {3, "Repeatallnonebutton"}, {0, "Repeatallbutton"}};
    for (const auto& [mode, image] : cycle) {
        repeat->click();
        EXPECT_EQ(g.repeatMode(), mode);
        EXPECT_EQ(platform::ui::imageName(repeat), image);
        EXPECT_EQ(storedSettings().value("repeatMode", -1), mode);
    }
    EXPECT_EQ(count(note::menuupdate) - updates, 4);

    // An out-of-range mode shows the repeat-all image; the next press gives mode 0.
    c->setRepeatMode(7);
    EXPECT_EQ(platform::ui::imageName(repeat), "Repeatallbutton");
    repeat->click();
    EXPECT_EQ(g.repeatMode(), 0);

    // The menu commands change the image at once but not the settings file.
    c->setRepeatModeNone();
    EXPECT_EQ(platform::ui::imageName(repeat), "Repeatnonebutton");
    EXPECT_EQ(g.repeatMode(), 2);
    EXPECT_EQ(storedSettings().value("repeatMode", -1), 0);

    QPushButton* shuffle = c->ui().buttonShuffleMode;
    EXPECT_EQ(platform::ui::imageName(shuffle), "Repeatbutton");
    shuffle->click();
    EXPECT_NE(g.isShuffle(), 0);
    EXPECT_EQ(platform::ui::imageName(shuffle), "Shufflebutton");
    // Compared through dump, so any stored form other than 0 passes.
    EXPECT_NE(storedSettings().value("isShuffle", json()).dump(), "0");
    shuffle->click();
    EXPECT_EQ(g.isShuffle(), 0);
    EXPECT_EQ(platform::ui::imageName(shuffle), "Repeatbutton");
}

// Records the ranges of each selection handed to the model.
class RangeRecorder : public QItemSelectionModel {
public:
    using QItemSelectionModel::QItemSelectionModel;
    using QItemSelectionModel::select;
    // Records how many ranges each selection call carries, then passes the call on unchanged.
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override
    {
        ranges.push_back(static_cast<int>(selection.size()));
        QItemSelectionModel::select(selection, command);
    }
    std::vector<int> ranges;
};

// A selection reaches the table as one range per run of adjacent rows: Qt merges a selection
// range by range, so a range per row made selecting a long list quadratic.
TEST_F(PlaylistTableTest, ASelectionOfRunsOfRowsIsOneRangePerRun)
{
    make();
    setRows(numberedRows(12));
    // Installed as the table's selection model and owned by the table.
    auto* recorder = new RangeRecorder(table().model(), &table());
    table().setSelectionModel(recorder);
    HVIndexSet every;
    for (std::size_t r = 0; r < 12; ++r)
        every.insert(r);
    struct Case {
        HVIndexSet asked, selected;
        int ranges;
    };
    // Examples: 0–2, 5–6 and 9 give 3 ranges, and alternate rows give 4. An empty request is still
    // one call with 0 ranges. With 12 rows, rows 12 and 40 are dropped, leaving 3 and 10–11 as 2
    // ranges.
    const Case cases[] = {
        {{}, {}, 0},
        {{4}, {4}, 1},
        {{0, 1, 2, 5, 6, 9}, {0, 1, 2, 5, 6, 9}, 3},
        {{0, 2, 4, 6}, {0, 2, 4, 6}, 4},
        {every, every, 1},
        {{3, 10, 11, 12, 40}, {3, 10, 11}, 2},  // rows past the end are dropped
    };
    for (const Case& k : cases) {
        recorder->ranges.clear();
        table().selectRows(k.asked);
        EXPECT_EQ(table().selectedRows(), k.selected);
        EXPECT_EQ(recorder->ranges, std::vector<int>{k.ranges}) << k.asked.size();
    }
    // The window's reload hands its selection over the same way.
    recorder->ranges.clear();
    // After the reload's own clearing, its last selection call carries all 12 rows as one range.
    c->setSelectedPlaylist(every);
    c->refreshPlaylistTable();
    ASSERT_FALSE(recorder->ranges.empty());
    EXPECT_EQ(recorder->ranges.back(), 1);  // after the reload's own clearing
    EXPECT_EQ(table().selectedRows(), every);

    // Split ranges and overlapping ones (a row deselected, rows selected again) read as the rows.
    QItemSelectionModel* model = table().selectionModel();
    // Deselecting row 5 and then selecting 1–3, which are already selected, still reads as 0–4 and
    // 6–11.
    model->select(table().model()->index(5, 0), QItemSelectionModel::Deselect);
    model->select(QItemSelection(table().model()->index(1, 0), table().model()->index(3, 0)), QItemSelectionModel::Select);
    HVIndexSet withoutFive;
    // insertRun includes both bounds: 0–4 and 6–11 cover the 11 rows other than 5.
    withoutFive.insertRun(0, 4);
    withoutFive.insertRun(6, 11);
    EXPECT_EQ(table().selectedRows(), withoutFive);
}

TEST_F(PlaylistTableTest, AThousandsOfRowsListReloadsWithCellsOnlyForTheRowsInView)
{
    make();
    json rows = json::array();
    // Genres cycle from G0 to G6 across the rows.
    for (int i = 0; i < 5000; ++i)
        rows.push_back({{"filepath", dir.file(std::to_string(i) + ".flac")}, {"artist", "A"}, {"title", "T"},
                        {"genre", "G" + std::to_string(i % 7)}});
    const auto start = std::chrono::steady_clock::now();
    setRows(rows);
    c->refreshGenreList();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(table().rowCount(), 5000);
    int cells = 0;
    // Only rows in view get cells: fewer than 60 in the fixed 645-pixel window, out of 5000 rows.
    table().forEachCell([&](int, HVPlaylistCellView&) { ++cells; });
    EXPECT_GT(cells, 0);
    EXPECT_LT(cells, 60);
    EXPECT_LT(took, 2s);
    // Scrolling to the last row makes its cell; index 5000, one past the end, leaves the view as
    // it was.
    c->doScrollRowToVisiblePlaylist(4999);
    EXPECT_TRUE(table().cellAt(4999));
    c->doScrollRowToVisiblePlaylist(5000);  // past the end: nothing
}

} // namespace
