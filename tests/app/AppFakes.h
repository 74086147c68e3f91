/*
 * Test doubles for driving the application delegate without real windows. Each fake window
 * implements one window interface by appending "name:call" strings to a shared CallLog instead of
 * acting, and owns a real 400x300 QWidget so tests can check geometry and visibility. DelegateTest
 * builds an HVAppDelegate from factories that make these fakes and from service lambdas that log
 * to the same CallLog, so a test reads one ordered trace of window and service calls. SetUp
 * installs a manual main queue and a log hook and resets the process-wide playback flags; TearDown
 * destroys the delegate before removing the hook and restoring the previous queue. Tests call
 * launch() or makeDelegate() before using delegate or the window pointers.
 */
#pragma once

#include "app/HVAppDelegate.h"
#include "app/HVWindowInterfaces.h"
#include "core/HVGlobalData.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/ScriptedModal.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// One ordered record of what the delegate did, shared by the fakes and the services.
using CallLog = std::vector<std::string>;

// Shared base for every fake: it implements the window(), showWindow() and close() part of any
// window interface, and gives subclasses record() to log their own operations.
template <class Interface>
class FakeWindow : public Interface {
public:
    // Only a reference to the log is kept, so the log must outlive the window; the 400x300 size is
    // the width and height the geometry tests expect to see kept.
    FakeWindow(CallLog& log, std::string name) : log_(log), name_(std::move(name))
    {
        window_->resize(400, 300);
    }
    QWidget* window() const override { return window_.get(); }
    void showWindow() override
    {
        record("showWindow");
        // Showing and hiding the real widget lets tests check isVisible() and the frames the
        // delegate applies.
        window_->show();
    }
    void close() override
    {
        record("close");
        window_->hide();
    }

protected:
    // Every entry is prefixed with the window's name, e.g. name "player" and call "close" give
    // "player:close", so one log can hold calls to several windows.
    void record(const std::string& call) { log_.push_back(name_ + ":" + call); }

private:
    CallLog& log_;
    std::string name_;
    // Each fake owns its own widget, made at construction and deleted with the fake.
    std::unique_ptr<QWidget> window_ = std::make_unique<QWidget>();
};

// Player fake: operations only log, while the queries the delegate makes are answered from the
// public fields below, which tests set directly.
class FakePlayerWindow : public FakeWindow<HVPlayerWindowInterface> {
public:
    using FakeWindow::FakeWindow;
    void openAudioFormApp(const std::string& path) override { record("openAudioFormApp:" + path); }
    void addPlayistFromArray(const QStringList& paths) override
    {
        // Paths are joined with commas, e.g. {"/a.flac", "/b.dsf"} logs
        // "addPlayistFromArray:/a.flac,/b.dsf".
        record("addPlayistFromArray:" + paths.join(',').toStdString());
    }
    void forcedStopMusicFile() override { record("forcedStopMusicFile"); }
    void changeDarkModeOnOff() override { record("changeDarkModeOnOff"); }
    std::int64_t storedPlayingIndex() const override { return playing; }
    std::int64_t seletedIndex() const override { return selected; }
    bool isStop() const override { return stopped; }
    std::uint32_t assertionID() const override { return assertion; }
    // The flag is written as YES or NO so tests can compare plain strings.
    void setIsExitThread(bool exit) override { record(exit ? "setIsExitThread:YES" : "setIsExitThread:NO"); }
    void sortPlaylistByAlbum() override { record("sortPlaylistByAlbum"); }
    void sortPlaylistByTrack() override { record("sortPlaylistByTrack"); }
    void refreshPlayListAction() override { record("refreshPlayListAction"); }
    void metaSelectedPlaylistAction() override { record("metaSelectedPlaylistAction"); }
    void convertSelectedPlaylist() override { record("convertSelectedPlaylist"); }
    void showInFinderAction() override { record("showInFinderAction"); }
    // The search operations log shortened names without the "ActionMain" ending; the tag editor
    // fake uses the same names, so tests tell the two apart only by the window prefix.
    void searchArtistYoutubeActionMain() override { record("searchArtistYoutube"); }
    void searchArtistGoogleActionMain() override { record("searchArtistGoogle"); }
    void searchArtistAmazonActionMain() override { record("searchArtistAmazon"); }
    void searchTitleYoutubeActionMain() override { record("searchTitleYoutube"); }
    void searchTitleGoogleActionMain() override { record("searchTitleGoogle"); }
    void searchTitleAmazonActionMain() override { record("searchTitleAmazon"); }
    void openAudio() override { record("openAudio"); }
    void openPlaylist() override { record("openPlaylist"); }
    void addPlaylist() override { record("addPlaylist"); }
    void savePlaylist() override { record("savePlaylist"); }
    void savePlaylistAs() override { record("savePlaylistAs"); }
    void copyToClipboardTrackInfo() override { record("copyToClipboardTrackInfo"); }
    void copyToClipboardPlaylist() override { record("copyToClipboardPlaylist"); }
    void copyToClipboardAlbumArt() override { record("copyToClipboardAlbumArt"); }
    void selectPlaylistAll() override { record("selectPlaylistAll"); }
    void revertPlaylistAll() override { record("revertPlaylistAll"); }
    void searchPlaylistFocus() override { record("searchPlaylistFocus"); }
    void shufflePlayToggle() override { record("shufflePlayToggle"); }
    void setRepeatModeAll() override { record("setRepeatModeAll"); }
    void setRepeatModeOne() override { record("setRepeatModeOne"); }
    void setRepeatModeNone() override { record("setRepeatModeNone"); }
    void setRepeatModeAllNone() override { record("setRepeatModeAllNone"); }

