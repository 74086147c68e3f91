#include "app/HVMainMenu.h"
#include "app/HVPlayerWindowController.h"
#include "app/HVPlayerWindowUi.h"
#include "app/HVPlaylistCellView.h"
#include "app/HVPlaylistSaveAccessory.h"
#include "app/HVProgressView.h"
#include "app/HVSearchField.h"

#include "core/HVGlobalData.h"
#include "core/HVMetaPaser.h"
#include "core/HVPlaylistEditing.h"
#include "core/HVPlaylistFiles.h"
#include "core/PlaylistEntry.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/DesktopServices.h"
#include "platform/ui/Localized.h"
#include "platform/ui/NamedImage.h"
#include "platform/ui/PathText.h"
#include "platform/ui/QtModal.h"
#include "platform/ui/ScriptedModal.h"

#include "tests/support/AlertDriver.h"
#include "tests/support/Fixtures.h"
#include "tests/support/PanelDriver.h"
#include "tests/support/PcmSignal.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedObserver.h"
#include "tests/support/FastSleeper.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

const bool kHomeSet = vorn::test::useTemporaryHome();
using vorn::test::FastSleeper;

// Answers the save dialog the way a person would: types into its accessory view.
class SaveDialogModal : public platform::ui::ScriptedModal {
public:
    QString name;
    int format = 0;
    QString folder;
    std::optional<platform::ui::PanelResult> runOpenPanel(const platform::ui::OpenPanelRequest& request) override
    {
        openPanels.push_back(request);
        if (!request.accessoryView)
            return std::nullopt;
        std::unique_ptr<QWidget> view(request.accessoryView());
        auto* accessory = dynamic_cast<HVPlaylistSaveAccessory*>(view.get());
        if (!accessory)
            return std::nullopt;
        initialName = accessory->nameField()->text();
        accessory->nameField()->setText(name);
        accessory->formatPopup()->setCurrentIndex(format);
        return platform::ui::PanelResult{{folder}, {}};
    }
    QString initialName;
};

class TrashRecorder : public platform::ui::DesktopBackend {
public:
    bool openUrl(const QUrl&) override { return true; }
    bool showItemInFileManager(const QUrl&) override { return true; }
    bool moveToTrash(const QString& path) override
    {
        trashed.push_back(path.toStdString());
        return true;
    }
    bool startProgram(const QString&, const QStringList&) override { return true; }
    std::vector<std::string> trashed;
};

platform::library::MusicLibraryItem libraryItem(const std::string& artist, const std::string& location)
{
    platform::library::MusicLibraryItem i;
    i.artist = artist;
    i.location = location;
    i.totalTime = 1000;
    return i;
}

// While held, the window's list workers wait before their next task.
class ListWorkGate {
public:
    // Holds the workers for the scope of the object.
    class Hold {
    public:
        explicit Hold(ListWorkGate& gate) : gate_(gate) { gate_.set(true); }
        ~Hold() { gate_.set(false); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        ListWorkGate& gate_;
    };
    // The workers' hook.
    void pass()
    {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return !held_; });
    }

private:
    void set(bool held)
    {
        {
            std::lock_guard lock(mutex_);
            held_ = held;
        }
        opened_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable opened_;
    bool held_ = false;
};

class PlaylistWindowTest : public ::testing::Test {
protected:
    vorn::test::TempDir dir;
    vorn::test::ScopedEnv sink{"VORN_AUDIO_SINK", "null"};
    vorn::test::ScopedEnv clock{"VORN_AUDIO_CLOCK", "fast"};
    std::shared_ptr<platform::ManualMainQueue> mainQueue = std::make_shared<platform::ManualMainQueue>();
    std::shared_ptr<platform::MainQueue> previousQueue;
    std::shared_ptr<platform::ui::ScriptedModal> modal = std::make_shared<platform::ui::ScriptedModal>();
    std::shared_ptr<platform::ui::Modal> previousModal;
    std::shared_ptr<TrashRecorder> desktop = std::make_shared<TrashRecorder>();
    std::shared_ptr<platform::ui::DesktopBackend> previousDesktop;
    ListWorkGate listWorkGate;  // outlives the window's workers
    std::shared_ptr<HVPlayerWindowController> c;
    std::optional<std::vector<platform::library::MusicLibraryItem>> library;
    int libraryReads = 0;

