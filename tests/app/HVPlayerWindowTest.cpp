#include "app/HVMainMenu.h"
#include "app/HVPlayerWindowController.h"
#include "app/HVPlayerWindowUi.h"
#include "app/HVPlaylistCellView.h"
#include "app/HVProgressView.h"
#include "app/HVSearchField.h"
#include "app/HVDropTargets.h"
#include "app/HVSliderKnob.h"
#include "app/HVTextButton.h"

#include "core/HVGlobalData.h"
#include "core/PlaylistEntry.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Localized.h"
#include "platform/ui/NamedImage.h"
#include "platform/ui/QtMainQueue.h"
#include "platform/ui/ScriptedModal.h"
#include "platform/ui/UiApplication.h"

#include "tests/support/DsdFixtures.h"
#include "tests/support/Fixtures.h"
#include "tests/support/PcmSignal.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedObserver.h"
#include "tests/support/SilentServer.h"
#include "tests/support/FastSleeper.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <random>
#include <set>
#include <mutex>
#include <thread>

namespace note = platform::notification;
using namespace std::chrono_literals;

namespace {

const bool kHomeSet = vorn::test::useTemporaryHome();
using vorn::test::FastSleeper;

class FakeMounter : public HVIsoMounter {
public:
    struct Script {
        std::optional<nlohmann::json> info;
        int tracksWritten = 0;  // files the extraction writes
        bool ok = true;
        bool hold = false;      // the extraction runs until finish() or a cancel
        std::atomic<int> queries{0}, extractions{0};
        std::atomic<bool> running{false}, cancelled{false};
        std::atomic<std::uint64_t> percent{0};
        std::string folder;
        std::vector<std::string> damage;   // the extraction's damage reports
        std::string trackBytes = "x";      // each track file written

        void writeTracks() const
        {
            for (int t = 1; t <= tracksWritten; ++t)
                vorn::test::writeFile(hvplayer::sacdTrackPath(folder, t), trackBytes);
        }
        void finish()
        {
            writeTracks();
            percent = 100;
            running = false;
        }
    };
    explicit FakeMounter(std::shared_ptr<Script> s) : s_(std::move(s)) {}
    std::optional<nlohmann::json> getIOSMetaInfomation(const std::string&) override
    {
        ++s_->queries;
        return s_->info;
    }
    bool extractDSDFromISO(const std::string&, const std::string& folder) override
    {
        ++s_->extractions;
        s_->folder = folder;
        if (s_->hold)
            s_->running = true;
        else
            s_->writeTracks();
        return true;
    }
    bool isRunning() const override { return s_->running; }
    std::uint64_t totalPercent() const override { return s_->percent; }
    bool succeeded() const override { return s_->ok && !s_->cancelled && !s_->running; }
    std::vector<std::string> damageReports() const override { return s_->damage; }
    void cancel() override
    {
        s_->cancelled = true;
        s_->running = false;
    }

private:
    std::shared_ptr<Script> s_;
};

class PlayerWindowTest : public ::testing::Test {
protected:
    vorn::test::TempDir dir;
    vorn::test::ScopedEnv sink{"VORN_AUDIO_SINK", "wav:" + dir.file("out.wav")};
    vorn::test::ScopedEnv clock{"VORN_AUDIO_CLOCK", "fast"};
    std::shared_ptr<platform::ManualMainQueue> mainQueue = std::make_shared<platform::ManualMainQueue>();
    std::shared_ptr<platform::MainQueue> previousQueue;
    // The application's own queue, served by the Qt event loop (and by waitFor); kept until the
    // players ended.
    std::shared_ptr<platform::ui::QtMainQueue> appQueue;
    platform::ui::ScopedScriptedModal modal;
    std::vector<std::string> logLines;
    std::mutex logMutex;
    std::map<std::uint32_t, bool> assertions;  // id → display kind
    std::uint32_t nextAssertion = 1;
    std::shared_ptr<FakeMounter::Script> iso = std::make_shared<FakeMounter::Script>();
    std::shared_ptr<HVPlayerWindowController> c;
    std::mutex playersMutex;
    std::vector<std::weak_ptr<HVAudioPlayer>> players;  // every player made, to see them end
    std::shared_ptr<platform::Sleeper> playerSleeper;   // the players' own, when set
    std::function<void()> playerMade;                    // runs after each player is made, when set

    void SetUp() override
    {
        vorn::test::qtApp();
        platform::ui::initImageResources();
        previousQueue = platform::setMainQueue(mainQueue);
        platform::setLogHook([this](const std::string& line) {
            std::lock_guard lock(logMutex);
            logLines.push_back(line);
        });
        auto& g = HVGlobalData::theGlobalData();
        HVGlobalData::restoreDefaultSettings();
        g.playList()->clear();
        g.setIndexPlaying(-1);
        g.setLevelMeterOption(0);
        g.setHvCrossFadeOut(0);  // kept in the shared state, not among the defaults restored
        g.setIsPlayListOn(true);
        g.setIsDarkMode(false);
        platform::UserDefaults::standard().set("soundWarnings", "no");
        std::filesystem::remove(HVGlobalData::getApplicationPath() + "/VornPlayer_Playlist.vnl");
        // Extracted SACD tracks of an earlier test would be reused.
        std::filesystem::remove_all(g.HV_CONVERT_TEMP_FOLDER());
    }
    void TearDown() override
    {
        c.reset();
        // Removed players end their command threads by themselves; wait for them, so that none
        // logs or posts into this test's hooks after it.
        EXPECT_TRUE(waitFor([this] {
            std::lock_guard lock(playersMutex);
            return std::all_of(players.begin(), players.end(), [](const auto& w) { return w.expired(); });
        }));
        mainQueue->pump();
        platform::setLogHook({});
        platform::setMainQueue(previousQueue);
    }
    void make(std::shared_ptr<platform::Sleeper> threadSleeper = std::make_shared<FastSleeper>(),
              QMenuBar* menuBar = nullptr, bool startThreads = false)
    {
        HVPlayerWindowDeps deps;
        deps.mainMenu = menuBar;
        // The window's loops wait a twentieth; the players and the play road a quarter: the road's
        // load wait keeps its proportion to the player's own waits, and the player's wait for the
        // decoder must outlast a busy machine's main thread.
        deps.makePlayer = [this] {
            auto p = HVAudioPlayer::create(playerSleeper ? playerSleeper : std::make_shared<FastSleeper>(4));
            {
                std::lock_guard lock(playersMutex);
                players.push_back(p);
            }
            if (playerMade)
                playerMade();
            return p;
        };
        deps.roadSleeper = std::make_shared<FastSleeper>(4);
        deps.sleeper = std::move(threadSleeper);
        deps.startThreads = startThreads;
        deps.randomSeed = 7;
        deps.outputDevices = [] { return nlohmann::json::array(); };
        deps.deviceBits = [] { return 32u; };
        deps.createAssertion = [this](bool display, const QString&) {
            assertions[nextAssertion] = display;
            return nextAssertion++;
        };
        deps.releaseAssertion = [this](std::uint32_t id) { assertions.erase(id); };
        auto script = iso;
        deps.makeIsoMounter = [script] { return std::make_unique<FakeMounter>(script); };
        c = HVPlayerWindowController::create(std::move(deps));
        mainQueue->pump();
    }
    void serveByEventLoop()
    {
        appQueue = std::make_shared<platform::ui::QtMainQueue>();
        platform::setMainQueue(appQueue);
    }
    bool logged(const std::string& line)
    {
        std::lock_guard lock(logMutex);
        return std::find(logLines.begin(), logLines.end(), line) != logLines.end();
    }
    std::string wav(const std::string& name, double seconds = 2)
    {
        vorn::test::PcmSpec spec;
        spec.frames = static_cast<std::size_t>(44100 * seconds);
        vorn::test::writeFile(dir.file(name), vorn::test::wavBytes(spec));
        return dir.file(name);
    }
    void addRows(const std::vector<std::string>& paths)
    {
        for (const auto& p : paths)
            HVGlobalData::theGlobalData().playList()->append(
                {{PlaylistEntry::filepath, p}, {PlaylistEntry::title, ""}, {PlaylistEntry::time, 0.0}});
        c->refreshPlaylistTable();
    }
    bool waitFor(const std::function<bool()>& condition, double seconds = 10)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            mainQueue->pump();
            if (appQueue)
                QCoreApplication::processEvents();
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    long state() const
    {
        auto p = c->mAudioPlayer();
        return p ? p->mState() : -1;
    }
    // Stopped with nothing playing, or playing (or played to its end: the time thread, not run
    // here, would go on) the row shown as playing; a sheet's track plays from its sheet.
    bool settledOnTheRowShown()
    {
        c->updatePlaybackTimeText();
        const auto p = c->mAudioPlayer();
        const long s = p ? p->mState() : 0;
        const bool playing = s == 3 || s == 7 || s == 8;
        if (c->isStop())
            return !playing;
        const HVRow row = c->playingIndex() >= 0
                              ? HVGlobalData::theGlobalData().playList()->at(static_cast<std::size_t>(c->playingIndex()))
                              : nullptr;
        const std::string played = !p ? "" : p->isCue() ? p->cueFilePath() : p->mPlayingFilePath();
        return playing && row && row->textOr(PlaylistEntry::filepath, "") == played;
    }
    // Disc.iso of two tracks handed over; its extraction runs until iso->finish(), its progress shown.
    bool startHeldExtraction()
    {
        iso->info = nlohmann::json{{"tracks", 2}, {"track", nlohmann::json::array({{}, {}})}};
        iso->tracksWritten = 2;
        iso->hold = true;
        vorn::test::writeFile(dir.file("Disc.iso"), "image");
        return c->openAudioFormAppRequest(dir.file("Disc.iso")) && waitFor([&] { return c->progressView() != nullptr; });
    }
    // Every replaced player has ended: no late report is left to come.
    bool onlyTheCurrentPlayerLives()
    {
        std::lock_guard lock(playersMutex);
        const auto current = c->mAudioPlayer();
        return std::all_of(players.begin(), players.end(),
                           [&](const auto& w) { return w.expired() || w.lock() == current; });
    }
};

TEST_F(PlayerWindowTest, PlaysAFileAndShowsItsNameFormatAndPosition)
{
    make();
    const std::string path = wav("Tune.wav", 3);
    ASSERT_TRUE(c->openAudioFormAppRequest(path));
    mainQueue->pump();
    EXPECT_FALSE(c->isStop());
    EXPECT_EQ(c->ui().mFileNameLabel->text(), "Tune.wav");
    EXPECT_EQ(c->ui().mTitleLabel->text(), "Tune");
    EXPECT_TRUE(c->ui().labelType->text().endsWith(QString::fromUtf8("\xE2\x88\x99 WAV")));
    // The lock is held only while the open is in progress.
    EXPECT_FALSE(c->playLock());
    ASSERT_TRUE(waitFor([&] { return state() >= 3; }));
    ASSERT_TRUE(waitFor([&] {
        c->updatePlaybackTimeText();
        return c->mCurrentTime() > 0;
    }));
    EXPECT_GT(c->mCurrentTime(), 0);
    EXPECT_TRUE(c->ui().mSeekLabel->text().contains(" / 00:03"));
}

// Requests made while an open is in progress (from the events its waits serve) wait for it:
// files handed over each in its turn, of two rows chosen the later one; nothing is dropped.
TEST_F(PlayerWindowTest, RequestsDuringAnOpenWaitForItAndAreServedInOrder)
{
    make();
    const std::string a = wav("a.wav"), b = wav("b.wav"), c2 = wav("c.wav"), x = wav("x.wav"), y = wav("y.wav");
    addRows({a, b, c2});
    std::vector<std::string> opened;  // the file of each open that played, as it ended
    const vorn::test::ScopedObserver played(note::mainplay, [&](const platform::Notification&) {
        const std::string path = c->mAudioPlayer()->mPlayingFilePath();
        if (opened.empty() || opened.back() != path)
            opened.push_back(path);
    });
    bool askedDuringTheOpen = false;
    QTimer::singleShot(0, [&] {
        askedDuringTheOpen = c->playLock();
        EXPECT_TRUE(c->openAudioFormAppRequest(x));
        c->doubleClick(1);
        EXPECT_TRUE(c->openAudioFormAppRequest(y));
        c->doubleClick(2);
    });
    c->doubleClick(0);
    EXPECT_TRUE(askedDuringTheOpen);
    EXPECT_EQ(c->mAudioPlayer()->mPlayingFilePath(), a);
    ASSERT_TRUE(waitFor([&] { return !c->playLock() && c->mAudioPlayer()->mPlayingFilePath() == c2; }));
    mainQueue->pump();
    EXPECT_EQ(opened, (std::vector<std::string>{a, x, y, c2}));
    EXPECT_EQ(c->playingIndex(), 2);
    EXPECT_FALSE(logged("PLAY LOCKED #3"));
    EXPECT_FALSE(logged("PLAY LOCKED #7"));
}

TEST_F(PlayerWindowTest, MissingFilesCountAndAnExistingOneResetsTheCount)
{
    make();
    EXPECT_FALSE(c->openAudioFormAppRequest(dir.file("gone.flac")));
    EXPECT_FALSE(c->openAudioFormAppRequest(dir.file("gone2.flac")));
    EXPECT_EQ(c->notFoundCount(), 2);
    EXPECT_TRUE(c->isFileNotFound());
    EXPECT_EQ(c->ui().labelType->text(), "File does not exist.");
    EXPECT_FALSE(c->playLock());
    // A failed Finder request neither posts the play state nor leaves the stopped state.
    mainQueue->pump();
    EXPECT_TRUE(c->isStop());
    EXPECT_TRUE(c->isPause());
    vorn::test::writeFile(dir.file("notes.txt"), "x");
    EXPECT_FALSE(c->openAudioFormAppRequest(dir.file("notes.txt")));  // not a music file
    EXPECT_EQ(c->notFoundCount(), 2);
    ASSERT_TRUE(c->openAudioFormAppRequest(wav("ok.wav")));
    EXPECT_EQ(c->notFoundCount(), 0);
}

TEST_F(PlayerWindowTest, AnM3uIsHandedToThePlaylistAndPlaybackGoesOn)
{
    make();
    ASSERT_TRUE(c->openAudioFormAppRequest(wav("playing.wav", 3)));
    const auto player = c->mAudioPlayer();
    vorn::test::writeFile(dir.file("list.m3u"), "#EXTM3U\nx.flac\n/abs/y.wav\n");
    EXPECT_TRUE(c->openAudioFormAppRequest(dir.file("list.m3u")));
    EXPECT_EQ(c->mAudioPlayer(), player);
    EXPECT_FALSE(c->playLock());
    const auto rows = HVGlobalData::theGlobalData().playList()->snapshot();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][PlaylistEntry::filepath], dir.file("x.flac"));
    EXPECT_EQ(rows[1][PlaylistEntry::filepath], "/abs/y.wav");
    EXPECT_EQ(rows[1][PlaylistEntry::type], "WAV");
    EXPECT_EQ(c->ui().mPlaylist->rowCount(), 2);
}