    // Defaults: no playing or selected row (-1), stopped, and assertion 0, which the shutdown
    // tests treat as "no assertion to release".
    std::int64_t playing = -1;
    std::int64_t selected = -1;
    bool stopped = true;
    std::uint32_t assertion = 0;
};

class FakeAlbumArtWindow : public FakeWindow<HVAlbumArtWindowInterface> {
public:
    using FakeWindow::FakeWindow;
    void resetAlbumArt() override { record("resetAlbumArt"); }
};

class FakeEQWindow : public FakeWindow<HVEQWindowInterface> {
public:
    using FakeWindow::FakeWindow;
    void doDropBufferAndResume() override { record("doDropBufferAndResume"); }
};

// Adds nothing beyond the base: only showing and closing are logged for this window.
class FakeSetupWindow : public FakeWindow<HVSetupWindowInterface> {
public:
    using FakeWindow::FakeWindow;
};

class FakeConverterWindow : public FakeWindow<HVConverterWindowInterface> {
public:
    using FakeWindow::FakeWindow;
    void refreshConvertlistTable() override { record("refreshConvertlistTable"); }
    void changeDarkModeOnOff() override { record("changeDarkModeOnOff"); }
};

class FakeSplitterWindow : public FakeWindow<HVSplitterWindowInterface> {
public:
    using FakeWindow::FakeWindow;
    void setOutFolder(const std::string& v) override { record("setOutFolder:" + v); }
    void setCueTitle(const std::string& v) override { record("setCueTitle:" + v); }
    void setCueArtist(const std::string& v) override { record("setCueArtist:" + v); }
    void setCueFilePath(const std::string& v) override { record("setCueFilePath:" + v); }
    // Only the element count is logged, e.g. a two-entry array gives "setCueArray:2".
    void setCueArray(const nlohmann::json& v) override { record("setCueArray:" + std::to_string(v.size())); }
    void initControls() override { record("initControls"); }
    // The format flag is logged as YES or NO, the same way as setIsExitThread.
    void initControlsISO(bool dsf) override { record(dsf ? "initControlsISO:YES" : "initControlsISO:NO"); }
    void spliteFilesDefault() override { record("spliteFilesDefault"); }
    void spliteDSDFiles() override { record("spliteDSDFiles"); }
};

class FakeMetaEditorWindow : public FakeWindow<HVMetaEditorWindowInterface> {
public:
    using FakeWindow::FakeWindow;
    void setMetaInfoHistory() override { record("setMetaInfoHistory"); }
    void displayMetaInfo() override { record("displayMetaInfo"); }
    void showInFinderAction() override { record("showInFinderAction"); }
    void searchArtistYoutubeActionMain() override { record("searchArtistYoutube"); }
    void searchArtistGoogleActionMain() override { record("searchArtistGoogle"); }
    void searchArtistAmazonActionMain() override { record("searchArtistAmazon"); }
    void searchTitleYoutubeActionMain() override { record("searchTitleYoutube"); }
    void searchTitleGoogleActionMain() override { record("searchTitleGoogle"); }
    void searchTitleAmazonActionMain() override { record("searchTitleAmazon"); }
};

// A delegate over fakes, with its own defaults file, notification centre and main queue.
class DelegateTest : public ::testing::Test {
protected:
    // Runs before each test; vorn::test::qtApp() is called before any widget is made.
    void SetUp() override
    {
        vorn::test::qtApp();
        // The swap returns the queue that was installed before, which TearDown puts back.
        previousQueue_ = platform::setMainQueue(queue);
        // Every log line the code under test writes is captured for logged().
        platform::setLogHook([this](const std::string& line) { logLines.push_back(line); });
        // HVGlobalData is one object for the whole process, so each flag a test may change is
        // reset here to keep tests independent.
        HVGlobalData& g = HVGlobalData::theGlobalData();
        g.setIsPlaying(false);
        g.setRepeatMode(0);
        g.setIsShuffle(0);
        g.setIsMute(false);
        g.setIsMetaWindowFocused(false);
        g.setCurPlayList(nullptr);
    }
    void TearDown() override
    {
        // The delegate goes first, while the test's queue and log hook are still installed.
        delegate.reset();
        platform::setLogHook({});
        platform::setMainQueue(previousQueue_);
    }