    void SetUp() override
    {
        vorn::test::qtApp();
        platform::ui::initImageResources();
        previousQueue = platform::setMainQueue(mainQueue);
        previousModal = platform::ui::setModal(modal);
        previousDesktop = platform::ui::setDesktopBackend(desktop);
        auto& g = HVGlobalData::theGlobalData();
        HVGlobalData::restoreDefaultSettings();
        for (const auto& l : {g.playList(), g.itunsePlayList(), g.searchPlayList()})
            l->clear();
        std::filesystem::remove(HVGlobalData::getApplicationPath() + "/iTunes_Playlist.vnl");
        std::filesystem::remove(HVGlobalData::getApplicationPath() + "/VornPlayer_Playlist.vnl");
        g.setIndexPlaying(-1);
        g.setIsMyPlaylist(true);
        g.setIsDeletePlaylistOpen(false);
        platform::UserDefaults::standard().set("soundWarnings", "no");
    }
    void TearDown() override
    {
        c.reset();
        // A metadata pass the case started ends before the next case fills the shared list.
        std::this_thread::sleep_for(20ms);
        { const std::lock_guard pass(HVMetaPaser::passMutex()); }
        mainQueue->pump();
        platform::ui::setDesktopBackend(previousDesktop);
        platform::ui::setModal(previousModal);
        platform::setMainQueue(previousQueue);
    }
    void make(std::uint32_t deviceBits = 32, QMenuBar* menuBar = nullptr, std::size_t inlineListRows = 20000)
    {
        HVPlayerWindowDeps deps;
        deps.inlineListRows = inlineListRows;
        deps.beforeListWork = [this] { listWorkGate.pass(); };
        deps.mainMenu = menuBar;
        deps.makePlayer = [] { return HVAudioPlayer::create(std::make_shared<FastSleeper>()); };
        deps.roadSleeper = std::make_shared<FastSleeper>();
        deps.sleeper = std::make_shared<FastSleeper>();
        deps.startThreads = false;
        deps.outputDevices = [] { return json::array(); };
        deps.deviceBits = [deviceBits] { return deviceBits; };
        deps.createAssertion = [](bool, const QString&) { return 1u; };
        deps.releaseAssertion = [](std::uint32_t) {};
        deps.readMusicLibrary = [this] {
            ++libraryReads;
            return library;
        };
        c = HVPlayerWindowController::create(std::move(deps));
        mainQueue->pump();
    }
    std::string file(const std::string& name, const std::string& bytes = "x")
    {
        vorn::test::writeFile(dir.file(name), bytes);
        return dir.file(name);
    }
    std::string wav(const std::string& name)
    {
        vorn::test::PcmSpec spec;
        spec.frames = 44100 * 3;
        return file(name, vorn::test::wavBytes(spec));
    }
    static json shown() { return HVGlobalData::theGlobalData().curPlayList()->snapshot(); }
    static std::vector<std::string> paths(const json& rows)
    {
        std::vector<std::string> out;
        for (const auto& r : rows)
            out.push_back(r.value(PlaylistEntry::filepath, std::string()));
        return out;
    }
    void rows(const std::vector<json>& entries)
    {
        auto list = HVGlobalData::theGlobalData().playList();
        for (const auto& e : entries)
            list->append(e);
        c->refreshPlaylistTable();
    }
    // Lets the list's workers finish and their results land, until nothing more comes.
    void settleListWork()
    {
        do
            c->waitForListWork();
        while (mainQueue->pump() > 0);
    }
    bool waitFor(const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!condition()) {
            mainQueue->pump();
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
};

} // namespace

TEST_F(PlaylistWindowTest, SaveDialogWritesTheChosenFormatAndNeverOverwrites)
{
    make();
    rows({{{"filepath", "/m/a b.flac"}, {"title", "T"}, {"artist", "A"}, {"time", 215.5}}});
    auto dialog = std::make_shared<SaveDialogModal>();
    dialog->name = "Mine";
    dialog->format = 1;
    dialog->folder = QString::fromStdString(dir.path().string());
    platform::ui::setModal(dialog);
    c->savePlaylistAs();
    c->savePlaylistAs();
    ASSERT_EQ(dialog->openPanels.size(), 2u);
    const auto& request = dialog->openPanels[0];
    EXPECT_TRUE(request.chooseFolders);
    EXPECT_FALSE(request.chooseFiles);
    EXPECT_EQ(request.prompt, "Save");
    EXPECT_EQ(request.fileTypes, (QStringList{"vnl", "m3u", "pls", "xspf"}));
    EXPECT_EQ(dialog->initialName, "NewPlaylist");
    EXPECT_EQ(vorn::test::readFile(dir.file("Mine.m3u")), "#EXTM3U\r\n#EXTINF:215.5,T - A\r\n/m/a b.flac\r\n");
    EXPECT_TRUE(std::filesystem::exists(dir.file("Mine(1).m3u")));
    EXPECT_EQ(platform::UserDefaults::standard().value("sandboxPlaylistBookmark"), json(dir.path().string()));

    // A folder that cannot take the file: the error is shown.
    dialog->folder = QString::fromStdString(dir.file("gone"));
    c->savePlaylistAs();
    ASSERT_FALSE(dialog->alerts.empty());
    EXPECT_EQ(dialog->alerts.back().message, "The playlist file could not be written.");
}

TEST_F(PlaylistWindowTest, ImportEndsAPlayingCueSheet)
{
    make();
    const std::string song = wav("a.wav");
    file("album.cue", "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n");
    rows({HVPlaylistEditing::newEntry(0, dir.file("album.cue"))});
    ASSERT_TRUE(c->openAudioWithIndex(0));
    ASSERT_TRUE(waitFor([&] { return c->mAudioPlayer() && c->mAudioPlayer()->isCue(); }));
    file("list.vnl", "[{\"filepath\": \"" + song + "\"}]");
    c->importPlaylistFile(dir.file("list.vnl"));
    ASSERT_TRUE(c->mAudioPlayer());
    EXPECT_FALSE(c->mAudioPlayer()->isCue());
    EXPECT_EQ(paths(shown()), (std::vector<std::string>{song}));
}