// A list of thousands of missing files: one row is tried per event (the window's queue is served
// between any two), and the stepping stops after a run of missing rows with a message, not after
// trying every row. A stop while it steps ends it at once.
TEST_F(PlayerWindowTest, ThousandsOfMissingRowsAreTriedOneAnEventAndStopAfterARun)
{
    make();
    auto list = HVGlobalData::theGlobalData().playList();
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < 5000; ++i)
        rows.push_back({{PlaylistEntry::filepath, dir.file("missing" + std::to_string(i) + ".flac")}});
    list->assign(rows);
    const auto tried = [&] {
        std::lock_guard lock(logMutex);
        return std::count_if(logLines.begin(), logLines.end(),
                             [](const std::string& l) { return l.rfind("File does not exist. : ", 0) == 0; });
    };
    c->setIsStop(false);
    c->setPlayingIndex(0);
    c->playAudioWithIndex();
    EXPECT_EQ(tried(), 1);  // the next row waits for its event
    EXPECT_FALSE(c->isStop());
    ASSERT_TRUE(waitFor([&] { return c->isStop(); }));
    EXPECT_EQ(tried(), static_cast<long>(hvplayer::kMissingRowsInARow));
    EXPECT_EQ(c->ui().labelType->text(), "100 files in a row do not exist. Playback stopped.");
    EXPECT_TRUE(logged("Stepping stopped: 100 files in a row do not exist. Playback stopped."));
    EXPECT_EQ(c->notFoundCount(), 0);
    EXPECT_FALSE(c->playLock());

    // Stopped while it steps: no row is tried after the stop.
    c->setIsStop(false);
    c->setPlayingIndex(200);
    c->playAudioWithIndex();
    mainQueue->pump();
    mainQueue->pump();
    c->stopMusicFile();
    const auto atStop = tried();
    for (int i = 0; i < 5; ++i)
        mainQueue->pump();
    EXPECT_EQ(tried(), atStop);
}

TEST_F(PlayerWindowTest, FourMissingRowsThenStop)
{
    make();
    addRows({dir.file("1.flac"), dir.file("2.flac"), dir.file("3.flac"), dir.file("4.flac")});
    c->setIsStop(false);
    c->setPlayingIndex(0);
    c->playAudioWithIndex();
    ASSERT_TRUE(waitFor([&] { return c->isStop(); }));
    EXPECT_EQ(c->ui().labelType->text(), "File does not exist.");
}

TEST_F(PlayerWindowTest, NextRowByRepeatModeAndPrevWithHistory)
{
    make();
    addRows({"/a.flac", "/b.flac", "/c.flac"});
    auto& g = HVGlobalData::theGlobalData();
    g.setRepeatMode(3);
    c->setPlayingIndex(2);
    EXPECT_FALSE(c->setPlayIndexNext());
    EXPECT_EQ(c->playingIndex(), 0);
    EXPECT_EQ(c->seletedIndex(), 0);
    g.setRepeatMode(0);
    c->setPlayingIndex(2);
    EXPECT_TRUE(c->setPlayIndexNext());
    EXPECT_EQ(c->playingIndex(), 0);
    // Shuffle from row 0 of three: two picks play the other two rows.
    g.setIsShuffle(1);
    c->setPlayingIndex(0);
    c->setPlayedIndexArray({0});
    std::set<std::int64_t> rows = {0};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(c->setPlayIndexNext());
        c->insertPlayedListArray();
        rows.insert(c->playingIndex());
    }
    EXPECT_EQ(rows.size(), 3u);
    c->setPlayedIndexArray({2, 0, 1});
    c->setPlayingIndex(1);
    EXPECT_TRUE(c->setPlayIndexPrev());
    EXPECT_EQ(c->playingIndex(), 0);
    EXPECT_EQ(c->playedIndexArray(), (std::vector<std::int64_t>{2}));
    g.setIsShuffle(0);
}

// Play from the stopped state: with the tag editor loaded, the button has it follow the new
// entry; "play-notification" does not.
TEST_F(PlayerWindowTest, PlayButtonHasTheLoadedTagEditorFollowTheNewEntry)
{
    make();
    addRows({wav("a.wav"), wav("b.wav")});
    auto& g = HVGlobalData::theGlobalData();
    int popups = 0;
    auto& center = platform::NotificationCenter::defaultCenter();
    const vorn::test::ScopedObserver observer(note::popupmetaeditor, [&](const platform::Notification&) { ++popups; });
    g.setIsMetaWindowLoaded(true);
    g.setMetaIndex(-1);
    c->setSeletedIndex(1);
    c->pauseAudio();
    mainQueue->pump();
    EXPECT_FALSE(c->isStop());
    EXPECT_EQ(c->playingIndex(), 1);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(g.metaIndex(), 1);

    c->stopMusicFile();
    center.post(note::play);
    mainQueue->pump();
    EXPECT_FALSE(c->isStop());
    EXPECT_EQ(popups, 1);
    g.setIsMetaWindowLoaded(false);
}

