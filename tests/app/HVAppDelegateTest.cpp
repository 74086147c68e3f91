/*
 * Behaviour tests for HVAppDelegate run through DelegateTest: each launches a delegate over fake
 * windows and logging services, then checks the ordered CallLog, the captured log lines, the
 * stored defaults, the menus and status items, and the alerts and panels the scripted modal
 * recorded. They cover start-up order, files handed over before and after launch, the order of
 * shutdown steps and when quitting is refused, sleep and appearance events, menu checks and
 * command routing, saving and restoring window geometry, notifications posted from other threads
 * (which act only once the manual queue is pumped), and cue and ISO split requests.
 */
#include "tests/app/AppFakes.h"

#include "app/HVStoredFileAlerts.h"
#include "core/HVFileRewrite.h"
#include "platform/foundation/StoredFile.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/FrameConversion.h"
#include "platform/ui/NamedImage.h"
#include "platform/ui/SystemEvents.h"
#include "tests/support/TempDir.h"

#include <QAction>
#include <QEventLoop>
#include <QTimer>
#include <QMenu>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace note = platform::notification;

namespace {

// Lists a menu's entries by text, writing "-" for each separator so whole menus compare as one
// list.
QStringList titles(const QMenu* menu)
{
    QStringList out;
    for (const QAction* action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

// A stored file that could not be saved or was kept aside is told in an alert on the main
// thread; problems reported (from any thread) while one alert waits join it, and each counts
// for the exit status.
TEST_F(DelegateTest, StoredFileProblemsAreToldInAnAlert)
{
    // Installs the listener that turns reported problems into alerts; it is removed at the end of
    // the test.
    tellStoredFileProblems();
    // The problem count is kept for the whole process, so the test compares against the value
    // before it starts.
    const std::size_t before = platform::storedFileProblemCount();
    std::thread saver([] {
        platform::reportStoredFileProblem("Could not write playlist file /data/VornPlayer_Playlist.vnl");
        platform::reportStoredFileProblem("Could not write setup file /data/VornPlayer_Setup.json");
    });
    saver.join();
    // Reports made off the main thread only queue the alert; nothing is shown before the pump.
    EXPECT_TRUE(modal->alerts.empty());
    queue->pump();
    // Both reports arrived before the pump, so they share one alert with their texts joined by a
    // newline.
    ASSERT_EQ(modal->alerts.size(), 1u);
    EXPECT_EQ(modal->alerts[0].message, "Vorn Player could not read or save one of its files.");
    EXPECT_EQ(modal->alerts[0].informativeText, "Could not write playlist file /data/VornPlayer_Playlist.vnl\n"
                                                 "Could not write setup file /data/VornPlayer_Setup.json");
    // A report after that alert has been shown starts a second alert.
    platform::reportStoredFileProblem("Could not read /data/eqdata.dat: kept aside as /data/eqdata.dat.damaged");
    queue->pump();
    ASSERT_EQ(modal->alerts.size(), 2u);
    EXPECT_EQ(modal->alerts[1].informativeText, "Could not read /data/eqdata.dat: kept aside as /data/eqdata.dat.damaged");
    // Three reports, three counted, whatever the number of alerts.
    EXPECT_EQ(platform::storedFileProblemCount(), before + 3);
    EXPECT_TRUE(logged("Could not write setup file /data/VornPlayer_Setup.json"));
    platform::setStoredFileProblemListener({});
}

TEST_F(DelegateTest, StartUpLoadsSettingsThenPresetsThenMakesThePlayerWindow)
{
    launch();
    // Settings must load before presets, and presets before the player window is shown.
    const long settings = indexOf("loadSetupData");
    const long presets = indexOf("loadEQArray");
    const long shown = indexOf("player:showWindow");
    ASSERT_GE(settings, 0);
    EXPECT_LT(settings, presets);
    EXPECT_LT(presets, shown);
    EXPECT_LT(indexOf("player:changeDarkModeOnOff"), shown);
    EXPECT_EQ(delegate->mainMenu().menuPlayerWindow->text(), "Hide Vorn Player");
    EXPECT_EQ(HVGlobalData::theGlobalData().osVersion(), 15);
    EXPECT_TRUE(delegate->launchFinished());
    EXPECT_EQ(delegate->statusItemPlayer().imageName(), "StatusPlayer");
    EXPECT_EQ(delegate->statusItemNext().imageName(), "StatusNext");
    EXPECT_EQ(delegate->statusItemPlay().imageName(), "StatusPlay");
    EXPECT_EQ(delegate->statusItemPrev().imageName(), "StatusPrev");
    // With no handed-over file, no openAudioFormApp call of any path is made.
    EXPECT_EQ(indexOf("player:openAudioFormApp:"), -1);  // nothing plays by itself

    // The menus are updated from the main queue once launch has returned.
    HVGlobalData::theGlobalData().setRepeatMode(1);
    // Menus reflect the repeat mode only after the queued menu update runs.
    queue->pump();
    EXPECT_TRUE(delegate->mainMenu().menuRepeatOne->isChecked());
}

// Work that the engine's threads queue for the menus and status items (here the play item's
// image) does nothing once the delegate and its items are gone.
TEST_F(DelegateTest, QueuedWorkDoesNothingOnceTheDelegateIsGone)
{
    launch();
    queue->pump();
    // Posting from another thread queues the handlers' work without running it.
    std::thread([this] {
        center.post(note::updatetopbar);
        center.post(note::menuupdate);
        center.post(note::closeplayer);
    }).join();
    // Ensures there is queued work to run after the delegate is destroyed.
    ASSERT_GT(queue->pending(), 0u);
    logLines.clear();
    delegate.reset();
    // The queued handlers run now; their log lines must not appear, since the delegate is gone.
    queue->pump();
    EXPECT_FALSE(logged("Update topmenu"));
    EXPECT_FALSE(logged("Window Pos 0, 0, 0"));
}

TEST_F(DelegateTest, OneFileHandedOverBeforeLaunchPlaysWhenTheWindowIsShown)
{
    makeDelegate(factories());
    // A single file handed over before launch is logged and kept until the player window exists.
    delegate->applicationOpenFiles({"/music/a.flac"});
    EXPECT_TRUE(logged("Open with /music/a.flac"));
    delegate->applicationDidFinishLaunching();
    const long played = indexOf("player:openAudioFormApp:/music/a.flac");
    ASSERT_GE(played, 0);
    // The file is played only after the window has been shown.
    EXPECT_GT(played, indexOf("player:showWindow"));
}

TEST_F(DelegateTest, AHandedOverPathThatNamesNothingIsSaid)
{
    vorn::test::TempDir dir;
    const std::string there = dir.file("there.flac"), missing = dir.file("missing.flac");
    vorn::test::writeFile(there, "fLaC");
    makeDelegate(factories());
    delegate->applicationDidFinishLaunching();
    // Two cases: the missing path alone, and an existing path with the missing one; only the
    // missing path is logged.
    for (const QStringList& paths : {QStringList{QString::fromStdString(missing)},
                                     QStringList{QString::fromStdString(there), QString::fromStdString(missing)}}) {
        logLines.clear();
        delegate->applicationOpenFiles(paths);
        EXPECT_TRUE(logged("File does not exist: " + missing)) << paths.join(",").toStdString();
        EXPECT_FALSE(logged("File does not exist: " + there));
    }
}

TEST_F(DelegateTest, SeveralFilesBeforeLaunchAreAddedOnceTheWindowExistsAndNotPlayed)
{
    makeDelegate(factories());
    delegate->applicationOpenFiles({"/music/a.flac", "/music/b.dsf"});
    // Before launch only the application is activated; the files wait for the window.
    EXPECT_EQ(calls, CallLog{"activate"});  // no window yet: kept
    delegate->applicationDidFinishLaunching();
    const long added = indexOf("player:addPlayistFromArray:/music/a.flac,/music/b.dsf");
    ASSERT_GE(added, 0);
    EXPECT_GT(added, indexOf("player:showWindow"));
    // Files handed over together are added to the playlist; none is played.
    for (const auto& call : calls)
        EXPECT_EQ(call.find("openAudioFormApp"), std::string::npos) << call;
}

TEST_F(DelegateTest, FilesOpenedWhileRunning)
{
    launch();
    calls.clear();
    // An empty list does nothing at all, not even activate.
    delegate->applicationOpenFiles({});
    EXPECT_TRUE(calls.empty());
    delegate->applicationOpenFiles({"/m/1.flac", "/m/2.flac", "/m/3.flac", "/m/4.flac", "/m/5.flac"});
    // Several files are added as one list; a single file, below, is played instead.
    EXPECT_EQ(calls, (CallLog{"activate", "player:addPlayistFromArray:/m/1.flac,/m/2.flac,/m/3.flac,/m/4.flac,/m/5.flac"}));
    calls.clear();
    delegate->applicationOpenFiles({"/m/6.flac"});
    EXPECT_EQ(calls, (CallLog{"activate", "player:openAudioFormApp:/m/6.flac"}));
}

TEST_F(DelegateTest, ShutdownStoresTheIndexBeforeTheSettingsAndEndsTheThreadsLast)
{
    launch();
    delegate->openAlbumArt();
    delegate->openEqualizerWindow();
    delegate->openMetaEditor();
    // A nonzero assertion and a playing index let the test see the release and the stored index.
    player->assertion = 7;
    player->playing = 5;
    calls.clear();
    HVGlobalData& g = HVGlobalData::theGlobalData();
    ASSERT_TRUE(delegate->applicationShouldTerminate());
    // Expected order: release the assertion, remove both temporary folders, save both playlists,
    // save the settings with the index already stored, and end the player's threads last.
    const CallLog expected{"release:7",
                           "remove:" + g.HV_ISO_TEMP_FOLDER_OLD(),
                           "remove:" + g.HV_CONVERT_TEMP_FOLDER(),
                           "saveiTunesPlaylistFile",
                           "savePlaylistFile",
                           "saveSetupData:index=5",
                           "player:setIsExitThread:YES"};
    EXPECT_EQ(calls, expected);
    // Geometry of every window opened above is stored as a real number.
    for (const char* key : {"windowPosX", "windowPosY", "windowSizeH", "metaWindowPosX", "metaWindowPosY",
                            "metaWindowSizeW", "artWindowPosX", "artWindowPosY", "eqWindowPosX", "eqWindowPosY"})
        EXPECT_TRUE(defaults.real(key)) << key;
    // A fresh reader of the same file sees the values, so they were written to disk, not only held
    // in memory.
    platform::UserDefaults written{dir.file("defaults.json")};
    EXPECT_TRUE(written.real("windowSizeH"));
}

TEST_F(DelegateTest, ShutdownWithoutAssertionSkipsTheRelease)
{
    launch();
    calls.clear();
    ASSERT_TRUE(delegate->applicationShouldTerminate());
    // rfind at position 0 checks a prefix: the first call is a folder removal, so no release came
    // before it.
    EXPECT_EQ(calls.front().rfind("remove:", 0), 0u);
    EXPECT_EQ(indexOf("release:0"), -1);
    EXPECT_GE(indexOf("savePlaylistFile"), 0);
}

TEST_F(DelegateTest, QuitEndsAnOpenAlertsLoopAfterSaving)
{
    // A modal alert runs a loop of its own; a quit request inside it must end that loop too.
    // Quitting ends every later loop of the process, so this runs in a child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            launch();
            calls.clear();
            QEventLoop alert;
            QTimer::singleShot(0, delegate.get(), [this] { delegate->requestQuit(); });
            QTimer::singleShot(5000, &alert, [&] { alert.exit(1); });
            const bool ended = alert.exec() == 0;
            std::_Exit(ended && indexOf("savePlaylistFile") >= 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(DelegateTest, QuitWaitsWhileAFileIsBeingRewritten)
{
    launch();
    calls.clear();
    {
        // While a rewrite scope is alive quitting is refused, an alert is shown, and nothing is
        // saved.
        HVFileRewrite::Scope rewriting;
        EXPECT_FALSE(delegate->applicationShouldTerminate());
    }
    EXPECT_TRUE(calls.empty());
    ASSERT_EQ(modal->alerts.size(), 1u);
    // Once the scope has ended, the same request is accepted.
    EXPECT_TRUE(delegate->applicationShouldTerminate());
}

TEST_F(DelegateTest, SleepStopsPlaybackAndWakingDoesNotResume)
{
    launch();
    calls.clear();
    delegate->systemEvents()->prepareForSleep(true);
    EXPECT_EQ(calls, CallLog{"player:forcedStopMusicFile"});
    // Waking after sleep adds no call, so playback does not resume.
    delegate->systemEvents()->prepareForSleep(false);
    EXPECT_EQ(calls, CallLog{"player:forcedStopMusicFile"});
}

TEST_F(DelegateTest, AppearanceChangeSwitchesDarkModeEverywhere)
{
    launch();
    delegate->openConverter();
    calls.clear();
    delegate->systemEvents()->appearanceChanged(true);
    EXPECT_TRUE(HVGlobalData::theGlobalData().isDarkMode());
    EXPECT_GE(indexOf("palette:dark"), 0);
    EXPECT_GE(indexOf("player:changeDarkModeOnOff"), 0);
    EXPECT_GE(indexOf("converter:changeDarkModeOnOff"), 0);
    QMenu* menu = delegate->statusItemPlayer().menu();
    // In dark mode entries 2 to 4 of the status menu use the image names with the extra "i".
    EXPECT_EQ(platform::ui::imageName(menu->actions()[2]), "ConverteriImage");
    EXPECT_EQ(platform::ui::imageName(menu->actions()[3]), "EditoriImage");
    EXPECT_EQ(platform::ui::imageName(menu->actions()[4]), "AlbumiImage");

    // Turning dark mode off restores the plain image names.
    delegate->darkModeChanged(false);
    EXPECT_FALSE(HVGlobalData::theGlobalData().isDarkMode());
    EXPECT_EQ(platform::ui::imageName(delegate->statusItemPlayer().menu()->actions()[2]), "ConverterImage");
}

TEST_F(DelegateTest, OlderSystemsHaveNoDarkMode)
{
    launch();
    // With the OS version set to 13, a dark mode change is ignored; the version is set back
    // because the global persists across tests.
    HVGlobalData::theGlobalData().setOsVersion(13);
    delegate->doDarkModeChangeNoti(true);
    EXPECT_FALSE(HVGlobalData::theGlobalData().isDarkMode());
    HVGlobalData::theGlobalData().setOsVersion(15);
}

TEST_F(DelegateTest, StatusMenuEntries)
{
    launch();
    EXPECT_EQ(titles(delegate->statusItemPlayer().menu()),
              (QStringList{"Vorn Player", "-", "Format Converter", "Meta Editor", "Album Art", "-", "Preferences"}));
    EXPECT_EQ(delegate->statusItemPlayer().menu()->title(), "StatusItem");

    // At OS version 9 the status menu is rebuilt without the converter entry; the version is then
    // reset and the menu rebuilt again.
    HVGlobalData::theGlobalData().setOsVersion(9);
    delegate->setStatusMenuItem(false);
    EXPECT_EQ(titles(delegate->statusItemPlayer().menu()),
              (QStringList{"Vorn Player", "-", "Meta Editor", "Album Art", "-", "Preferences"}));
    HVGlobalData::theGlobalData().setOsVersion(15);
    delegate->setStatusMenuItem(false);

    calls.clear();
    // Entry 0 toggles the player window and entry 2 opens the converter, which also refreshes its
    // list.
    delegate->statusItemPlayer().menu()->actions()[0]->trigger();
    delegate->statusItemPlayer().menu()->actions()[2]->trigger();
    EXPECT_GE(indexOf("converter:showWindow"), 0);
    EXPECT_GE(indexOf("converter:refreshConvertlistTable"), 0);
}

TEST_F(DelegateTest, WindowsNotInTheBuildLeaveTheirEntriesDisabled)
{
    HVWindowFactories f = factories();
    // Windows without a factory leave their entries disabled, and opening them, by call or by
    // notification, makes no controller.
    f.converterWindow = nullptr;
    f.splitterWindow = nullptr;
    f.metaEditorWindow = nullptr;
    launch(std::move(f));
    const QList<QAction*> entries = delegate->statusItemPlayer().menu()->actions();
    EXPECT_FALSE(entries[2]->isEnabled());  // Format Converter
    EXPECT_FALSE(entries[3]->isEnabled());  // Meta Editor
    EXPECT_TRUE(entries[4]->isEnabled());   // Album Art
    EXPECT_FALSE(delegate->mainMenu().menuConverterWindow->isEnabled());
    EXPECT_FALSE(delegate->mainMenu().menuMetaEditorWindow->isEnabled());
    delegate->openConverter();
    delegate->openMetaEditor();
    center.post(note::popupconverter);
    EXPECT_EQ(delegate->converterWindowController(), nullptr);
    EXPECT_EQ(delegate->metaEditorWindowController(), nullptr);
}

TEST_F(DelegateTest, RepeatShuffleAndMuteChecks)
{
    launch();
    struct Case {
        int mode;
        bool all, one, none, allNone;
    };
    // Mode 0 checks All, 1 One, 2 None, 3 AllNone; out-of-range values 7 and -1 check only None.
    const Case cases[] = {{0, true, false, false, false}, {1, false, true, false, false},
                          {2, false, false, true, false}, {3, false, false, false, true},
                          {7, false, false, true, false}, {-1, false, false, true, false}};
    HVMainMenu& m = delegate->mainMenu();
    for (const Case& c : cases) {
        HVGlobalData::theGlobalData().setRepeatMode(c.mode);
        center.post(note::menuupdate);
        queue->pump();
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(m.menuRepeatAll->isChecked(), c.all);
        EXPECT_EQ(m.menuRepeatOne->isChecked(), c.one);
        EXPECT_EQ(m.menuRepeatNone->isChecked(), c.none);
        EXPECT_EQ(m.menuRepeatAllNone->isChecked(), c.allNone);
    }
    HVGlobalData::theGlobalData().setIsShuffle(1);
    HVGlobalData::theGlobalData().setIsMute(true);
    delegate->menuUpdate();
    EXPECT_TRUE(m.menuShuffle->isChecked());
    EXPECT_TRUE(m.menuMute->isChecked());
}

TEST_F(DelegateTest, ShuffleAndRepeatItemsGoToThePlayerWindow)
{
    launch();
    HVMainMenu& m = delegate->mainMenu();
    const std::pair<QAction*, const char*> items[] = {
        {m.menuShuffle, "player:shufflePlayToggle"}, {m.menuRepeatAll, "player:setRepeatModeAll"},
        {m.menuRepeatOne, "player:setRepeatModeOne"}, {m.menuRepeatNone, "player:setRepeatModeNone"},
        {m.menuRepeatAllNone, "player:setRepeatModeAllNone"}};
    // The fake player does not change the repeat mode, so after each item the checks still show
    // mode 1, proving they are read back from the global state.
    HVGlobalData::theGlobalData().setRepeatMode(1);
    for (const auto& [action, call] : items) {
        calls.clear();
        action->trigger();
        EXPECT_EQ(calls, CallLog{call});
        // The checks show the state read back, not the toggled item.
        EXPECT_TRUE(m.menuRepeatOne->isChecked()) << call;
        EXPECT_EQ(m.menuRepeatAll->isChecked(), false) << call;
    }
}

// The File and Edit commands, Search and Mute each reach their player-window operation, with
// the keys a user presses for them.
TEST_F(DelegateTest, FileEditSearchAndMuteItemsReachThePlayerWindow)
{
    launch();
    HVMainMenu& m = delegate->mainMenu();
    int mutes = 0;
    const auto observer = center.addObserver(note::mute, [&](const platform::Notification&) { ++mutes; });
    struct Item {
        QAction* action;
        const char* call;
        QKeySequence keys;
    };
    const Item items[] = {
        {m.openAudio, "player:openAudio", QKeySequence::Open},
        {m.openPlaylist, "player:openPlaylist", {}},
        {m.addPlaylist, "player:addPlaylist", {}},
        {m.savePlaylist, "player:savePlaylist", QKeySequence::Save},
        {m.savePlaylistAs, "player:savePlaylistAs", QKeySequence::SaveAs},
        {m.copyTrackInfo, "player:copyToClipboardTrackInfo", {}},
        {m.copyPlaylist, "player:copyToClipboardPlaylist", {}},
        {m.copyAlbumArt, "player:copyToClipboardAlbumArt", {}},
        {m.selectAll, "player:selectPlaylistAll", QKeySequence::SelectAll},
        {m.revertPlaylist, "player:revertPlaylistAll", {}},
        {m.menuSearch, "player:searchPlaylistFocus", QKeySequence::Find},
    };
    for (const Item& item : items) {
        calls.clear();
        // Items are enabled first so triggering reaches the handler regardless of their current
        // state.
        item.action->setEnabled(true);
        item.action->trigger();
        EXPECT_EQ(calls, CallLog{item.call});
        EXPECT_EQ(item.action->shortcut(), item.keys) << item.call;
    }
    // The fake player does not toggle mute, so the global is set here; the item posts one mute
    // notification and its check follows the global.
    HVGlobalData::theGlobalData().setIsMute(true);  // as the player window's toggle leaves it
    m.menuMute->trigger();
    EXPECT_EQ(mutes, 1);
    EXPECT_TRUE(m.menuMute->isChecked());
    center.removeObserver(observer);
}

TEST_F(DelegateTest, SearchItemFollowsTheShownList)
{
    launch();
    delegate->menu2Update();
    // With no current list, and with an empty list, Search stays disabled.
    EXPECT_FALSE(delegate->mainMenu().menuSearch->isEnabled());
    auto list = std::make_shared<HVSharedRows>();
    HVGlobalData::theGlobalData().setCurPlayList(list);
    delegate->menu2Update();
    EXPECT_FALSE(delegate->mainMenu().menuSearch->isEnabled());
    list->append({{"filepath", "/m/a.flac"}});
    center.post(note::menuupdate2);
    queue->pump();
    // One row in the list enables Search after the queued update runs.
    EXPECT_TRUE(delegate->mainMenu().menuSearch->isEnabled());
}

TEST_F(DelegateTest, PlayItemFollowsPlaybackFromAnyThread)
{
    launch();
    HVGlobalData::theGlobalData().setIsPlaying(true);
    std::thread engine([this] { center.post(note::updatetopbar); });
    engine.join();
    // Posting from the engine thread only queues the image change.
    EXPECT_EQ(delegate->statusItemPlay().imageName(), "StatusPlay");  // not before the main thread runs it
    queue->pump();
    EXPECT_EQ(delegate->statusItemPlay().imageName(), "StatusPause");
    HVGlobalData::theGlobalData().setIsPlaying(false);
    delegate->updateTopmenu();
    EXPECT_EQ(delegate->statusItemPlay().imageName(), "StatusPlay");
}

TEST_F(DelegateTest, TransportItemsPostTheirNotifications)
{
    launch();
    std::vector<std::string> posted;
    for (const char* name : {note::play, note::next, note::prev})
        center.addObserver(name, [&posted](const platform::Notification& n) { posted.push_back(n.name); });
    delegate->statusItemPlay().click();
    delegate->statusItemNext().click();
    delegate->statusItemPrev().click();
    delegate->mainMenu().playPause->trigger();
    // Status items and the Play/Pause menu item post in the order clicked, and the last two log
    // their own lines.
    EXPECT_EQ(posted, (std::vector<std::string>{note::play, note::next, note::prev, note::play}));
    EXPECT_TRUE(logged("Play topmenu"));
    EXPECT_TRUE(logged("Play Pause mkey"));
}

TEST_F(DelegateTest, PlayerGeometryIsStoredOnCloseAndAppliedAtLaunchKeepingTheWidth)
{
    defaults.set("windowPosX", 100.0);
    defaults.set("windowPosY", 200.0);
    defaults.set("windowSizeH", 500.0);
    launch();
    const platform::ui::Frame placed = platform::ui::windowFrame(player->window());
    // Position and height come from defaults while the width stays the fake's 400.
    EXPECT_EQ(placed, (platform::ui::Frame{100, 200, 400, 500}));

    platform::ui::setWindowFrame(player->window(), {30, 40, 400, 350});
    player->playing = 3;
    // Closing the player stores the playing index and the window's position and height, and logs
    // them.
    center.post(note::closeplayer);
    EXPECT_EQ(delegate->mainMenu().menuPlayerWindow->text(), "Show Vorn Player");
    EXPECT_EQ(HVGlobalData::theGlobalData().indexPlaying(), 3);
    EXPECT_EQ(defaults.real("windowPosX"), 30.0);
    EXPECT_EQ(defaults.real("windowPosY"), 40.0);
    EXPECT_EQ(defaults.real("windowSizeH"), 350.0);
    EXPECT_TRUE(logged("Window Pos 30, 40, 350"));

    // The status menu's first entry shows the window again and activates the application.
    calls.clear();
    delegate->statusItemPlayer().menu()->actions()[0]->trigger();
    // The window is shown before the application is activated.
    EXPECT_EQ(calls, (CallLog{"player:showWindow", "activate"}));
    EXPECT_EQ(delegate->mainMenu().menuPlayerWindow->text(), "Hide Vorn Player");
}

TEST_F(DelegateTest, MissingGeometryKeyLeavesTheWindowWhereItIs)
{
    defaults.set("windowPosX", 100.0);
    defaults.set("windowSizeH", 500.0);
    launch();
    // Without windowPosY no stored geometry is applied, so the height stays 300 and nothing is
    // logged.
    EXPECT_EQ(platform::ui::windowFrame(player->window()).height, 300);
    EXPECT_FALSE(logged("Window Pos 100, 0, 500"));
}

TEST_F(DelegateTest, AlbumArtReturnsToItsPlaceOnEveryOpen)
{
    defaults.set("artWindowPosX", 50.0);
    defaults.set("artWindowPosY", 60.0);
    launch();
    delegate->openAlbumArt();
    EXPECT_EQ(platform::ui::windowFrame(albumArt->window()), (platform::ui::Frame{50, 60, 400, 300}));
    platform::ui::setWindowFrame(albumArt->window(), {300, 300, 400, 300});
    // After being moved, the album art window returns to its stored place on the next open.
    delegate->openAlbumArt();
    EXPECT_EQ(platform::ui::windowFrame(albumArt->window()), (platform::ui::Frame{50, 60, 400, 300}));
    EXPECT_EQ(delegate->mainMenu().menuAlbumArtWindow->text(), "Hide Album Art");
}

TEST_F(DelegateTest, EqualizerAndTagEditorArePlacedWhenMade)
{
    defaults.set("eqWindowPosX", 10.0);
    defaults.set("eqWindowPosY", 20.0);
    defaults.set("metaWindowPosX", 70.0);
    defaults.set("metaWindowPosY", 80.0);
    defaults.set("metaWindowSizeW", 640.0);
    launch();
    delegate->openEqualizerWindow();
    EXPECT_EQ(platform::ui::windowFrame(eq->window()), (platform::ui::Frame{10, 20, 400, 300}));
    platform::ui::setWindowFrame(eq->window(), {200, 210, 400, 300});
    delegate->openEqualizerWindow();
    // The equalizer is placed only when first made; a second open keeps where it was moved.
    EXPECT_EQ(platform::ui::windowFrame(eq->window()).x, 200);  // only placed when made
    center.post(note::closeequalizer);
    EXPECT_EQ(defaults.real("eqWindowPosX"), 200.0);
    EXPECT_EQ(delegate->mainMenu().menuEqualizerWindow->text(), "Show Equalizer");

    delegate->openMetaEditor();
    // The tag editor takes its stored width of 640 while the height stays 300.
    EXPECT_EQ(platform::ui::windowFrame(metaEditor->window()), (platform::ui::Frame{70, 80, 640, 300}));
    EXPECT_TRUE(HVGlobalData::theGlobalData().isMetaWindowLoaded());
    const long history = indexOf("metaeditor:setMetaInfoHistory");
    // History is set before the window is shown, and the info is displayed after.
    EXPECT_LT(history, indexOf("metaeditor:showWindow"));
    EXPECT_LT(indexOf("metaeditor:showWindow"), indexOf("metaeditor:displayMetaInfo"));
    platform::ui::setWindowFrame(metaEditor->window(), {90, 95, 700, 450});
    center.post(note::closemetaeditor);
    EXPECT_EQ(defaults.real("metaWindowSizeW"), 700.0);
    EXPECT_EQ(delegate->mainMenu().menuMetaEditorWindow->text(), "Show Vorn Meta Editor");
}

TEST_F(DelegateTest, ShowHideToggles)
{
    launch();
    HVMainMenu& m = delegate->mainMenu();
    calls.clear();
    // Each trigger flips between showing and closing, and the item's text follows.
    m.menuConverterWindow->trigger();
    EXPECT_EQ(m.menuConverterWindow->text(), "Hide Vorn Converter");
    m.menuConverterWindow->trigger();
    EXPECT_EQ(m.menuConverterWindow->text(), "Show Vorn Converter");
    EXPECT_EQ(calls, (CallLog{"converter:showWindow", "converter:close"}));

    m.menuPlayerWindow->trigger();
    EXPECT_EQ(m.menuPlayerWindow->text(), "Show Vorn Player");
    EXPECT_FALSE(player->window()->isVisible());
    m.menuPlayerWindow->trigger();
    EXPECT_TRUE(player->window()->isVisible());

    // Album art shown while stopped announces the play button; while playing the pause button.
    std::vector<std::string> posted;
    for (const char* name : {note::artplay, note::artpause})
        center.addObserver(name, [&posted](const platform::Notification& n) { posted.push_back(n.name); });
    // Shown while stopped, album art gets artpause, which the album art window turns into its play
    // image; shown while playing it gets artplay.
    m.menuAlbumArtWindow->trigger();
    EXPECT_EQ(m.menuAlbumArtWindow->text(), "Hide Album Art");
    m.menuAlbumArtWindow->trigger();
    player->stopped = false;
    m.menuAlbumArtWindow->trigger();
    EXPECT_EQ(posted, (std::vector<std::string>{note::artpause, note::artplay}));

    // The first toggle makes the equalizer, opens it and drops the buffer and resumes.
    m.menuEqualizerWindow->trigger();  // made and opened on the first toggle
    EXPECT_GE(indexOf("eq:doDropBufferAndResume"), 0);
    EXPECT_EQ(m.menuEqualizerWindow->text(), "Hide Equalizer");
    m.menuEqualizerWindow->trigger();
    EXPECT_EQ(m.menuEqualizerWindow->text(), "Show Equalizer");
}

TEST_F(DelegateTest, UpdateAlbumArtOnlyWhileItIsShown)
{
    launch();
    // Before album art is opened the update makes no window; after it is closed the update does
    // nothing.
    center.post(note::updatealbumart);
    EXPECT_EQ(delegate->albumArtWindowController(), nullptr);
    delegate->openAlbumArt();
    calls.clear();
    center.post(note::updatealbumart);
    EXPECT_EQ(calls, (CallLog{"albumart:resetAlbumArt", "albumart:showWindow"}));
    center.post(note::closealbumart);
    calls.clear();
    center.post(note::updatealbumart);
    EXPECT_TRUE(calls.empty());
}

TEST_F(DelegateTest, MenuCommandsGoToTheTagEditorWhenItHasTheFocus)
{
    launch();
    HVMainMenu& m = delegate->mainMenu();
    calls.clear();
    // Without tag editor focus, search, sort and convert go to the player window.
    m.searchArtistGoogle->trigger();
    m.sortList->trigger();
    m.convert->trigger();
    EXPECT_EQ(calls, (CallLog{"player:searchArtistGoogle", "player:sortPlaylistByAlbum", "player:convertSelectedPlaylist"}));

    calls.clear();
    HVGlobalData::theGlobalData().setIsMetaWindowFocused(true);
    // With focus set but no tag editor made, the command is dropped rather than sent to the
    // player.
    m.searchTitleAmazon->trigger();  // no tag editor yet: nothing happens
    EXPECT_TRUE(calls.empty());
    delegate->openMetaEditor();
    calls.clear();
    m.searchTitleAmazon->trigger();
    m.showInFinder->trigger();
    EXPECT_EQ(calls, (CallLog{"metaeditor:searchTitleAmazon", "metaeditor:showInFinderAction"}));
}

TEST_F(DelegateTest, NotificationsFromOtherThreadsOpenWindowsOnTheMainThread)
{
    launch();
    calls.clear();
    // Notifications from another thread change nothing until the queue is pumped, then run in
    // posting order.
    std::thread worker([this] {
        center.post(note::setup);
        center.post(note::popupconverter);
    });
    worker.join();
    EXPECT_TRUE(calls.empty());
    queue->pump();
    EXPECT_EQ(calls, (CallLog{"setup:showWindow", "converter:showWindow", "converter:refreshConvertlistTable"}));
    // Posted on the main thread, these act immediately without a pump.
    center.post(note::equalizer);
    center.post(note::showalbumart);
    center.post(note::popupmetaeditor);
    EXPECT_GE(indexOf("eq:showWindow"), 0);
    EXPECT_GE(indexOf("albumart:showWindow"), 0);
    EXPECT_GE(indexOf("metaeditor:displayMetaInfo"), 0);
    center.post(note::closeconverter);
    EXPECT_EQ(delegate->mainMenu().menuConverterWindow->text(), "Show Vorn Converter");
    EXPECT_FALSE(HVGlobalData::theGlobalData().isConverterOpened());
}

TEST_F(DelegateTest, CueSplitAsksForAFolderThenConfiguresAndStarts)
{
    launch();
    auto list = std::make_shared<HVSharedRows>();
    list->append({{"filepath", "/music/album/disc.cue"}, {"title", "Album"}, {"artist", "Band"}});
    HVGlobalData::theGlobalData().setCurPlayList(list);
    player->selected = 0;
    std::filesystem::create_directories(dir.path() / "out");
    // The panel answer is queued before the request, so the folder choice succeeds.
    modal->panelAnswers.push_back(platform::ui::PanelResult{{QString::fromStdString(dir.file("out"))}, {}});
    calls.clear();
    center.post(note::popupsplitter, nlohmann::json::array({{{"title", "One"}}, {{"title", "Two"}}}));
    ASSERT_EQ(modal->openPanels.size(), 1u);
    // The panel starts in the folder holding the selected cue file.
    EXPECT_EQ(modal->openPanels[0].startFolder, "/music/album");
    EXPECT_TRUE(modal->openPanels[0].chooseFolders);
    EXPECT_FALSE(modal->openPanels[0].chooseFiles);
    EXPECT_EQ(modal->openPanels[0].message, "Select Output Directory for Converted Music Files.");
    EXPECT_EQ(modal->openPanels[0].prompt, "Choose Output Directory");
    const CallLog expected{"splitter:setOutFolder:" + dir.file("out"), "splitter:setCueTitle:Album",
                           "splitter:setCueArtist:Band", "splitter:setCueFilePath:/music/album/disc.cue",
                           "splitter:setCueArray:2", "splitter:showWindow", "splitter:initControls",
                           "splitter:spliteFilesDefault"};
    EXPECT_EQ(calls, expected);
    // The chosen folder is stored as the convert bookmark and as the last opened folder.
    EXPECT_EQ(defaults.string("sandboxConvertBookmark"), dir.file("out"));
    EXPECT_EQ(HVGlobalData::theGlobalData().lastOpenDir(), dir.file("out"));
}

TEST_F(DelegateTest, CancelledOrEmptySplitRequestsStartNothing)
{
    launch();
    auto list = std::make_shared<HVSharedRows>();
    list->append({{"filepath", "/music/disc.cue"}});
    HVGlobalData::theGlobalData().setCurPlayList(list);
    player->selected = 0;
    calls.clear();
    center.post(note::popupsplitter, nlohmann::json::array());  // the panel is cancelled
    player->selected = 4;                                       // outside the list
    center.post(note::popupsplitter, nlohmann::json::array());
    center.post(note::popupsplitterdsf);                        // no image path
    EXPECT_EQ(indexOf("splitter:showWindow"), -1);
    // Only the first request opened a panel; the out-of-range selection and the request without a
    // path open none.
    EXPECT_EQ(modal->openPanels.size(), 1u);
}

TEST_F(DelegateTest, IsoSplitChoosesTheOutputFormat)
{
    launch();
    std::filesystem::create_directories(dir.path() / "out");
    for (bool dsf : {false, true}) {
        modal->panelAnswers.push_back(platform::ui::PanelResult{{QString::fromStdString(dir.file("out"))}, {}});
        calls.clear();
        // The ISO request carries the image path; the DSF request sets initControlsISO to YES, the
        // DFF request to NO.
        center.post(dsf ? note::popupsplitterdsf : note::popupsplitterdff, "/iso/disc.iso");
        const CallLog expected{"splitter:setOutFolder:" + dir.file("out"), "splitter:setCueFilePath:/iso/disc.iso",
                               "splitter:showWindow", dsf ? "splitter:initControlsISO:YES" : "splitter:initControlsISO:NO",
                               "splitter:spliteDSDFiles"};
        EXPECT_EQ(calls, expected);
    }
}

TEST_F(DelegateTest, FolderGrantsAreResolvedAtLaunch)
{
    defaults.set("sandboxRootBookmark", "/");
    // A non-string bookmark resolves to nothing and is logged as "(null)".
    defaults.set("sandboxConvertBookmark", 17);
    launch();
    EXPECT_EQ(delegate->sandBoxUrl(), "/");
    EXPECT_FALSE(delegate->sandBoxUrlConvert());
    EXPECT_TRUE(logged("bookmark url : /"));
    EXPECT_TRUE(logged("bookmarkConvert url : (null)"));
}

TEST_F(DelegateTest, ReopenShowsThePlayerWindow)
{
    launch();
    center.post(note::closeplayer);
    calls.clear();
    // Reopen shows the closed player window, then activates the application.
    EXPECT_TRUE(delegate->applicationShouldHandleReopen());
    EXPECT_EQ(calls, (CallLog{"player:showWindow", "activate"}));
    // The exit-on-close flag makes closing the last window end the application; it is reset
    // because the global persists.
    HVGlobalData::theGlobalData().setIsExitClose(true);
    EXPECT_TRUE(delegate->applicationShouldTerminateAfterLastWindowClosed());
    HVGlobalData::theGlobalData().setIsExitClose(false);
}

} // namespace