// The window shows the stored playlist when it loads, with its genres, so that the next quit
// writes it back rather than an empty list.
TEST_F(PlaylistWindowTest, LoadingTheWindowReadsTheStoredPlaylist)
{
    auto& g = HVGlobalData::theGlobalData();
    g.playList()->append(json{{"filepath", "/m/a.flac"}, {"genre", "Rock"}, {"time", 12.5}});
    g.playList()->append(json{{"filepath", "/m/b.flac"}, {"genre", "Jazz"}, {"time", 3.0}, {"extra", 7}});
    const json stored = g.playList()->snapshot();
    ASSERT_TRUE(HVGlobalData::savePlaylistFile());
    g.playList()->clear();
    g.setIndexPlaying(1);
    make();
    EXPECT_EQ(shown(), stored);
    EXPECT_EQ(c->ui().mPlaylist->rowCount(), 2);
    EXPECT_EQ(c->playingIndex(), 1);
    QStringList genres;
    for (int i = 0; i < c->ui().genrePlaylist->count(); ++i)
        genres << c->ui().genrePlaylist->itemText(i);
    EXPECT_EQ(genres, (QStringList{"All Genre", "Rock", "Jazz"}));
    ASSERT_TRUE(HVGlobalData::savePlaylistFile());
    EXPECT_EQ(HVPlaylistFiles::readPlaylistFile(HVGlobalData::getApplicationPath() + "/VornPlayer_Playlist.vnl"),
              stored);
}

TEST_F(PlaylistWindowTest, ImportReplacesTheListOnlyWhenTheFileReads)
{
    make();
    rows({{{"filepath", "/m/keep.flac"}}});
    file("bad.vnl", "[{\"filepath\": \"/m/x.flac\"");
    c->importPlaylistFile(dir.file("bad.vnl"));
    c->importPlaylistFile(dir.file("missing.vnl"));
    EXPECT_EQ(paths(shown()), (std::vector<std::string>{"/m/keep.flac"}));
    ASSERT_EQ(modal->alerts.size(), 2u);
    EXPECT_EQ(modal->alerts[0].message, "The playlist file could not be read.");
    // A file past the size limit is refused on Open as on Add, unread (sparse: the size is
    // there, the bytes need not be), and the alert says why; so is one of too many rows.
    file("huge.vnl", "[]");
    std::filesystem::resize_file(dir.file("huge.vnl"), HVPlaylistFiles::kMaxFileBytes + 1);
    std::string lines = "#EXTM3U\n";
    for (std::size_t i = 0; i <= HVPlaylistFiles::kMaxFileRows; ++i)
        lines += "/m/a.mp3\n";
    file("long.m3u", lines);
    c->importPlaylistFile(dir.file("huge.vnl"));
    c->addPlaylistFile(dir.file("long.m3u"));
    EXPECT_EQ(paths(shown()), (std::vector<std::string>{"/m/keep.flac"}));
    ASSERT_EQ(modal->alerts.size(), 4u);
    EXPECT_EQ(modal->alerts[2].informativeText.toStdString(), dir.file("huge.vnl") + "\nIt is larger than 256 MiB.");
    EXPECT_EQ(modal->alerts[3].informativeText.toStdString(), dir.file("long.m3u") + "\nIt holds more than 1000000 rows.");

    file("good.vnl", R"([3, {"id": "kept", "filepath": "/m/a.flac", "time": "x"}, {"filepath": "/m/b.flac"}])");
    {
        // The rows as imported, before the metadata pass the import starts rewrites them.
        const std::lock_guard holdPass(HVMetaPaser::passMutex());
        c->importPlaylistFile(dir.file("good.vnl"));
        EXPECT_EQ(paths(shown()), (std::vector<std::string>{"/m/a.flac", "/m/b.flac"}));
        EXPECT_EQ(shown()[0]["id"], "kept");
        EXPECT_FALSE(shown()[0].contains("time"));
        EXPECT_EQ(c->playingIndex(), 0);
        EXPECT_EQ(c->ui().mPlaylist->rowCount(), 2);
    }

    file("empty.vnl", "[]");
    c->setPlayingIndex(5);
    c->importPlaylistFile(dir.file("empty.vnl"));
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(c->playingIndex(), 0);
    EXPECT_EQ(c->seletedIndex(), 0);
    EXPECT_EQ(c->ui().mPlaylist->rowCount(), 0);
}

TEST_F(PlaylistWindowTest, AddingFoldersFilesAndPlaylists)
{
    make();
    auto& g = HVGlobalData::theGlobalData();
    const std::string album = dir.file("album");
    file("album/01.flac");
    file("album/inner.m3u", "#EXTM3U\n/m/from-inner.mp3\n");
    file("album/notes.txt");
    const std::string single = file("one.flac");
    file("list.m3u", "#EXTM3U\n/m/listed.mp3\nrel.wav\n");

    rows({{{"filepath", "/m/old.flac"}}});
    g.setIsDeletePlaylistOpen(true);
    c->addPlayistFromArray({QString::fromStdString(album), QString::fromStdString(single)});
    EXPECT_EQ(paths(shown()), (std::vector<std::string>{"/m/old.flac", album + "/01.flac", single}));
    EXPECT_EQ(shown()[1]["type"], "FLAC");

    c->addPlayistFromArray({QString::fromStdString(album)});  // one folder: emptied first
    EXPECT_EQ(paths(shown()), (std::vector<std::string>{album + "/01.flac"}));

    c->addPlayistFromArray({QString::fromStdString(dir.file("list.m3u"))});  // one playlist: emptied first
    EXPECT_EQ(paths(shown()), (std::vector<std::string>{"/m/listed.mp3", dir.file("rel.wav")}));

    g.setIsDeletePlaylistOpen(false);
    c->addPlayistFromArray({QString::fromStdString(single), QString::fromStdString(single)});
    const json all = shown();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_NE(all[2]["id"], all[3]["id"]);
    EXPECT_EQ(c->ui().mPlaylist->rowCount(), 4);
    // The search result is left for the own list when something is added.
    g.setCurPlayList(g.searchPlayList());
    c->addPlayistFromArray({QString::fromStdString(dir.file("album/notes.txt"))});
    EXPECT_EQ(g.curPlayList(), g.playList());
}