// The time thread at the end of the last row (state 8), by repeat mode: 0 plays the first row,
// 1 the same row again, 2 leaves the stop to the player, 3 ends the list.
TEST_F(PlayerWindowTest, EndOfTheLastRowByRepeatMode)
{
    struct Case {
        int mode;
        std::int64_t row;  // the row playing afterwards; -1: stopped
        bool newPlayer;
    };
    for (const Case& k : {Case{0, 0, true}, Case{1, 1, true}, Case{2, -1, false}, Case{3, -1, false}}) {
        SCOPED_TRACE(k.mode);
        make();
        HVGlobalData::theGlobalData().playList()->clear();
        const std::string a = wav("a.wav", 1), b = wav("b.wav", 1);
        addRows({a, b});
        HVGlobalData::theGlobalData().setRepeatMode(k.mode);
        c->doubleClick(1);
        const auto first = c->mAudioPlayer();
        ASSERT_TRUE(waitFor([&] { return state() == 8; }));
        c->timeThreadPass();
        ASSERT_TRUE(waitFor([&] { return k.row >= 0 || c->isStop(); }));
        mainQueue->pump();
        EXPECT_EQ(c->mAudioPlayer() != first, k.newPlayer);
        if (k.row >= 0) {
            EXPECT_EQ(c->playingIndex(), k.row);
            EXPECT_EQ(c->mAudioPlayer()->mPlayingFilePath(), k.row == 0 ? a : b);
            EXPECT_FALSE(c->isStop());
        } else {
            EXPECT_TRUE(c->isStop());
        }
        EXPECT_EQ(logged("updatePlaybackTime:End of Play list, Stop Playing"), k.mode == 3);
    }
    HVGlobalData::theGlobalData().setRepeatMode(0);
}

// A real file whose only audio frame is damaged plays nothing: its row and the artist line say
// it is broken (the row's stored artist kept) and the list goes on with the next row. Opened
// again from outside the list, it leaves the row that is playing as it was.
TEST_F(PlayerWindowTest, AnUndecodableFileIsMarkedAndTheListGoesOn)
{
    make();
    auto& g = HVGlobalData::theGlobalData();
    const auto list = g.playList();
    list->clear();
    const std::string broken = vorn::test::realFixture("flac_application.flac");
    const std::string good = wav("good.wav", 1);
    addRows({broken, good});
    g.setRepeatMode(0);
    const QString message = platform::ui::localized("A broken music file. Please check!");
    auto artistOf = [&](std::size_t row) { return QString::fromStdString(list->at(row)->textOr(PlaylistEntry::artist, "")); };

    c->doubleClick(0);
    // Once it ends, the broken file is marked and the list goes on at once, with no pass of the
    // time thread: its outcome let the play lock of its open go.
    EXPECT_TRUE(waitFor([&] { return c->rowMark(broken) == message; }));
    ASSERT_TRUE(waitFor([&] {
        const auto p = c->mAudioPlayer();
        return p && p->mPlayingFilePath() == good;
    }));
    EXPECT_EQ(artistOf(0).toStdString(), "");
    EXPECT_EQ(c->playingIndex(), 1);
    EXPECT_FALSE(c->isStop());
    EXPECT_FALSE(logged("PLAY LOCKED #1"));

    ASSERT_TRUE(waitFor([&] { return state() == 8; }));
    ASSERT_TRUE(c->openAudioFormAppRequest(broken));
    ASSERT_TRUE(waitFor([&] { return c->ui().mArtistLabel->text() == message; }));
    EXPECT_EQ(c->rowMark(good), std::nullopt);
    EXPECT_EQ(artistOf(1).toStdString(), "");
}

TEST_F(PlayerWindowTest, ABRepeatAndSeekClamps)
{
    make();
    c->setMDurationTime(100);
    c->setMCurrentTime(60);
    c->setAtime();
    EXPECT_TRUE(c->mATimeOn());
    EXPECT_EQ(c->ui().buttonATime->text(), "01:00");
    c->setMCurrentTime(30);
    c->setBtime();  // A after the new B: A is cleared
    EXPECT_FALSE(c->mATimeOn());
    EXPECT_EQ(c->mATime(), 0);
    EXPECT_EQ(c->mBTime(), 30);
    EXPECT_EQ(c->ui().buttonATime->text(), "A");
    c->setMCurrentTime(40);
    c->setAtime();  // after B: B is cleared
    EXPECT_FALSE(c->mBTimeOn());
    EXPECT_EQ(c->mATime(), 40);

    c->setMCurrentTime(95);
    c->doSeekFront();
    EXPECT_EQ(c->mCurrentTime(), 100);
    c->setMCurrentTime(3);
    c->doSeekBack();
    EXPECT_EQ(c->mCurrentTime(), 0);
    c->doSeek(500);
    EXPECT_EQ(c->mCurrentTime(), 100);
}

TEST_F(PlayerWindowTest, WaitCountTexts)
{
    make();
    HVGlobalData::theGlobalData().setHvCrossFadeOut(-3);
    platform::NotificationCenter::defaultCenter().post(note::waitcount);
    EXPECT_EQ(c->waitCount(), 3);
    std::vector<QString> texts;
    for (int i = 0; i < 4; ++i) {
        c->waitCountPass();
        texts.push_back(c->ui().mSeekLabel->text());
    }
    EXPECT_EQ(texts, (std::vector<QString>{"-03 Second", "-02 Second", "-01 Second", ""}));
    EXPECT_EQ(c->waitCount(), -1);
}

TEST_F(PlayerWindowTest, PowerAssertionLifeCycleAndWatchdog)
{
    make();
    auto& g = HVGlobalData::theGlobalData();
    g.setIsScrSaverAlwaysOn(true);
    g.setIsFormatConverting(true);
    c->monitorPass();  // no player, a conversion runs
    ASSERT_EQ(assertions.size(), 1u);
    EXPECT_TRUE(assertions.begin()->second);
    g.setIsScrSaverAlwaysOn(false);  // a held assertion stays as it is
    c->monitorPass();
    EXPECT_EQ(assertions.size(), 1u);
    g.setIsFormatConverting(false);
    c->monitorPass();
    EXPECT_TRUE(assertions.empty());
    EXPECT_EQ(c->assertionID(), 0u);

    vorn::test::ScopedEnv realTime{"VORN_AUDIO_CLOCK", "real"};  // so the entry is still playing when paused
    ASSERT_TRUE(c->openAudioFormAppRequest(wav("long.wav", 30)));
    // State 3 comes with the start command still pending; a pause given before the queue runs
    // would take that command's place.
    ASSERT_TRUE(waitFor([&] {
        double t = 0;
        return state() == 3 && c->mAudioPlayer()->getCurrentTime(t) == platform::kAudioOk && t > 0;
    }));
    c->monitorPass();
    ASSERT_EQ(assertions.size(), 1u);
    EXPECT_FALSE(assertions.begin()->second);  // the new kind applies to the new assertion
    c->mAudioPlayer()->cmdPause();
    ASSERT_TRUE(waitFor([&] { return state() == 4; }));
    c->monitorPass();
    EXPECT_TRUE(assertions.empty());
    for (int i = 0; i < 5; ++i)
        c->monitorPass();  // paused: never trips
    EXPECT_EQ(c->monitorCount(), 0);
    c->mAudioPlayer()->cmdPause();
    ASSERT_TRUE(waitFor([&] { return state() == 3; }));

    // Frozen position with an empty list: the third frozen check stops the player.
    c->setMCurrentTime(5);
    c->monitorPass();  // takes the position
    c->monitorPass();
    c->monitorPass();
    EXPECT_FALSE(c->isStop());
    c->monitorPass();
    EXPECT_TRUE(c->isStop());
}

// The quit does not wait for the pauses of the window's looping threads: closing the window ends
// the monitor thread's pause at once (its time never reaches the pause's end here).
TEST_F(PlayerWindowTest, ClosingTheWindowEndsTheLoopingThreadsPausesAtOnce)
{
    auto time = std::make_shared<platform::ManualTime>();
    make(time, nullptr, true);
    ASSERT_TRUE(time->waitForSleepCalls(1));  // the monitor thread sleeps
    // Should the pause hold the close, the time moves on after a minute, so that the test ends.
    std::promise<void> closed;
    std::thread rescue([time, ended = closed.get_future()] {
        if (ended.wait_for(60s) != std::future_status::ready)
            time->advance(1s);
    });
    c.reset();
    closed.set_value();
    rescue.join();
    EXPECT_EQ(time->now().time_since_epoch(), 0s) << "the close waited for the monitor thread's pause";
}

TEST_F(PlayerWindowTest, LevelMeterToggleAndVolumeControls)
{
    make();
    auto& g = HVGlobalData::theGlobalData();
    g.setLevelMeterOption(2);
    c->setLevelMeterToggle();
    EXPECT_EQ(g.levelMeterOption(), 0u);
    EXPECT_TRUE(c->ui().levelMeterBox->isHidden());
    EXPECT_DOUBLE_EQ(c->levelMeterPass(), 0.1);
    c->setLevelMeterToggle();
    EXPECT_EQ(g.levelMeterOption(), 1u);
    EXPECT_FALSE(c->ui().levelMeterBox->isHidden());
    c->levelMeterPass();  // no player: the bars are zeroed
    mainQueue->pump();
    EXPECT_EQ(c->ui().levelMeterR->value(), 0);

    g.setVolume(0.998f);
    c->setVolumeUp();
    EXPECT_FLOAT_EQ(g.volume(), 1.0f);
    EXPECT_EQ(c->ui().labelVolume->text(), "100");
    g.setIsMute(false);
    c->setMute();
    EXPECT_TRUE(g.isMute());
    EXPECT_EQ(platform::ui::imageName(c->ui().soundMute), "Soundmutebutton");
    c->setVolume(0.5f);  // audible at the slider's level, still muted
    EXPECT_TRUE(g.isMute());
    EXPECT_EQ(c->ui().labelVolume->text(), "50");
    c->setMute();
    EXPECT_FALSE(g.isMute());
}