    // A factory of `Fake` windows recording under `name`; each one made is kept in `slot`.
    template <class Fake>
    auto fakeWindow(Fake*& slot, const char* name)
    {
        // The slot is captured by reference to one of this fixture's pointer members and set only
        // when the delegate calls the factory, so it stays nullptr for a window never made; it is
        // not cleared when the delegate destroys the window.
        return [this, &slot, name] {
            auto w = std::make_unique<Fake>(calls, name);
            slot = w.get();
            return w;
        };
    }

    // Every window exists in the build unless a test removes its factory first.
    HVWindowFactories factories()
    {
        HVWindowFactories f;
        // Each pointer member is paired with the name that prefixes that window's log entries.
        f.playerWindow = fakeWindow(player, "player");
        f.setupWindow = fakeWindow(setup, "setup");
        f.albumArtWindow = fakeWindow(albumArt, "albumart");
        f.eqWindow = fakeWindow(eq, "eq");
        f.converterWindow = fakeWindow(converter, "converter");
        f.splitterWindow = fakeWindow(splitter, "splitter");
        f.metaEditorWindow = fakeWindow(metaEditor, "metaeditor");
        return f;
    }

    // Every service logs into the same CallLog as the windows, so the order of service and window
    // calls can be checked together.
    HVAppServices services()
    {
        HVAppServices s;
        s.loadSetupData = [this] { calls.push_back("loadSetupData"); };
        s.saveSetupData = [this] {
            // The playing index is read at call time, so a test can see that it was stored before
            // the settings were saved.
            calls.push_back("saveSetupData:index=" + std::to_string(HVGlobalData::theGlobalData().indexPlaying()));
        };
        s.loadEQArray = [this] { calls.push_back("loadEQArray"); };
        s.savePlaylistFile = [this] { calls.push_back("savePlaylistFile"); };
        s.saveiTunesPlaylistFile = [this] { calls.push_back("saveiTunesPlaylistFile"); };
        s.releasePowerAssertion = [this](std::uint32_t id) { calls.push_back("release:" + std::to_string(id)); };
        s.removeFolder = [this](const std::string& path) { calls.push_back("remove:" + path); };
        // Answers from the systemDark field, which tests may set.
        s.systemIsDark = [this] { return systemDark; };
        s.activateApplication = [this] { calls.push_back("activate"); };
        s.applyAppearance = [this](bool dark) { calls.push_back(dark ? "palette:dark" : "palette:light"); };
        return s;
    }

    // Builds without launching, so a test can hand files over before
    // applicationDidFinishLaunching.
    void makeDelegate(HVWindowFactories f)
    {
        // The delegate is declared after every member it is given here, so it is destroyed before
        // them even if TearDown does not run.
        delegate = std::make_unique<HVAppDelegate>(std::move(f), services(), defaults, center);
    }
    void launch(HVWindowFactories f)
    {
        makeDelegate(std::move(f));
        delegate->applicationDidFinishLaunching();
    }
    // Launch with every window factory present.
    void launch() { launch(factories()); }

    // Index of the first call equal to `call`; -1 when absent.
    long indexOf(const std::string& call) const
    {
        const auto it = std::find(calls.begin(), calls.end(), call);
        // The index is a long so it compares with other indices in EXPECT_LT; a missing call gives
        // -1, which is less than any found index, so ordering checks pair with a presence check.
        return it == calls.end() ? -1 : long(it - calls.begin());
    }
    bool logged(const std::string& line) const
    {
        // Only an exact match of a whole captured line counts.
        return std::find(logLines.begin(), logLines.end(), line) != logLines.end();
    }

    // Declared before defaults, so the directory exists when defaults takes its file path during
    // member initialisation.
    vorn::test::TempDir dir;
    platform::UserDefaults defaults{dir.file("defaults.json")};
    platform::NotificationCenter center;
    // Work posted to this queue runs only when a test calls pump(), which lets tests see the state
    // before and after main-thread work.
    std::shared_ptr<platform::ManualMainQueue> queue = std::make_shared<platform::ManualMainQueue>();
    // The tests read the alerts and panels it recorded from it and queue panel answers in it.
    platform::ui::ScopedScriptedModal modal;
    CallLog calls;
    std::vector<std::string> logLines;
    bool systemDark = false;
    std::unique_ptr<HVAppDelegate> delegate;

    // Non-owning pointers to the windows the delegate made, filled by the factories.
    FakePlayerWindow* player = nullptr;
    FakeSetupWindow* setup = nullptr;
    FakeAlbumArtWindow* albumArt = nullptr;
    FakeEQWindow* eq = nullptr;
    FakeConverterWindow* converter = nullptr;
    FakeSplitterWindow* splitter = nullptr;
    FakeMetaEditorWindow* metaEditor = nullptr;

private:
    // The queue in place before SetUp, restored in TearDown.
    std::shared_ptr<platform::MainQueue> previousQueue_;
};