TEST_F(PlaylistWindowTest, PlayingRowIsReFoundAfterRemovalsAndANewRowIsSelected)
{
    make();
    const std::string a = wav("a.wav"), b = wav("b.wav"), playing = wav("playing.wav");
    rows({HVPlaylistEditing::newEntry(0, a), HVPlaylistEditing::newEntry(1, b), HVPlaylistEditing::newEntry(2, playing)});
    ASSERT_TRUE(c->openAudioWithIndex(2));
    ASSERT_TRUE(waitFor([&] { return c->mAudioPlayer() && c->mAudioPlayer()->mPlayingFilePath() == playing; }));
    c->setSelectedPlaylist(HVIndexSet{0, 1});
    c->removeSelectedPlaylist();
    EXPECT_EQ(paths(shown()), (std::vector<std::string>{playing}));
    EXPECT_EQ(c->playingIndex(), 0);
    EXPECT_TRUE(c->selectedPlaylist().value_or(HVIndexSet{}).empty());

    // Added rows: row 0 is never selected, a later first row is.
    file("c.flac");
    c->addPlayistFromArray({QString::fromStdString(dir.file("c.flac"))});
    EXPECT_EQ(c->seletedIndex(), 1);
    EXPECT_EQ(c->selectedPlaylist(), (HVIndexSet{1}));

    HVGlobalData::theGlobalData().playList()->clear();
    c->refreshPlaylistTable();
    c->addPlayistFromArray({QString::fromStdString(playing)});
    EXPECT_EQ(c->seletedIndex(), 0);
    EXPECT_TRUE(c->selectedPlaylist().value_or(HVIndexSet{}).empty());
    c->stopMusicFile();
}