TEST_F(PlayerWindowTest, SacdImageExtractsOnceAndReusesTheTracks)
{
    make();
    iso->info = nlohmann::json{{"tracks", 2}, {"track", nlohmann::json::array({{}, {}})}, {"title", "Disc"}};
    iso->tracksWritten = 2;
    vorn::test::writeFile(dir.file("disc.iso"), "image");
    // The converter's own file in the temp folder survives.
    const std::string temp = HVGlobalData::theGlobalData().HV_CONVERT_TEMP_FOLDER();
    vorn::test::writeFile(temp + "/converter.tmp", "keep");
    ASSERT_TRUE(c->openAudioFormAppRequest(dir.file("disc.iso")));
    ASSERT_TRUE(waitFor([&] { return !c->isIOSMounting(); }));
    mainQueue->pump();
    EXPECT_EQ(iso->extractions.load(), 1);
    EXPECT_TRUE(std::filesystem::exists(temp + "/converter.tmp"));
    EXPECT_TRUE(std::filesystem::exists(c->isoTrackFolder() + "/iso.md5"));
    ASSERT_TRUE(c->mAudioPlayer());
    EXPECT_EQ(c->mAudioPlayer()->mPlayingFilePath(), c->isoTrackFolder() + "/01.dff");
    // Another track of the same image: nothing is extracted.
    EXPECT_TRUE(c->openAudioFileWithTrack(dir.file("disc.iso"), 1));
    EXPECT_EQ(iso->extractions.load(), 1);
    EXPECT_EQ(c->mAudioPlayer()->mPlayingFilePath(), c->isoTrackFolder() + "/02.dff");
}

// Tracks written from a damaged disc play and the window says which could not be decoded.
TEST_F(PlayerWindowTest, SacdTracksFromADamagedDiscPlayAndTheDamageIsShown)
{
    make();
    iso->info = nlohmann::json{{"tracks", 2}, {"track", nlohmann::json::array({{}, {}})}};
    iso->tracksWritten = 2;
    const std::string line = "2 of 3 DST frames of /tmp/sacd/02.dff could not be decoded";
    iso->damage = {line};
    vorn::test::writeFile(dir.file("disc.iso"), "image");
    ASSERT_TRUE(c->openAudioFormAppRequest(dir.file("disc.iso")));
    ASSERT_TRUE(waitFor([&] { return !c->isIOSMounting(); }));
    mainQueue->pump();
    ASSERT_TRUE(c->mAudioPlayer());
    EXPECT_EQ(c->mAudioPlayer()->mPlayingFilePath(), c->isoTrackFolder() + "/01.dff");
    ASSERT_EQ(modal->alerts.size(), 1u);
    EXPECT_EQ(modal->alerts[0].message.toStdString(), line);
    EXPECT_EQ(iso->extractions.load(), 1);
}

// A run that reports a failure, and one that reports success but left a track out: the
// watcher ends with the message, releases the lock and extracts nothing more.
TEST_F(PlayerWindowTest, SacdExtractionShortOfTracksEndsWithAMessageAndNoLoop)
{
    struct Case {
        const char* name;
        bool ok;
        int written;
    };
    for (const Case& k : {Case{"failed", false, 1}, Case{"reported done", true, 2}}) {
        SCOPED_TRACE(k.name);
        iso = std::make_shared<FakeMounter::Script>();
        make();
        iso->info = nlohmann::json{{"tracks", 3}, {"track", nlohmann::json::array({{}, {}, {}})}};
        iso->tracksWritten = k.written;
        iso->ok = k.ok;
        vorn::test::writeFile(dir.file("bad.iso"), "image");
        ASSERT_TRUE(c->openAudioFormAppRequest(dir.file("bad.iso")));
        ASSERT_TRUE(waitFor([&] { return !c->isIOSMounting(); }));
        mainQueue->pump();
        EXPECT_EQ(iso->extractions.load(), 1);
        EXPECT_EQ(c->ui().labelType->text(), "The file can not be played.");
        EXPECT_FALSE(c->playLock());
        EXPECT_FALSE(c->mAudioPlayer());
        EXPECT_EQ(c->progressView(), nullptr);
        EXPECT_TRUE(c->ui().mPlayButton->isEnabled());
        EXPECT_FALSE(std::filesystem::exists(c->isoTrackFolder() + "/iso.md5"));
    }
    // Without disc information the road answers NO.
    iso->info.reset();
    EXPECT_FALSE(c->openAudioFileWithTrack(dir.file("bad.iso"), 0));
}

// While the image mounts the window is covered, its controls are off and the bar follows the
// extraction; when it ends the covering goes and the chosen track plays.
TEST_F(PlayerWindowTest, SacdMountShowsItsProgressAndPlaysTheTrackWhenDone)
{
    make();
    ASSERT_TRUE(startHeldExtraction());
    HVProgressView* view = c->progressView();
    EXPECT_EQ(view->kind(), HVProgressView::Kind::IsoMount);
    EXPECT_TRUE(view->text()->text().startsWith("Disc.iso\n"));
    EXPECT_TRUE(c->isIOSMounting());
    const auto& u = c->ui();
    const std::vector<QWidget*> controls = {
        u.mOpenButton,   u.mSeekSlider,       u.mPlayButton,       u.mStopButton,         u.mPauseButton,
        u.mPrevButton,   u.mNextButton,       u.mArtWork,          u.mPlaylist,           u.volumeSlider,
        u.soundMute,     u.buttonShuffleMode, u.buttonRepeatMode,  u.buttonImport,        u.buttonExport,
        u.buttonRemove,  u.buttonRemoveAll,   u.buttonPlaylistShow, u.buttoniTuneTable,   u.buttonPlaylistTable,
        u.searchPlaylist, u.albumArtButton,   u.levelButton};
    for (QWidget* w : controls)
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    iso->percent = 45;
    EXPECT_TRUE(waitFor([&] { return std::abs(view->progressFraction() - 0.45) < 1e-9; }));
    EXPECT_FALSE(c->mAudioPlayer());
    c->showWindow();
    vorn::test::processEvents();
    EXPECT_TRUE(c->window()->grab().save(QString::fromStdString(dir.file("mounting.png"))));
    c->window()->hide();

    iso->finish();
    ASSERT_TRUE(waitFor([&] { return !c->isIOSMounting(); }));
    mainQueue->pump();
    EXPECT_EQ(c->progressView(), nullptr);
    for (QWidget* w : controls)
        EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
    ASSERT_TRUE(c->mAudioPlayer());
    EXPECT_EQ(c->mAudioPlayer()->mPlayingFilePath(), c->isoTrackFolder() + "/01.dff");
    EXPECT_TRUE(std::filesystem::exists(c->isoTrackFolder() + "/iso.md5"));
    EXPECT_EQ(iso->extractions.load(), 1);
    EXPECT_FALSE(iso->cancelled);
}

// Cancel stops the extraction and playback, removes the covering and opens nothing; the
// partial folder is extracted again next time.
TEST_F(PlayerWindowTest, SacdMountCancelStopsTheExtractionAndPlayback)
{
    make();
    iso->info = nlohmann::json{{"tracks", 2}, {"track", nlohmann::json::array({{}, {}})}};
    iso->tracksWritten = 2;
    iso->hold = true;
    vorn::test::writeFile(dir.file("disc.iso"), "image");
    ASSERT_TRUE(c->openAudioFormAppRequest(dir.file("disc.iso")));
    ASSERT_TRUE(waitFor([&] { return c->progressView() != nullptr; }));
    iso->percent = 30;
    c->progressView()->cancelButton()->click();
    EXPECT_TRUE(iso->cancelled);
    EXPECT_TRUE(c->isStop());
    EXPECT_FALSE(c->playLock());
    ASSERT_TRUE(waitFor([&] { return !c->isIOSMounting(); }));
    mainQueue->pump();
    EXPECT_EQ(c->progressView(), nullptr);
    EXPECT_TRUE(c->ui().mPlayButton->isEnabled());
    EXPECT_FALSE(c->mAudioPlayer());
    EXPECT_FALSE(std::filesystem::exists(c->isoTrackFolder() + "/iso.md5"));

    iso->hold = false;
    iso->cancelled = false;
    ASSERT_TRUE(c->openAudioFormAppRequest(dir.file("disc.iso")));
    ASSERT_TRUE(waitFor([&] { return !c->isIOSMounting(); }));
    mainQueue->pump();
    EXPECT_EQ(iso->extractions.load(), 2);
    ASSERT_TRUE(c->mAudioPlayer());
    EXPECT_EQ(c->mAudioPlayer()->mPlayingFilePath(), c->isoTrackFolder() + "/01.dff");
}

// The library import's covering view: Cancel only clears the import flag; hiding the view
// switches the controls on again.
TEST_F(PlayerWindowTest, LibraryImportViewCancelClearsTheImportFlag)
{
    make();
    c->setIsiTunesImporting(true);
    c->showProgressView();
    ASSERT_NE(c->progressView(), nullptr);
    EXPECT_EQ(c->progressView()->kind(), HVProgressView::Kind::LibraryImport);
    EXPECT_FALSE(c->ui().mPlaylist->isEnabled());
    c->progressView()->cancelButton()->click();
    EXPECT_FALSE(c->isiTunesImporting());
    EXPECT_NE(c->progressView(), nullptr);
    c->hideProgressView();
    EXPECT_EQ(c->progressView(), nullptr);
    EXPECT_TRUE(c->ui().mPlaylist->isEnabled());
}

TEST_F(PlayerWindowTest, CrossFadeTailStopsThePreviousPlayerAfterCPlusOneSecond)
{
    auto time = std::make_shared<platform::ManualTime>();
    make(time);
    HVGlobalData::theGlobalData().setHvCrossFadeOut(2);
    ASSERT_TRUE(c->openAudioFormAppRequest(wav("one.wav", 20)));
    const auto first = c->mAudioPlayer();
    ASSERT_TRUE(waitFor([&] { return state() == 3; }));
    c->setIsDoCrossFade(true);
    ASSERT_TRUE(c->openAudioFormAppRequest(wav("two.wav", 20)));
    EXPECT_FALSE(c->isDoCrossFade());
    EXPECT_NE(c->mAudioPlayer(), first);
    EXPECT_EQ(c->mPrevAudioPlayer(), first);
    ASSERT_TRUE(time->waitForSleepCalls(1));
    time->advance(1s);
    ASSERT_TRUE(time->waitForSleepCalls(2));
    time->advance(1s);
    ASSERT_TRUE(time->waitForSleepCalls(3));
    EXPECT_EQ(c->mPrevAudioPlayer(), first);  // 2 s: still playing out
    EXPECT_TRUE(first->isCommandThreadRunning());
    time->advance(1s);  // c + 1 s
    ASSERT_TRUE(waitFor([&] { return !c->mPrevAudioPlayer(); }));
    EXPECT_TRUE(waitFor([&] { return !first->isCommandThreadRunning(); }));
}