// The playing row is the row that plays, through every edit of the list, also when the list
// holds its file twice; the index the quit stores is that row's in the own list.
TEST_F(PlaylistWindowTest, ThePlayingRowStaysTheRowThatPlaysThroughEveryEdit)
{
    enum class Edit { Sort, RemoveAbove, TrashAbove, SortLandingAfterTheNextRowStarted, RevertLandingAfterARowStarted, Search };
    struct Case {
        const char* name;
        Edit edit;
        std::vector<const char*> titles;  // the rows' titles; "x" rows are one file, the others one each
        std::int64_t played;              // the row opened before the edit
        std::int64_t playedDuring;        // the row opened while the edit's result is on its way; -1 none
        std::int64_t shownAfter;          // playingIndex in the list shown after the edit
        std::int64_t storedAfter;         // the index the quit stores
    };
    const Case cases[] = {
        {"one file twice, its second row sorted first", Edit::Sort, {"x B", "y C", "x A"}, 2, -1, 0, 0},
        {"one file twice, a row between removed", Edit::RemoveAbove, {"x A", "y B", "x C"}, 0, -1, 0, 0},
        {"a row above moved to the Trash", Edit::TrashAbove, {"x A", "y B", "z C"}, 2, -1, 1, 1},
        {"a sort landing after the next row started", Edit::SortLandingAfterTheNextRowStarted, {"x C", "x A", "y B"}, 0, 1, 0, 0},
        {"Revert landing after a row started", Edit::RevertLandingAfterARowStarted, {"x A", "y B", "x C"}, 1, 0, 0, 0},
        {"a search shows the playing row alone", Edit::Search, {"x A", "y B", "z Cello"}, 2, -1, 0, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        make(32, nullptr, k.edit == Edit::Sort || k.edit == Edit::RemoveAbove || k.edit == Edit::TrashAbove ? 20000 : 0);
        auto& g = HVGlobalData::theGlobalData();
        g.playList()->clear();
        std::vector<json> entries;
        std::vector<std::string> files;
        for (const char* title : k.titles) {
            const std::string path = wav(std::string(1, title[0]) + ".wav");
            files.push_back(path);
            entries.push_back({{"filepath", path}, {"artist", "Same"}, {"album", "Same"}, {"title", title},
                               {"time", 3.0}, {"id", std::to_string(entries.size())}});
        }
        rows(entries);
        const auto playingTitle = [&] {
            const HVRow row = g.curPlayList()->at(static_cast<std::size_t>(std::max<std::int64_t>(c->playingIndex(), 0)));
            return c->playingIndex() >= 0 && row ? row->textOr(PlaylistEntry::title, "") : std::string("(none)");
        };
        const auto open = [&](std::int64_t row) {
            ASSERT_TRUE(c->openAudioWithIndex(row));
            const std::string path = files[static_cast<std::size_t>(row)];
            const auto p = c->mAudioPlayer();
            ASSERT_TRUE(p);
            const auto end = std::chrono::steady_clock::now() + 10s;
            while (p->mPlayingFilePath() != path && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(1ms);  // the main queue is left as it is
            ASSERT_EQ(p->mPlayingFilePath(), path);
        };
        open(k.played);
        const std::string expectedTitle = k.titles[static_cast<std::size_t>(k.playedDuring >= 0 ? k.playedDuring : k.played)];
        switch (k.edit) {
        case Edit::Sort: c->sortPlaylistByAlbum(); break;
        case Edit::RemoveAbove:
            c->setSelectedPlaylist(HVIndexSet{1});
            c->removeSelectedPlaylist();
            break;
        case Edit::TrashAbove:
            c->setSelectedPlaylist(HVIndexSet{0});
            c->removeSelectedPlaylistAndTrash();
            break;
        case Edit::SortLandingAfterTheNextRowStarted:
            c->sortPlaylistByAlbum();
            c->waitForListWork();  // the sorted rows wait on the main queue
            open(k.playedDuring);
            break;
        case Edit::RevertLandingAfterARowStarted:
            ASSERT_TRUE(HVGlobalData::savePlaylistFile());
            c->revertPlaylistAll();
            c->waitForListWork();  // the stored rows wait on the main queue
            open(k.playedDuring);
            break;
        case Edit::Search: c->ui().searchPlaylist->setText("cello"); break;
        }
        settleListWork();
        EXPECT_EQ(c->playingIndex(), k.shownAfter);
        EXPECT_EQ(playingTitle(), expectedTitle);
        EXPECT_EQ(c->storedPlayingIndex(), k.storedAfter);
        c->ui().searchPlaylist->setText("");
        settleListWork();
        c->stopMusicFile();
        mainQueue->pump();
        c.reset();
    }
}

TEST_F(PlaylistWindowTest, MoveToTrashAsksAndMovesRegularFilesOnly)
{
    make();
    const std::string song = file("song.flac");
    std::filesystem::create_directories(dir.file("folder.flac"));
    rows({{{"filepath", song}}, {{"filepath", dir.file("folder.flac")}}, {{"filepath", "/m/keep.flac"}}});
    c->removeSelectedPlaylistAndTrash();  // nothing selected
    EXPECT_TRUE(modal->alerts.empty());

    c->setSelectedPlaylist(HVIndexSet{0, 1});
    modal->alertAnswers = {1};  // Cancel
    c->removeSelectedPlaylistAndTrash();
    ASSERT_EQ(modal->alerts.size(), 1u);
    EXPECT_EQ(modal->alerts[0].informativeText, QString::fromStdString(song));
    EXPECT_EQ(modal->alerts[0].buttons, (QStringList{"Move to Trash", "Cancel"}));
    EXPECT_TRUE(desktop->trashed.empty());
    EXPECT_EQ(shown().size(), 3u);

    c->setSelectedPlaylist(HVIndexSet{0, 1});
    c->removeSelectedPlaylistAndTrash();
    EXPECT_EQ(desktop->trashed, (std::vector<std::string>{song}));
    EXPECT_EQ(paths(shown()), (std::vector<std::string>{"/m/keep.flac"}));

    modal->alertAnswers = {1};
    c->removeAllPlaylist();
    EXPECT_EQ(shown().size(), 1u);
    c->removeAllPlaylist();
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(modal->alerts.back().message, "Do you remove all play list items?");
}

// An alert that ends without a choice (the program quit while it was open) is Cancel: nothing
// is moved, removed, edited or launched, and no answer is stored.
TEST_F(PlaylistWindowTest, AnAlertEndedWithoutAChoiceCancels)
{
    make(16);
    const std::string song = file("song.flac");
    rows({{{"filepath", song}}, {{"filepath", file("two.flac")}}});
    int editorRequests = 0;
    const vorn::test::ScopedObserver observer(platform::notification::popupmetaeditor,
                                              [&](const platform::Notification&) { ++editorRequests; });
    std::vector<std::string> logged;
    const auto previousLog = platform::setLogHook([&](const std::string& line) { logged.push_back(line); });
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"move to trash", [&] { c->removeSelectedPlaylistAndTrash(); }},
        {"remove all", [&] { c->removeAllPlaylist(); }},
        {"edit all", [&] { c->metaSelectedPlaylistAction(); }},
        {"sound format warning",
         [&] {
             platform::UserDefaults::standard().remove("soundWarnings");
             c->checkSampleBitSetting();
         }},
    };
    for (const Case& k : cases) {
        c->setSelectedPlaylist(HVIndexSet{0, 1});
        modal->alertAnswers = {platform::ui::Modal::kAlertNoChoice};
        const std::size_t alerts = modal->alerts.size();
        k.act();
        EXPECT_EQ(modal->alerts.size(), alerts + 1) << k.name;
    }
    platform::setLogHook(previousLog);
    EXPECT_TRUE(desktop->trashed.empty());
    EXPECT_TRUE(std::filesystem::exists(song));
    EXPECT_EQ(shown().size(), 2u);
    EXPECT_EQ(editorRequests, 0);
    EXPECT_FALSE(platform::UserDefaults::standard().value("soundWarnings").has_value());
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "The sound settings could not be opened."), 0);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "no more warnings"), 0);
}