// What a person does to a slider: a click (press and release) at a fraction of its width, a
// wheel notch up, a key.
void clickAt(QWidget* w, double fraction)
{
    const QPointF at(w->width() * fraction, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}
void wheelUp(QWidget* w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &wheel);
}
void key(QWidget* w, int code)
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

// The volume follows every way of moving its slider, and the label and queue level with it; a
// wheel notch and each key move it by the volume step (0.005), as the step buttons do.
TEST_F(PlayerWindowTest, VolumeFollowsClickWheelAndKeys)
{
    auto& g = HVGlobalData::theGlobalData();
    g.setVolume(0.1f);
    make();
    QSlider* slider = c->ui().volumeSlider;
    struct Step {
        const char* name;
        std::function<void()> act;
        int change;  // in thousandths; 0: the click, to where it was made
    };
    const Step steps[] = {
        {"click at three quarters", [&] { clickAt(slider, 0.75); }, 0},
        {"wheel up", [&] { wheelUp(slider); }, 5},
        {"left arrow", [&] { key(slider, Qt::Key_Left); }, -5},
        {"up arrow", [&] { key(slider, Qt::Key_Up); }, 5},
        {"page down", [&] { key(slider, Qt::Key_PageDown); }, -5},
        {"volume up button", [&] { c->ui().buttonVolUp->click(); }, 5},
    };
    float before = g.volume();
    for (const Step& step : steps) {
        const int position = slider->value();
        step.act();
        EXPECT_NE(g.volume(), before) << step.name;
        if (step.change != 0) {
            EXPECT_EQ(slider->value(), position + step.change) << step.name;
        }
        EXPECT_NEAR(g.volume(), static_cast<float>(slider->value()) / 1000.0f, 1e-6f) << step.name;
        EXPECT_EQ(c->ui().labelVolume->text().toStdString(), hvplayer::volumeLabel(g.volume())) << step.name;
        before = g.volume();
    }
    EXPECT_NEAR(g.volume(), 0.75f, 0.02f);
    // The program setting the slider is not a user move.
    g.setVolume(0.25f);
    c->setVolumeControl();
    EXPECT_EQ(g.volume(), 0.25f);
    EXPECT_EQ(slider->value(), 250);
}

// A click on the position bar seeks to the clicked place; the wheel and keys seek by steps.
TEST_F(PlayerWindowTest, SeekBarSeeksOnClickWheelAndKeys)
{
    make();
    addRows({wav("long.wav", 20)});
    c->doubleClick(0);
    ASSERT_TRUE(waitFor([&] { return state() == 3; }));
    // The bar as the time display sets it for a 20-second track.
    QSlider* bar = c->ui().mSeekSlider;
    c->setMDurationTime(20);
    bar->setRange(0, 20);
    clickAt(bar, 0.5);
    EXPECT_EQ(c->mCurrentTime(), 10.0);
    EXPECT_EQ(bar->value(), 10);
    key(bar, Qt::Key_Right);
    EXPECT_EQ(c->mCurrentTime(), 11.0);
    key(bar, Qt::Key_PageDown);
    EXPECT_EQ(c->mCurrentTime(), 1.0);
    wheelUp(bar);
    EXPECT_GT(c->mCurrentTime(), 1.0);
    EXPECT_EQ(c->mCurrentTime(), static_cast<double>(bar->value()));
    EXPECT_TRUE(logged("10.000000/20.000000"));
    c->stopMusicFile();
}

// The window's picture and the frame around its table are the drop targets: a music file
// dropped on the picture plays, a folder dropped on the frame is added.
TEST_F(PlayerWindowTest, DropsOnThePictureAndTheTableFrame)
{
    make();
    const std::string song = wav("dropped.wav");
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(QString::fromStdString(song))});
    ASSERT_TRUE(c->ui().mArtWork->draggingEntered(file));
    EXPECT_TRUE(c->ui().mArtWork->performDragOperation());
    ASSERT_TRUE(waitFor([&] { return state() >= 3; }));
    EXPECT_EQ(c->mAudioPlayer()->mPlayingFilePath(), song);
    c->stopMusicFile();

    std::filesystem::create_directories(dir.path() / "Album");
    wav("Album/one.wav");
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.file("Album")))});
    ASSERT_TRUE(c->ui().playlistFrame->draggingEntered(folder));
    EXPECT_TRUE(c->ui().playlistFrame->performDragOperation(folder));
    mainQueue->pump();
    const auto rows = HVGlobalData::theGlobalData().playList()->snapshot();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value(PlaylistEntry::filepath, std::string()), dir.file("Album/one.wav"));
}

// Becoming the active window takes the main menu's commands back from the tag editor; the
// status menu brings a minimised window back.
TEST_F(PlayerWindowTest, ActivationAndRestoreFromMinimised)
{
    auto& g = HVGlobalData::theGlobalData();
    make();
    QWidget* w = c->window();
    c->showWindow();
    g.setIsMetaWindowFocused(true);  // the tag editor was used last
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(w, &activate);
    EXPECT_FALSE(g.isMetaWindowFocused());

    w->showMinimized();
    vorn::test::processEvents();
    ASSERT_TRUE(w->isMinimized());
    c->showWindow();
    vorn::test::processEvents();
    EXPECT_FALSE(w->isMinimized());
    EXPECT_TRUE(w->isVisible());
    w->hide();
}

// After a restart the stored row is there, selected as the playing row, and Play plays it.
TEST_F(PlayerWindowTest, TheStoredRowPlaysAfterARestart)
{
    auto& g = HVGlobalData::theGlobalData();
    const std::string song = wav("kept.wav");
    g.playList()->append({{PlaylistEntry::filepath, song}, {PlaylistEntry::title, "kept"}, {PlaylistEntry::time, 2.0}});
    ASSERT_TRUE(HVGlobalData::savePlaylistFile());
    g.playList()->clear();
    g.setIndexPlaying(0);
    make();
    ASSERT_EQ(g.playList()->size(), 1u);
    EXPECT_EQ(c->playingIndex(), 0);
    platform::NotificationCenter::defaultCenter().post(note::play);
    ASSERT_TRUE(waitFor([&] { return state() >= 3; }));
    EXPECT_EQ(c->mAudioPlayer()->mPlayingFilePath(), song);
    EXPECT_EQ(g.playList()->size(), 1u);
    c->stopMusicFile();
}

// Search (Ctrl+F) from a compact window shows the playlist panel and puts the keyboard in the
// search field with its text selected.
TEST_F(PlayerWindowTest, SearchCommandShowsThePanelAndFocusesTheField)
{
    auto& g = HVGlobalData::theGlobalData();
    g.setIsPlayListOn(false);
    make();
    c->showWindow();
    vorn::test::processEvents();
    const auto& u = c->ui();
    u.searchPlaylist->setText("beat");
    ASSERT_FALSE(u.playlistPanel->isVisibleTo(c->window()));
    c->searchPlaylistFocus();
    vorn::test::processEvents();
    EXPECT_TRUE(g.isPlayListOn());
    EXPECT_TRUE(u.playlistPanel->isVisibleTo(c->window()));
    EXPECT_TRUE(u.searchPlaylist->hasFocus());
    EXPECT_EQ(u.searchPlaylist->selectedText(), "beat");
    c->window()->hide();
}

// A row that fails to open leaves nothing of the previous track on show. A file without art,
// and the failure, show the default picture, and the album art (the album-art window's picture)
// is that picture too.
TEST_F(PlayerWindowTest, AFailedRowOpenClearsThePreviousTrack)
{
    make();
    addRows({wav("Shown.wav"), dir.file("gone.wav")});
    c->doubleClick(0);
    ASSERT_TRUE(waitFor([&] { return state() >= 3; }));
    const auto& u = c->ui();
    const auto albumArtIsTheDefaultPicture = [&] {
        const auto art = HVGlobalData::theGlobalData().albumArt();
        QImage picture;
        return art && platform::ui::imageName(u.mArtWork) == "Defaultart" &&
               picture.loadFromData(QByteArray::fromStdString(art->bytes)) &&
               picture.convertToFormat(QImage::Format_ARGB32) ==
                   u.mArtWork->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    };
    EXPECT_TRUE(albumArtIsTheDefaultPicture());
    ASSERT_EQ(u.mTitleLabel->text(), "Shown");
    ASSERT_FALSE(u.mFileNameLabel->text().isEmpty());
    EXPECT_FALSE(c->openAudioWithIndex(1));
    EXPECT_TRUE(u.mTitleLabel->text().isEmpty());
    EXPECT_TRUE(u.mArtistLabel->text().isEmpty());
    EXPECT_TRUE(u.mFileNameLabel->text().isEmpty());
    EXPECT_EQ(u.labelType->text(), "File does not exist.");
    EXPECT_TRUE(albumArtIsTheDefaultPicture());
    EXPECT_FALSE(c->playLock());
    c->stopMusicFile();
}

TEST_F(PlayerWindowTest, FileNotFoundNotificationTexts)
{
    make();
    platform::NotificationCenter::defaultCenter().post(note::filenotfound);
    mainQueue->pump();
    EXPECT_EQ(c->ui().labelType->text(), "The file can not be played.");
    EXPECT_TRUE(modal->alerts.empty());
}

// A device whose bit depth could not be read (0: no device, a headless start) is not taken
// for a 16-bit one: no warning.
TEST_F(PlayerWindowTest, AnUnknownDeviceBitDepthRaisesNoSoundWarning)
{
    platform::UserDefaults::standard().remove("soundWarnings");
    HVPlayerWindowDeps deps;
    deps.startThreads = false;
    deps.outputDevices = [] { return nlohmann::json::array(); };
    deps.deviceBits = [] { return 0u; };
    c = HVPlayerWindowController::create(std::move(deps));
    mainQueue->pump();
    EXPECT_TRUE(logged("==> sound driver bit 0"));
    EXPECT_TRUE(modal->alerts.empty());
    EXPECT_FALSE(platform::UserDefaults::standard().value("soundWarnings").has_value());
}