TEST_F(PlaylistWindowTest, SearchAndGenreFilterWorkOnACopyAndDoNotWaitForAPass)
{
    make();
    auto& g = HVGlobalData::theGlobalData();
    rows({{{"filepath", "/1"}, {"artist", "The Beatles"}, {"genre", "Punk Rock"}},
          {{"filepath", "/2"}, {"artist", "B\xC3\xA9" "at"}, {"genre", "Jazz"}},
          {{"filepath", "/3"}, {"title", "Other"}, {"genre", "Rock"}}});
    // A metadata pass holds its lock; the search still answers at once.
    std::promise<void> held, release;
    std::thread pass([&] {
        std::lock_guard lock(HVMetaPaser::passMutex());
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    c->ui().searchPlaylist->setText("beat");
    release.set_value();
    pass.join();
    EXPECT_TRUE(c->isSearching());
    EXPECT_EQ(paths(shown()), (std::vector<std::string>{"/1", "/2"}));
    EXPECT_EQ(g.curPlayList(), g.searchPlayList());
    EXPECT_EQ(g.playlistStat(), 3);
    EXPECT_EQ(c->ui().mPlaylist->rowCount(), 2);

    c->doGenrePlaylist("Rock");  // filters never stack: from the whole list
    EXPECT_EQ(paths(shown()), (std::vector<std::string>{"/1", "/3"}));
    c->ui().searchPlaylist->setText("");
    EXPECT_FALSE(c->isSearching());
    EXPECT_EQ(g.curPlayList(), g.playList());
    EXPECT_EQ(shown().size(), 3u);

    // Revert while a search is shown: the stored list, once.
    ASSERT_TRUE(HVGlobalData::savePlaylistFile());
    c->ui().searchPlaylist->setText("other");
    c->revertPlaylistAll();
    settleListWork();
    EXPECT_EQ(g.curPlayList(), g.playList());
    EXPECT_EQ(paths(shown()), (std::vector<std::string>{"/1", "/2", "/3"}));
}

// A large list is searched and sorted on workers: keys typed while its texts are folded, or
// while a sort runs, show the result for the last text only, in the list's final order.
TEST_F(PlaylistWindowTest, KeysTypedDuringAFoldOrASortShowTheLastTextsResult)
{
    make(32, nullptr, 0);
    auto& g = HVGlobalData::theGlobalData();
    rows({{{"filepath", "/1"}, {"artist", "Ella"}, {"album", "Blue"}},
          {{"filepath", "/2"}, {"artist", "Bach"}, {"title", "Elegy"}},
          {{"filepath", "/3"}, {"artist", "Elbow"}, {"album", "Asleep"}},
          {{"filepath", "/4"}, {"artist", "Adams"}}});
    settleListWork();
    struct Case {
        const char* name;
        bool sortFirst;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"while the texts are folded", false, {"/1", "/2", "/3"}},
        {"while a sort runs", true, {"/2", "/3", "/1"}},  // by artist: (Adams,) Bach, Elbow, Ella
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c->ui().searchPlaylist->setText("");
        settleListWork();
        {
            // The workers wait, as on a busy machine.
            const ListWorkGate::Hold held(listWorkGate);
            if (k.sortFirst)
                c->sortPlaylistByAlbum();
            g.playList()->modify([](HVRows&) {});  // the folded texts are out of date
            for (const char* typed : {"ad", "ada", "adam", "el"})
                c->ui().searchPlaylist->setText(typed);
            EXPECT_EQ(g.curPlayList(), g.playList());  // the list stays usable meanwhile
        }
        settleListWork();
        EXPECT_TRUE(c->isSearching());
        EXPECT_EQ(g.curPlayList(), g.searchPlayList());
        EXPECT_EQ(paths(shown()), k.shown);
        EXPECT_EQ(c->ui().mPlaylist->rowCount(), static_cast<int>(k.shown.size()));
    }
    // A key after a result arrived shows its own; emptying the field drops one still to come.
    c->ui().searchPlaylist->setText("ad");
    settleListWork();
    EXPECT_EQ(paths(shown()), (std::vector<std::string>{"/4"}));
    {
        const ListWorkGate::Hold held(listWorkGate);
        g.playList()->modify([](HVRows&) {});
        c->ui().searchPlaylist->setText("bach");
        c->ui().searchPlaylist->setText("");
    }
    settleListWork();
    EXPECT_FALSE(c->isSearching());
    EXPECT_EQ(g.curPlayList(), g.playList());
}

// Revert of a large list reads the stored file on the worker; what it shows is the file's
// rows, byte for byte, whatever was done to the list since (its save prepared meanwhile too).
TEST_F(PlaylistWindowTest, RevertOnTheWorkerShowsTheStoredFile)
{
    make(32, nullptr, 0);
    auto& g = HVGlobalData::theGlobalData();
    rows({{{"filepath", file("b.flac")}, {"artist", "B"}, {"time", 12.5}, {"kept", {{"n", 1}}}},
          {{"filepath", dir.file("gone.flac")}, {"artist", "A"}},
          {{"filepath", file("c.flac")}, {"artist", "C\xC3\xA9"}, {"track", "07"}}});
    ASSERT_TRUE(HVGlobalData::savePlaylistFile());
    const std::string stored = HVGlobalData::getApplicationPath() + "/VornPlayer_Playlist.vnl";
    const auto bytes = platform::readWholeFile(stored);
    ASSERT_TRUE(bytes);

    c->sortPlaylistByAlbum();
    rows({{{"filepath", file("d.flac")}}});
    settleListWork();
    ASSERT_EQ(shown().size(), 4u);
    HVGlobalData::waitForStoredPlaylistPreparation();  // the changed list's save is ready, not stored
    c->revertPlaylistAll();
    EXPECT_EQ(g.playList()->size(), 4u);  // shown until the stored rows arrive
    settleListWork();
    EXPECT_EQ(g.curPlayList(), g.playList());
    EXPECT_EQ(shown(), platform::json::parse(*bytes).value());
    EXPECT_EQ(c->ui().mPlaylist->rowCount(), 3);
    std::filesystem::remove(stored);
    ASSERT_TRUE(HVGlobalData::savePlaylistFile());
    EXPECT_EQ(platform::readWholeFile(stored), bytes);
}

// Ctrl+A typed into the search field selects the field's text, whatever the field holds; the
// rows stay unselected. Typed in the table, the same key is Edit > Select All.
TEST_F(PlaylistWindowTest, CtrlAInTheSearchFieldSelectsTheFieldsTextOnly)
{
    HVMainMenu menu;
    make(32, menu.menuBar());
    QObject::connect(menu.selectAll, &QAction::triggered, c.get(), [this] { c->selectPlaylistAll(); });
    menu.selectAll->setEnabled(true);
    rows({{{"filepath", "/m/a.flac"}, {"artist", "Bach"}},
          {{"filepath", "/m/b.flac"}, {"artist", "Bax"}},
          {{"filepath", "/m/c.flac"}, {"artist", "Cage"}}});
    c->showWindow();
    QApplication::setActiveWindow(c->window());
    auto& u = c->ui();
    u.searchPlaylist->setFocus();
    vorn::test::processEvents();
    ASSERT_TRUE(u.searchPlaylist->hasFocus());
    // As the window system delivers a key: shortcuts first, then the focused widget.
    auto pressCtrlA = [&] {
        QTest::keyClick(c->window()->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        vorn::test::processEvents();
    };
    struct Case {
        const char* typed;
        int shown;
    };
    for (const Case& k : {Case{"", 3}, Case{"b", 2}, Case{"ba", 2}, Case{"bac", 1}}) {
        SCOPED_TRACE(k.typed);
        u.searchPlaylist->setText(k.typed);
        mainQueue->pump();
        pressCtrlA();
        mainQueue->pump();
        EXPECT_EQ(u.searchPlaylist->selectedText(), k.typed);
        EXPECT_EQ(u.mPlaylist->rowCount(), k.shown);
        EXPECT_TRUE(u.mPlaylist->selectedRows().empty());
    }
    u.searchPlaylist->clear();
    u.mPlaylist->setFocus();
    vorn::test::processEvents();
    pressCtrlA();
    mainQueue->pump();
    EXPECT_EQ(u.mPlaylist->selectedRows(), (HVIndexSet{0, 1, 2}));
    c->window()->hide();
}

TEST_F(PlaylistWindowTest, SortsAndPruneReloadTheTable)
{
    make();
    const std::string kept = file("kept.flac");
    rows({{{"filepath", "/gone.flac"}, {"album", "B"}}, {{"filepath", kept}, {"album", "A"}, {"disc", "01"}},
          {{"filepath", "/gone2.flac"}, {"album", "A"}}});
    c->sortPlaylistByTrack();
    EXPECT_EQ(paths(shown()), (std::vector<std::string>{"/gone2.flac", kept, "/gone.flac"}));
    c->refreshPlayListAction();
    EXPECT_EQ(paths(shown()), (std::vector<std::string>{kept}));
    EXPECT_EQ(c->ui().mPlaylist->rowCount(), 1);
    std::filesystem::remove(kept);
    c->refreshPlayListAction();
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(c->ui().mPlaylist->rowCount(), 0);
}

TEST_F(PlaylistWindowTest, LibraryImportIsShownStoredAndNotRepeated)
{
    make();
    auto& g = HVGlobalData::theGlobalData();
    library = std::vector<platform::library::MusicLibraryItem>{
        libraryItem("b", "file:///Music/My%20Song.m4a"), libraryItem("a", "file:///Music/x.flac"),
        libraryItem("a", "file:///Music/booklet.pdf")};
    c->showiTunesTable();
    EXPECT_EQ(libraryReads, 1);
    EXPECT_FALSE(g.isMyPlaylist());
    EXPECT_EQ(g.curPlayList(), g.itunsePlayList());  // the shown list is the library list itself
    EXPECT_EQ(paths(shown()), (std::vector<std::string>{"/Music/x.flac", "/Music/My Song.m4a"}));
    EXPECT_EQ(c->ui().mPlaylist->rowCount(), 2);
    EXPECT_FALSE(c->progressView());
    EXPECT_TRUE(c->ui().buttonImport->isEnabled());
    EXPECT_FALSE(c->isLibraryImportRunning());

    // The stored list is shown without importing again.
    c->showPlaylistTable();
    EXPECT_EQ(g.curPlayList(), g.playList());
    c->showiTunesTable();
    EXPECT_EQ(libraryReads, 1);
    EXPECT_EQ(shown().size(), 2u);

    // A refresh while the library list is shown imports again.
    c->refreshPlayListAction();
    EXPECT_EQ(libraryReads, 2);
    EXPECT_EQ(g.curPlayList(), g.itunsePlayList());

    // A library that gives nothing: stored empty, no import loop.
    std::filesystem::remove(HVGlobalData::getApplicationPath() + "/iTunes_Playlist.vnl");
    library = std::vector<platform::library::MusicLibraryItem>{};
    c->showiTunesTable();
    EXPECT_EQ(libraryReads, 3);
    EXPECT_TRUE(shown().empty());
    // No library at all: nothing changes.
    library.reset();
    c->doRefreshiTunesTable();
    EXPECT_EQ(libraryReads, 4);
    EXPECT_FALSE(c->progressView());
}

// 200 tagged files added, then sorted and cut down while the metadata pass reads them (each
// sort moves the rows it filled below the others): every row left gets its title and artist.
TEST_F(PlaylistWindowTest, SortsAndRemovalsDuringTheMetadataPassLoseNoTags)
{
    const std::string tagged = vorn::test::realFixture("silence-44-s.flac");
    QStringList files;
    for (int i = 0; i < 200; ++i) {
        const std::string path = dir.file("t" + std::to_string(i) + ".flac");
        std::filesystem::copy_file(tagged, path);
        files << QString::fromStdString(path);
    }
    std::atomic<bool> passDone{false};
    const auto previousHook = platform::setLogHook([&](const std::string& line) {
        if (line.rfind("Metadata pass done", 0) == 0)
            passDone = true;
    });
    make();
    c->addPlayistFromArray(files);
    for (int edit = 0; edit < 40 && !passDone; ++edit) {
        c->sortPlaylistByAlbum();
        if (edit % 8 == 4) {
            c->setSelectedPlaylist(HVIndexSet{0, 1});
            c->removeSelectedPlaylist();
        }
        std::this_thread::sleep_for(2ms);
    }
    const bool ended = waitFor([&] { return passDone.load(); });
    platform::setLogHook(previousHook);
    ASSERT_TRUE(ended);
    const json rows = shown();
    ASSERT_GE(rows.size(), 190u);
    std::size_t untagged = 0;
    for (const auto& r : rows)
        if (r.value(PlaylistEntry::title, std::string()) != "Silence" ||
            r.value(PlaylistEntry::artist, std::string()).empty())
            ++untagged;
    EXPECT_EQ(untagged, 0u) << "of " << rows.size();
}

// Rows whose files are on a disk that is not mounted, through a metadata pass: they keep the
// user's artist and title, and the table shows them as missing.
TEST_F(PlaylistWindowTest, AMetadataPassShowsRowsOfAbsentFilesMissingAndKeepsThem)
{
    const std::string gone = dir.file("usb/Gone.flac");
    HVGlobalData::theGlobalData().playList()->assign(
        json::array({{{PlaylistEntry::filepath, gone}, {PlaylistEntry::artist, "The Band"}, {PlaylistEntry::title, "Kept"},
                      {PlaylistEntry::time, 215.5}}}));
    make();
    c->addPlayistFromArray({QString::fromStdString(wav("new.wav"))});
    const QString missing = platform::ui::localized("File does not exist.");
    ASSERT_TRUE(waitFor([&] { return c->rowMark(gone) == missing; }));
    const json rows = shown();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].value(PlaylistEntry::artist, std::string()), "The Band");
    EXPECT_EQ(rows[0].value(PlaylistEntry::title, std::string()), "Kept");
    EXPECT_EQ(rows[0].value(PlaylistEntry::time, 0.0), 215.5);
    ASSERT_TRUE(c->ui().mPlaylist->viewForRow(0));
    EXPECT_EQ(c->ui().mPlaylist->viewForRow(0)->labelArtist()->text(), missing);
}