TEST_F(PlayerWindowTest, SoundFormatWarningOnceUntilSuppressed)
{
    platform::UserDefaults::standard().remove("soundWarnings");
    HVPlayerWindowDeps deps;
    deps.startThreads = false;
    deps.outputDevices = [] { return nlohmann::json::array(); };
    deps.deviceBits = [] { return 16u; };
    modal->alertAnswers = {2};
    c = HVPlayerWindowController::create(std::move(deps));
    mainQueue->pump();
    ASSERT_EQ(modal->alerts.size(), 1u);
    EXPECT_EQ(modal->alerts[0].buttons.size(), 3);
    EXPECT_EQ(platform::UserDefaults::standard().string("soundWarnings"), "no");
    c->checkSampleBitSetting();
    EXPECT_EQ(modal->alerts.size(), 1u);
}

// Every control of a real window lies inside it and below its menu bar, with the playlist
// panel shown and hidden, in both appearances and in German; the tabs fit their text.
// Screenshots go to their own folder for a look by eye.
TEST_F(PlayerWindowTest, Screenshots)
{
    const std::filesystem::path shots = std::filesystem::path(VORN_SCREENSHOT_DIR) / "player-window";
    std::filesystem::create_directories(shots);
    auto& g = HVGlobalData::theGlobalData();
    g.setLevelMeterOption(2);
    struct Look {
        const char* name;
        bool dark;
        bool compact;
        const char* language;
    };
    const Look looks[] = {
        {"light", false, false, "en"},
        {"dark", true, false, "en"},
        {"light_compact", false, true, "en"},
        {"dark_compact", true, true, "en"},
        {"german", false, false, "de"},
        {"german_compact", false, true, "de"},
        {"french", false, false, "fr"},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        platform::ui::installTranslation(look.language);
        g.setIsDarkMode(look.dark);
        g.setIsPlayListOn(!look.compact);
        platform::ui::applyPalette(look.dark);
        HVMainMenu menu;
        make(std::make_shared<FastSleeper>(), menu.menuBar());
        addRows({wav("First Song.wav", 3), wav("Second.wav", 3)});
        c->doubleClick(0);
        ASSERT_TRUE(waitFor([&] { return state() >= 3; }));
        c->updatePlaybackTimeText();
        c->changeDarkModeOnOff();
        c->showWindow();
        vorn::test::processEvents();
        auto* w = static_cast<QMainWindow*>(c->window());
        const int menuBottom = w->menuBar()->geometry().bottom();
        EXPECT_GT(menuBottom, 10);
        EXPECT_EQ(w->width(), 425);
        EXPECT_EQ(w->centralWidget()->geometry().top(), menuBottom + 1);
        EXPECT_EQ(w->centralWidget()->height(), look.compact ? 245 : 645);
        const auto& u = c->ui();
        const std::vector<QWidget*> controls = {
            u.mArtWork,        u.mTitleLabel,       u.mArtistLabel,      u.mFileNameLabel,   u.labelType,
            u.mSeekSlider,     u.mSeekLabel,        u.mPauseButton,      u.mPrevButton,      u.mPlayButton,
            u.mStopButton,     u.mNextButton,       u.mOpenButton,       u.boxATime,         u.boxBTime,
            u.buttonEQ,        u.buttonSettings,    u.soundMute,         u.buttonVolDown,    u.volumeSlider,
            u.buttonVolUp,     u.labelVolume,       u.levelButton,       u.levelMeterBox,    u.buttonPlaylistShow,
            u.buttonPlaylistTable, u.buttoniTuneTable, u.playlistFrame, u.searchPlaylist,  u.genrePlaylist,
            u.buttonShuffleMode, u.buttonRepeatMode, u.buttonImport,     u.buttonExport,     u.buttonRemove,
            u.buttonRemoveAll};
        for (QWidget* control : controls) {
            if (!control->isVisibleTo(w))
                continue;
            const QRect r(control->mapTo(w, QPoint(0, 0)), control->size());
            EXPECT_TRUE(w->rect().contains(r)) << control->metaObject()->className() << " at " << r.x() << ","
                                               << r.y() << " " << r.width() << "x" << r.height();
            EXPECT_GT(r.top(), menuBottom) << control->metaObject()->className();
        }
        EXPECT_EQ(u.playlistPanel->isVisibleTo(w), !look.compact);
        for (HVTextButton* tab : {u.buttonPlaylistTable, u.buttoniTuneTable})
            EXPECT_GE(tab->width(), tab->fontMetrics().horizontalAdvance(tab->text())) << tab->text().toStdString();
        EXPECT_LT(u.buttonPlaylistTable->geometry().right(), u.buttoniTuneTable->geometry().left());
        EXPECT_TRUE(w->grab().save(QString::fromStdString((shots / (std::string(look.name) + ".png")).string())));

        // Hiding and showing the panel again keeps everything in reach.
        c->playlistShow();
        vorn::test::processEvents();
        EXPECT_EQ(w->centralWidget()->height(), look.compact ? 645 : 245);
        const QRect show(u.buttonPlaylistShow->mapTo(w, QPoint(0, 0)), u.buttonPlaylistShow->size());
        EXPECT_TRUE(w->rect().contains(show));
        c->playlistShow();
        vorn::test::processEvents();
        c->stopMusicFile();
        w->hide();
        c.reset();
        g.playList()->clear();
    }
    platform::ui::installTranslation("en");
    g.setIsPlayListOn(true);
    g.setIsDarkMode(false);
    platform::ui::applyPalette(false);
}