// A file name that is not UTF-8 (byte 0xE9) joins the list as its own bytes, is stored and read
// back as them, and Edit → Copy Playlist gives text with a replacement mark instead of failing.
TEST_F(PlaylistWindowTest, ANameThatIsNotUtf8KeepsItsBytesAndCopiesAsText)
{
    make();
    const std::string latin1 = wav("caf\xe9.wav");
    c->addPlayistFromArray({platform::ui::pathToQString(latin1)});
    ASSERT_EQ(paths(shown()), std::vector<std::string>{latin1});
    ASSERT_TRUE(HVGlobalData::savePlaylistFile());
    auto& g = HVGlobalData::theGlobalData();
    g.playList()->clear();
    HVGlobalData::readPlaylistFile();
    EXPECT_EQ(paths(g.playList()->snapshot()), std::vector<std::string>{latin1});
    EXPECT_NO_THROW(c->copyToClipboardPlaylist());
    EXPECT_TRUE(platform::ui::clipboardText().contains(QString::fromUtf8("caf\xEF\xBF\xBD.wav")))
        << platform::ui::clipboardText().toStdString();
}

// The real sound-format warning at load (the device's bit depth reads 0): Esc ends it without a
// choice, which stores nothing. A box that ignored Esc would be ended by "Keep Use" later.
TEST_F(PlaylistWindowTest, EscEndsTheSoundFormatWarningWithoutAChoice)
{
    auto& defaults = platform::UserDefaults::standard();
    defaults.remove("soundWarnings");
    platform::ui::setModal(std::make_shared<platform::ui::QtModal>());
    const vorn::test::AlertDriver driver(3, vorn::test::AlertDriver::pressEscape, 1);
    make(16);
    EXPECT_EQ(driver.ticks(), 1);
    EXPECT_FALSE(defaults.value("soundWarnings"));
    defaults.set("soundWarnings", "no");
}

// File → Open… through the real panel, as a person uses it: one file selected, the default
// button clicked; the file plays.
TEST_F(PlaylistWindowTest, TheRealOpenPanelOpensAFile)
{
    platform::ui::setModal(std::make_shared<platform::ui::QtModal>());
    make();
    const std::string song = wav("song.wav");
    HVGlobalData::theGlobalData().setLastOpenDir(dir.path().string());
    const vorn::test::PanelDriver driver(QString::fromStdString(song));
    c->openAudio();
    ASSERT_TRUE(driver.pressed());
    EXPECT_TRUE(driver.enabled());
    const auto player = c->mAudioPlayer();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->mPlayingFilePath(), song);
    c->stopMusicFile();
}