// A row whose file the decoder cannot open (random bytes named .flac, a DSDIFF file of a
// compression it does not know), whose extension is outside the audio list (an .m4b file from a
// playlist file) or whose file is gone, in the middle of the list: playing on from the first
// row, or Next pressed on it, marks the row with what went wrong and goes on with the third; at
// the end of the list playback stops with the play button and the seek bar reset. The mark is
// shown on the row's artist line and never written into the row: the stored list keeps the
// user's artist.
TEST_F(PlayerWindowTest, AnUnopenableRowInTheMiddleIsMarkedAndTheListGoesOn)
{
    const QString cannotPlay = platform::ui::localized("The file can not be played.");
    const QString missing = platform::ui::localized("File does not exist.");
    enum class Middle { Noise, Deleted, RefusedDsdiff, OtherExtension, RefusedStream };
    struct Case {
        const char* name;
        Middle middle;
        bool next;  // Next pressed on the row, else the first row played to its end
        int repeatMode;
    };
    const Case cases[] = {{"noise, played on", Middle::Noise, false, 0},
                          {"noise, Next", Middle::Noise, true, 0},
                          {"deleted, played on", Middle::Deleted, false, 0},
                          {"deleted, Next", Middle::Deleted, true, 0},
                          {"refused DSDIFF, played on", Middle::RefusedDsdiff, false, 0},
                          {"refused DSDIFF, Next", Middle::RefusedDsdiff, true, 0},
                          {"m4b, played on", Middle::OtherExtension, false, 0},
                          {"stream refused, played on", Middle::RefusedStream, false, 0},
                          {"stream refused, Next", Middle::RefusedStream, true, 0},
                          {"noise, stop at the end", Middle::Noise, false, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        make();
        auto& g = HVGlobalData::theGlobalData();
        const auto list = g.playList();
        list->clear();
        g.setRepeatMode(k.repeatMode);
        std::string middle = dir.file("gone.flac");
        if (k.middle == Middle::Noise) {
            std::string noise(8192, '\0');
            std::mt19937 random(5);
            for (char& byte : noise)
                byte = static_cast<char>(random());
            middle = dir.file("noise.flac");
            vorn::test::writeFile(middle, noise);
        } else if (k.middle == Middle::RefusedDsdiff) {
            vorn::test::DsdSpec spec;
            spec.compression = "XDST";
            middle = dir.file("refused.dff");
            vorn::test::writeFile(middle, vorn::test::dffBytes(spec));
        } else if (k.middle == Middle::OtherExtension) {
            middle = wav("book.m4b", 1);
        } else if (k.middle == Middle::RefusedStream) {
            middle = "http://127.0.0.1:1/live.mp3";  // nothing listens on port 1
        }
        const std::string a = wav("a.wav", 1), last = wav("c.wav", 1);
        addRows(k.repeatMode == 3 ? std::vector<std::string>{a, middle} : std::vector<std::string>{a, middle, last});
        list->modify([](HVRows& rows) {
            editRow(rows[1], [](nlohmann::json& row) {
                row[PlaylistEntry::artist] = "The Band";
                row[PlaylistEntry::title] = "Kept";
            });
        });
        c->doubleClick(0);
        if (k.next) {
            // Once the first row has played past 0 s.
            ASSERT_TRUE(waitFor([&] {
                c->updatePlaybackTimeText();
                return c->mCurrentTime() > 0;
            }));
            c->ui().mNextButton->click();
        } else {
            ASSERT_TRUE(waitFor([&] { return state() == 8; }));
            c->timeThreadPass();  // the end was acted upon: a second pass does nothing
            c->timeThreadPass();
        }
        auto playing = [&](const std::string& path) {
            const auto p = c->mAudioPlayer();
            return p && p->mPlayingFilePath() == path && p->mState() >= 3;
        };
        if (k.repeatMode == 3) {
            ASSERT_TRUE(waitFor([&] { return c->isStop() && c->isPause(); }));
            EXPECT_EQ(c->ui().mSeekSlider->value(), 0);
            EXPECT_TRUE(c->ui().mSeekLabel->text().isEmpty());
        } else {
            ASSERT_TRUE(waitFor([&] { return playing(last); }));
            EXPECT_EQ(c->playingIndex(), 2);
            EXPECT_FALSE(c->isStop());
        }
        const QString mark = k.middle == Middle::Deleted ? missing : cannotPlay;
        EXPECT_EQ(c->rowMark(middle), mark);
        c->refreshPlaylistTable();
        ASSERT_TRUE(c->ui().mPlaylist->viewForRow(1));
        EXPECT_EQ(c->ui().mPlaylist->viewForRow(1)->labelArtist()->text(), mark);
        EXPECT_EQ(list->at(1)->textOr(PlaylistEntry::artist, ""), "The Band");
        EXPECT_TRUE(modal->alerts.empty()) << modal->alerts.front().message.toStdString();
        c->stopMusicFile();
        mainQueue->pump();
        ASSERT_TRUE(HVGlobalData::savePlaylistFile());
        const auto stored = nlohmann::json::parse(
            platform::readWholeFile(HVGlobalData::getApplicationPath() + "/VornPlayer_Playlist.vnl").value_or(""),
            nullptr, false);
        ASSERT_TRUE(stored.is_array() && stored.size() > 1) << stored.dump();
        EXPECT_EQ(stored[1].value(PlaylistEntry::artist, ""), "The Band");
    }
    HVGlobalData::theGlobalData().setRepeatMode(0);
}

// Next pressed forty times, a few milliseconds apart, over rows that play, rows of noise (their
// failure comes from the player's thread, late) and rows whose file is gone: whatever the timing,
// the window settles to playing a row, the one it shows as playing, or to stopped.
TEST_F(PlayerWindowTest, AStormOfNextPressesSettlesToPlayingOrStopped)
{
    std::string noise(8192, '\0');
    std::mt19937 random(11);
    for (char& byte : noise)
        byte = static_cast<char>(random());
    const std::string bad = dir.file("noise.flac"), gone = dir.file("gone.flac");
    vorn::test::writeFile(bad, noise);
    const std::vector<std::string> rows = {wav("a.wav", 10), bad, gone, wav("b.wav", 10), bad, gone, gone,
                                           wav("c.wav", 10), bad, wav("d.wav", 10)};
    for (const auto pause : {20ms, 5ms, 50ms}) {
        SCOPED_TRACE(std::to_string(pause.count()) + " ms apart");
        make();
        HVGlobalData::theGlobalData().playList()->clear();
        addRows(rows);
        c->doubleClick(0);
        for (int press = 0; press < 40; ++press) {
            c->ui().mNextButton->click();
            const auto until = std::chrono::steady_clock::now() + pause;
            waitFor([&] { return std::chrono::steady_clock::now() >= until; });
        }
        ASSERT_TRUE(waitFor([&] { return onlyTheCurrentPlayerLives() && settledOnTheRowShown(); }, 20));
        for (int pass = 0; pass < 20; ++pass)
            mainQueue->pump();
        EXPECT_TRUE(settledOnTheRowShown()) << "stopped " << c->isStop() << ", row " << c->playingIndex();
        c->stopMusicFile();
        mainQueue->pump();
    }
}

// A stream server that accepts and never answers: while the row opens, the main thread goes on
// serving its queue and timers; once the open times out the row is marked as unopenable and the
// transport is reset.
TEST_F(PlayerWindowTest, ASilentStreamKeepsTheWindowServedAndIsReportedUnopenable)
{
    make();
    const vorn::test::SilentServer server;
    const vorn::test::ScopedStreamTimeout timeout(1s);
    addRows({server.url()});
    serveByEventLoop();
    // Whether the stream's open was still waiting when the main thread ran the work.
    const auto opening = [&] {
        const auto p = c->mAudioPlayer();
        return p && p->mPlayingFilePath() == server.url() && p->inputState() == HVAudioPlayer::InputState::Pending;
    };
    std::optional<bool> postedWhileOpening, timerWhileOpening;
    platform::mainQueue().post([&] { postedWhileOpening = opening(); });
    QTimer::singleShot(20ms, [&] { timerWhileOpening = opening(); });

    const auto start = std::chrono::steady_clock::now();
    c->doubleClick(0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);  // the open waited for the time-out
    ASSERT_TRUE(postedWhileOpening && timerWhileOpening);
    EXPECT_TRUE(*postedWhileOpening);
    EXPECT_TRUE(*timerWhileOpening);
    EXPECT_TRUE(server.connected());

    const QString cannotPlay = platform::ui::localized("The file can not be played.");
    const auto& u = c->ui();
    ASSERT_TRUE(waitFor([&] { return c->rowMark(server.url()) == cannotPlay && c->isStop() && c->isPause(); }));
    EXPECT_EQ(HVGlobalData::theGlobalData().playList()->at(0)->textOr(PlaylistEntry::artist, ""), "");
    EXPECT_EQ(u.labelType->text(), cannotPlay);
    EXPECT_EQ(u.mSeekSlider->value(), 0);
    EXPECT_TRUE(u.mSeekLabel->text().isEmpty());
    EXPECT_FALSE(c->playLock());
    // The tag read did not open the stream a second time.
    EXPECT_FALSE(logged("Could not load audio info file. " + server.url()));
    QCoreApplication::processEvents();
}

// The players' waits, held while `held` is set: a file load that hangs.
struct HeldLoad : platform::Sleeper {
    std::atomic<bool> held{true};
    std::atomic<int> holding{0};  // threads waiting for the hold to end
    void sleepFor(platform::Duration d) override
    {
        if (held) {
            ++holding;
            while (held)
                std::this_thread::sleep_for(1ms);
            --holding;
        }
        std::this_thread::sleep_for(d / 4);
    }
};

// A file whose load hangs (a disk spinning up, a network disk): while the road waits for it,
// the main thread goes on serving its events; the file then plays.
TEST_F(PlayerWindowTest, AFileLoadThatHangsKeepsTheWindowServed)
{
    const auto sleeper = std::make_shared<HeldLoad>();
    playerSleeper = sleeper;
    make();
    const std::string tune = wav("Tune.wav", 3);
    addRows({tune});
    serveByEventLoop();
    bool roadDone = false;
    std::optional<bool> firedDuringTheRoad;
    QTimer::singleShot(20ms, [&] {
        firedDuringTheRoad = !roadDone;
        sleeper->held = false;
    });
    c->doubleClick(0);
    roadDone = true;
    sleeper->held = false;
    ASSERT_TRUE(firedDuringTheRoad.has_value());
    EXPECT_TRUE(*firedDuringTheRoad);
    ASSERT_TRUE(waitFor([&] {
        const auto p = c->mAudioPlayer();
        return p && p->mPlayingFilePath() == tune && p->mState() >= 3;
    }));
    EXPECT_EQ(c->ui().mTitleLabel->text(), "Tune");
    EXPECT_FALSE(c->isStop());
    c->stopMusicFile();
    QCoreApplication::processEvents();
}

// A row chosen while a silent stream opens takes the window over: the stream's open is given up
// without a report and the chosen row plays.
TEST_F(PlayerWindowTest, ARowChosenWhileAStreamOpensTakesTheWindowOver)
{
    make();
    const vorn::test::SilentServer server;
    const vorn::test::ScopedStreamTimeout timeout(3s);  // only the takeover ends the open in time
    const std::string tune = wav("Tune.wav", 3);
    addRows({server.url(), tune});
    serveByEventLoop();
    QTimer chooser;
    chooser.setInterval(5);
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        if (!server.connected())
            return;
        chooser.stop();
        c->doubleClick(1);  // waits for the stream's open, which gives up for it
    });
    chooser.start();
    const auto start = std::chrono::steady_clock::now();
    c->doubleClick(0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    ASSERT_TRUE(waitFor([&] { return c->playingIndex() == 1 && c->ui().mTitleLabel->text() == "Tune"; }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_FALSE(c->isStop());
    ASSERT_TRUE(waitFor([&] {
        const auto p = c->mAudioPlayer();
        return p && p->mPlayingFilePath() == tune && p->mState() >= 3 && logged("start given up, the player was stopped");
    }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(c->ui().labelType->text().endsWith(QString::fromUtf8("\xE2\x88\x99 WAV")));
    EXPECT_EQ(c->rowMark(server.url()), std::nullopt);
    EXPECT_FALSE(c->isStop());
    c->stopMusicFile();
    QCoreApplication::processEvents();
}

// Stop or pause pressed while a row opens is what the window ends in once the open is done:
// stopped (nothing plays) or paused on the new row, which is opened once.
TEST_F(PlayerWindowTest, StopOrPausePressedDuringAnOpenIsWhereTheWindowEnds)
{
    struct Case {
        const char* name;
        bool fromPlaying;  // a row plays and another is double-clicked; else Play pressed when stopped
        QPushButton* HVPlayerWindowUi::*press;
        bool stops;        // else pauses
    };
    const Case cases[] = {{"stop while a row opens", true, &HVPlayerWindowUi::mStopButton, true},
                          {"pause while a row opens", true, &HVPlayerWindowUi::mPlayButton, false},
                          {"play pressed twice from stopped", false, &HVPlayerWindowUi::mPlayButton, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto sleeper = std::make_shared<HeldLoad>();
        sleeper->held = false;
        playerSleeper = sleeper;
        make();
        HVGlobalData::theGlobalData().playList()->clear();
        const std::string a = wav("a.wav", 10), b = wav("b.wav", 10);
        addRows({a, b});
        serveByEventLoop();
        if (k.fromPlaying) {
            c->doubleClick(0);
            ASSERT_TRUE(waitFor([&] { return state() == 3; }));
        }
        const auto madeBefore = [&] {
            std::lock_guard lock(playersMutex);
            return players.size();
        }();
        sleeper->held = true;
        // The new player's command thread has polled its empty slot and sleeps when the open is
        // stored: the open is read only at its next poll.
        const int heldBefore = k.fromPlaying ? 1 : 0;
        ASSERT_TRUE(waitFor([&] { return sleeper->holding == heldBefore; }));
        playerMade = [&] {
            const auto until = std::chrono::steady_clock::now() + 5s;
            while (sleeper->holding == heldBefore && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(1ms);
        };
        QTimer::singleShot(20ms, [&] {
            (c->ui().*k.press)->click();
            sleeper->held = false;
        });
        if (k.fromPlaying)
            c->doubleClick(1);
        else
            c->ui().mPlayButton->click();
        sleeper->held = false;
        // A stop pressed once the player read the open comes after its load and its own start
        // (the queue is also released, state 2, while it loads).
        const auto settled = [&] {
            const auto p = c->mAudioPlayer();
            const long s = p ? p->mState() : -1;
            return k.stops ? c->isStop() && p && p->mLoaded() && s == 2 : c->isPause() && s == 4;
        };
        EXPECT_TRUE(waitFor(settled, 5)) << "stopped " << c->isStop() << " paused " << c->isPause() << " state "
                                         << state();
        // And stays there.
        const auto until = std::chrono::steady_clock::now() + 300ms;
        waitFor([&] { return std::chrono::steady_clock::now() >= until; });
        EXPECT_TRUE(settled()) << "stopped " << c->isStop() << " paused " << c->isPause() << " state " << state();
        {
            std::lock_guard lock(playersMutex);
            EXPECT_EQ(players.size(), madeBefore + 1);
        }
        playerMade = nullptr;
        c->stopMusicFile();
        QCoreApplication::processEvents();
        c.reset();
        platform::setMainQueue(mainQueue);
        appQueue.reset();
    }
}

// The equaliser or the output mode changed while a track of a sheet or of a disc image plays:
// the player restarts on the same track, at the place it had reached, and goes on from there.
TEST_F(PlayerWindowTest, ARestartForTheEqualiserKeepsTheTrackOfASheetOrADiscImage)
{
    const vorn::test::ScopedEnv paced{"VORN_AUDIO_CLOCK", std::nullopt};  // the place is reached in time
    wav("image.wav", 30);
    vorn::test::writeFile(dir.file("album.cue"), "FILE \"image.wav\" WAVE\n"
                                                 "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                                                 "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:10:00\n"
                                                 "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 00:20:00\n");
    vorn::test::writeFile(dir.file("disc.iso"), "image");
    iso->info = nlohmann::json{{"tracks", 2}, {"track", nlohmann::json::array({{}, {}})}, {"title", "Disc"}};
    iso->tracksWritten = 2;
    vorn::test::DsdSpec dsd;
    dsd.bytesPerChannel = 2822400 / 8 * 8;  // 8 s
    iso->trackBytes = vorn::test::dffBytes(dsd);
    struct Case {
        const char* name;
        std::string file;
    };
    for (const Case& k : {Case{"sheet", dir.file("album.cue")}, Case{"disc image", dir.file("disc.iso")}}) {
        SCOPED_TRACE(k.name);
        make();
        HVGlobalData::theGlobalData().playList()->clear();
        addRows({k.file});
        serveByEventLoop();
        const bool sheet = k.file.ends_with(".cue");
        // The second track, and where the window stands in it.
        const auto track = [&] {
            const auto p = c->mAudioPlayer();
            if (!p || (p->mState() != 3 && p->mState() != 7))  // playing, or its last buffers
                return false;
            if (sheet)
                return p->isCue() && p->cueIndex() == 1;
            return c->isISODSD() && p->mPlayingFilePath() == c->isoTrackFolder() + "/02.dff";
        };
        const auto past = [&](double seconds) {
            c->updatePlaybackTimeText();
            return track() && c->mCurrentTime() >= seconds;
        };
        c->openAudioIndexWithTrack(0, sheet ? 2 : 1);
        ASSERT_TRUE(waitFor([&] { return past(2); }, 20))
            << c->isISODSD() << " " << (c->mAudioPlayer() ? c->mAudioPlayer()->mPlayingFilePath() : "none") << " "
            << state() << " " << c->mCurrentTime();
        const auto first = c->mAudioPlayer();
        HVGlobalData::theGlobalData().setIsRestartPlay(true);
        platform::NotificationCenter::defaultCenter().post(note::restartplay);
        ASSERT_TRUE(waitFor([&] { return c->mAudioPlayer() != first && past(2); }, 20))
            << "cue " << c->mAudioPlayer()->isCue() << " track " << c->mAudioPlayer()->cueIndex() << " at "
            << c->mCurrentTime() << " " << c->mAudioPlayer()->mPlayingFilePath();
        EXPECT_LT(c->mCurrentTime(), 7);  // in the track, not from the image's start
        if (sheet) {
            EXPECT_TRUE(c->ui().mTitleLabel->text().endsWith("Two")) << c->ui().mTitleLabel->text().toStdString();
        }
        c->stopMusicFile();
        QCoreApplication::processEvents();
        c.reset();
        platform::setMainQueue(mainQueue);
        appQueue.reset();
    }
}

// A file handed over while a cross-fade runs: it plays at once, the entry faded into stops, and
// the one fading out still stops at the end of its tail.
TEST_F(PlayerWindowTest, AFileHandedOverDuringACrossFadePlaysAndTheTailStillEnds)
{
    auto time = std::make_shared<platform::ManualTime>();
    make(time);
    HVGlobalData::theGlobalData().setHvCrossFadeOut(2);
    ASSERT_TRUE(c->openAudioFormAppRequest(wav("one.wav", 20)));
    const auto first = c->mAudioPlayer();
    ASSERT_TRUE(waitFor([&] { return state() == 3; }));
    c->setIsDoCrossFade(true);
    ASSERT_TRUE(c->openAudioFormAppRequest(wav("two.wav", 20)));
    const auto second = c->mAudioPlayer();
    ASSERT_TRUE(waitFor([&] { return state() == 3; }));
    const std::string three = wav("three.wav", 20);
    ASSERT_TRUE(c->openAudioFormAppRequest(three));
    ASSERT_TRUE(waitFor([&] { return c->mAudioPlayer()->mPlayingFilePath() == three && state() == 3; }));
    EXPECT_TRUE(waitFor([&] { return !second->isCommandThreadRunning(); }));
    EXPECT_EQ(c->mPrevAudioPlayer(), first);
    for (int s = 1; s <= 3; ++s) {
        ASSERT_TRUE(time->waitForSleepCalls(s));
        time->advance(1s);
    }
    ASSERT_TRUE(waitFor([&] { return !c->mPrevAudioPlayer(); }));
    EXPECT_TRUE(waitFor([&] { return !first->isCommandThreadRunning(); }));
    EXPECT_FALSE(c->isStop());
    EXPECT_EQ(c->mAudioPlayer()->mPlayingFilePath(), three);
}

// Next and previous pressed quickly over a list holding a sheet's tracks: the window settles to
// playing the row it shows as playing (a sheet's track from the sheet), or to stopped.
TEST_F(PlayerWindowTest, QuickNextAndPreviousOverASheetSettleOnTheRowShown)
{
    wav("image.wav", 30);
    vorn::test::writeFile(dir.file("album.cue"), "FILE \"image.wav\" WAVE\n"
                                                 "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                                                 "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:10:00\n"
                                                 "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 00:20:00\n");
    const std::vector<std::string> rows = {wav("a.wav", 10), dir.file("album.cue"), wav("b.wav", 10)};
    struct Case {
        const char* name;
        const char* presses;  // n: Next, p: Previous
        std::chrono::milliseconds apart;
    };
    const Case cases[] = {{"next", "nnnnnnnnnnnn", 5ms}, {"back and forth", "nnpnnppnpnnpnpp", 10ms},
                          {"previous", "nnnnpppppppp", 20ms}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        make();
        HVGlobalData::theGlobalData().playList()->clear();
        addRows(rows);
        c->doubleClick(0);
        for (const char* press = k.presses; *press; ++press) {
            (*press == 'n' ? c->ui().mNextButton : c->ui().mPrevButton)->click();
            const auto until = std::chrono::steady_clock::now() + k.apart;
            waitFor([&] { return std::chrono::steady_clock::now() >= until; });
        }
        ASSERT_TRUE(waitFor([&] { return onlyTheCurrentPlayerLives() && settledOnTheRowShown(); }, 20))
            << "stopped " << c->isStop() << ", row " << c->playingIndex();
        for (int pass = 0; pass < 20; ++pass)
            mainQueue->pump();
        EXPECT_TRUE(settledOnTheRowShown()) << "stopped " << c->isStop() << ", row " << c->playingIndex();
        EXPECT_FALSE(c->playLock());
        c->stopMusicFile();
        mainQueue->pump();
    }
}

// A file handed over while a disc image is extracted (the window's controls are covered, another
// program is not): the file is not dropped, and the extraction's end does not play over it.
TEST_F(PlayerWindowTest, AFileHandedOverDuringAnExtractionPlaysAndStaysPlaying)
{
    make();
    ASSERT_TRUE(startHeldExtraction());
    const std::string tune = wav("tune.wav", 10);
    ASSERT_TRUE(c->openAudioFormAppRequest(tune));
    iso->finish();
    // The extraction's end is settled on the main thread: the covering goes.
    EXPECT_TRUE(waitFor([&] { return !c->isIOSMounting() && c->progressView() == nullptr; }));
    const auto playingTune = [&] {
        const auto p = c->mAudioPlayer();
        const long s = p ? p->mState() : 0;
        return p && p->mPlayingFilePath() == tune && (s == 3 || s == 7 || s == 8);  // or played out
    };
    EXPECT_TRUE(waitFor(playingTune)) << (c->mAudioPlayer() ? c->mAudioPlayer()->mPlayingFilePath() : "none");
    for (int pass = 0; pass < 20; ++pass)
        mainQueue->pump();
    EXPECT_TRUE(playingTune()) << (c->mAudioPlayer() ? c->mAudioPlayer()->mPlayingFilePath() : "none");
    EXPECT_FALSE(c->isStop());
}

// A second disc image handed over while the first is extracted (a file handed over between the
// two) waits for nobody: one extraction runs at a time, the second image is refused with the
// message, and the window goes on serving.
TEST_F(PlayerWindowTest, ASecondDiscImageDuringAnExtractionIsRefusedAtOnce)
{
    make();
    ASSERT_TRUE(startHeldExtraction());
    ASSERT_TRUE(c->openAudioFormAppRequest(wav("tune.wav", 10)));
    vorn::test::writeFile(dir.file("Other.iso"), "image");
    // Should the request wait for the first extraction, this ends it after a bound.
    std::mutex m;
    std::condition_variable answered;
    bool done = false, hadToEnd = false;
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (!answered.wait_for(lock, 5s, [&] { return done; })) {
            hadToEnd = true;
            iso->finish();
        }
    });
    const bool taken = c->openAudioFormAppRequest(dir.file("Other.iso"));
    {
        std::lock_guard lock(m);
        done = true;
    }
    answered.notify_one();
    watchdog.join();
    EXPECT_FALSE(hadToEnd) << "the request waited for the extraction";
    EXPECT_FALSE(taken);
    EXPECT_EQ(iso->extractions.load(), 1);
    EXPECT_EQ(c->ui().labelType->text(), platform::ui::localized("The file can not be played."));
    iso->finish();
    EXPECT_TRUE(waitFor([&] { return !c->isIOSMounting() && c->progressView() == nullptr; }));
}

} // namespace
