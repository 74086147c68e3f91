#include "app/HVAppDelegate.h"

#include "core/HVFileRewrite.h"
#include "core/HVFolderGrant.h"
#include "core/HVGlobalData.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/StoredFile.h"
#include "platform/ui/Localized.h"
#include "platform/ui/Modal.h"
#include "platform/ui/PathText.h"
#include "platform/ui/SystemEvents.h"

#include <sys/stat.h>

#include <cerrno>

#include <QAction>
#include <QCoreApplication>
#include <QWidget>

using platform::ui::localized;
using platform::ui::uiText;

namespace {

// Appearance changes count only on systems that have a dark appearance (osVersion 14 on).
bool gatedDark(bool dark)
{
    return HVGlobalData::theGlobalData().osVersion() >= 14 && dark;
}

std::string describe(const QStringList& paths)
{
    std::string text = "(\n";
    for (qsizetype i = 0; i < paths.size(); ++i)
        text += "    \"" + paths[i].toStdString() + (i + 1 < paths.size() ? "\",\n" : "\"\n");
    return text + ")";
}

// A path handed over that names nothing is said, not only logged as opened.
void sayWhenMissing(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
        platform::log("File does not exist: " + path);
}

} // namespace

HVAppDelegate::HVAppDelegate(HVWindowFactories factories, HVAppServices services,
                             platform::UserDefaults& defaults, platform::NotificationCenter& center)
    : factories_(std::move(factories)), services_(std::move(services)), defaults_(defaults), center_(center)
{
    connectMainMenu();
}

HVAppDelegate::~HVAppDelegate()
{
    for (auto id : observers_)
        center_.removeObserver(id);
    alive_.reset();
    // Users before what they use: the windows (whose threads report to the menus and status
    // items) go first, then the status items, then the appearance watch.
    playWindowController_.reset();
    metaEditorWindowController_.reset();
    splitterWindowController_.reset();
    converterWindowController_.reset();
    albumArtWindowController_.reset();
    eqWindowController_.reset();
    setupWindowController_.reset();
    for (auto* item : {&statusItemPlayer_, &statusItemPrev_, &statusItemPlay_, &statusItemNext_})
        item->reset();
    systemEvents_.reset();
}

void HVAppDelegate::postToMain(const std::weak_ptr<int>& alive, std::function<void()> work)
{
    platform::mainQueue().post([alive, work = std::move(work)] {
        if (!alive.expired())
            work();
    });
}

void HVAppDelegate::resolveFolderGrants()
{
    if (auto stored = defaults_.value(HVFolderGrant::kRootBookmark)) {
        sandBoxUrl_ = HVFolderGrant::resolveBookmark(stored);
        platform::log("bookmark url : " + sandBoxUrl_.value_or("(null)"));
    }
    if (auto stored = defaults_.value(HVFolderGrant::kConvertBookmark)) {
        sandBoxUrlConvert_ = HVFolderGrant::resolveBookmark(stored);
        platform::log("bookmarkConvert url : " + sandBoxUrlConvert_.value_or("(null)"));
    }
}

void HVAppDelegate::applicationDidFinishLaunching()
{
    // 1: no Touch Bar on this platform.
    // 2: folder grants (access needs no opening here).
    resolveFolderGrants();
    // 3: shared state.
    HVGlobalData& g = HVGlobalData::theGlobalData();
    g.setOsVersion(HVGlobalData::getSystemVersionInt());
    // 4: appearance watch.
    systemEvents_ = std::make_unique<platform::ui::SystemEvents>();
    connect(systemEvents_.get(), &platform::ui::SystemEvents::appearanceChanged, this,
            &HVAppDelegate::darkModeChanged);
    // 5: dark flag.
    systemDark_ = services_.systemIsDark ? services_.systemIsDark() : false;
    g.setIsDarkMode(gatedDark(systemDark_));
    // 6: status items, next first and the player menu last.
    statusItemNext_ = std::make_unique<platform::ui::StatusItem>();
    statusItemPlay_ = std::make_unique<platform::ui::StatusItem>();
    statusItemPrev_ = std::make_unique<platform::ui::StatusItem>();
    statusItemPlayer_ = std::make_unique<platform::ui::StatusItem>();
    statusItemPlayer_->setTitle("");
    setStatusMenuItem(systemDark_);
    statusItemNext_->setTitle("");
    statusItemPlay_->setTitle("");
    statusItemPrev_->setTitle("");
    statusItemNext_->setAction([this] { nextTopmenu(); });
    statusItemPlay_->setAction([this] { playTopmenu(); });
    statusItemPrev_->setAction([this] { prevTopmenu(); });
    setStatusItemImages();
    for (auto* item : {statusItemNext_.get(), statusItemPlay_.get(), statusItemPrev_.get(), statusItemPlayer_.get()})
        item->show();
    // 7: settings, then presets.
    if (services_.loadSetupData)
        services_.loadSetupData();
    if (services_.loadEQArray)
        services_.loadEQArray();
    // 8: the player window.
    if (factories_.playerWindow)
        playWindowController_ = factories_.playerWindow();
    if (playWindowController_) {
        applyPlayerGeometry();
        doDarkModeChange();
        playWindowController_->showWindow();
        setTitle(menu_.menuPlayerWindow, uiText("Hide Vorn Player"));
    }
    // 9: a single file handed over before this point plays now; several are added now.
    if (playWindowController_ && mFileName_.size() >= 4)
        playWindowController_->openAudioFormApp(mFileName_);
    if (playWindowController_ && !pendingFiles_.isEmpty()) {
        const QStringList pending = std::exchange(pendingFiles_, {});
        processFiles(pending);
    }
    // 10: system sleep.
    connect(systemEvents_.get(), &platform::ui::SystemEvents::willSleep, this, &HVAppDelegate::receiveSleepNote);
    // 11: the 17 observers.
    registerObservers();
    // 12, 13.
    postToMain(alive_, [this] { menuUpdate(); });
    launchFinished_ = true;
}

void HVAppDelegate::applicationOpenFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    if (services_.activateApplication)
        services_.activateApplication();
    if (paths.size() == 1) {
        processFile(platform::ui::pathFromQString(paths.front()));
        return;
    }
    if (!playWindowController_) {
        // Kept on the main thread and added as soon as the player window exists.
        pendingFiles_ << paths;
        return;
    }
    processFiles(paths);
}

bool HVAppDelegate::processFile(const std::string& path)
{
    platform::log("Open with " + path);
    sayWhenMissing(path);
    mFileName_ = path;
    if (playWindowController_)
        playWindowController_->openAudioFormApp(path);
    return true;
}

void HVAppDelegate::processFiles(const QStringList& paths)
{
    platform::log("Open with " + describe(paths));
    for (const QString& path : paths)
        sayWhenMissing(platform::ui::pathFromQString(path));
    if (playWindowController_)
        playWindowController_->addPlayistFromArray(paths);
}

bool HVAppDelegate::applicationShouldHandleReopen()
{
    platform::log("applicationShouldHandleReopen");
    doShowPlayerWindow();
    return true;
}

bool HVAppDelegate::applicationShouldTerminateAfterLastWindowClosed() const
{
    return HVGlobalData::theGlobalData().isExitClose();
}

bool HVAppDelegate::applicationShouldTerminate()
{
    // A tag rewrite in progress would leave the user's file half written.
    if (HVFileRewrite::inProgress()) {
        platform::ui::showAlert(localized("Vorn Player is busy rewriting a file."),
                                localized("Quit again when the tags have been written, so that no file is left half written."));
        return false;
    }
    HVGlobalData& g = HVGlobalData::theGlobalData();
    // 1: the power assertion.
    if (playWindowController_ && playWindowController_->assertionID() != 0 && services_.releasePowerAssertion)
        services_.releasePowerAssertion(playWindowController_->assertionID());
    // 2: both temp folders.
    if (services_.removeFolder) {
        services_.removeFolder(g.HV_ISO_TEMP_FOLDER_OLD());
        services_.removeFolder(g.HV_CONVERT_TEMP_FOLDER());
    }
    // 3: the library list, then the playlist.
    if (services_.saveiTunesPlaylistFile)
        services_.saveiTunesPlaylistFile();
    if (services_.savePlaylistFile)
        services_.savePlaylistFile();
    // 4, 5: the playing index and the geometry of every window that exists.
    if (playWindowController_) {
        g.setIndexPlaying(playWindowController_->storedPlayingIndex());
        storePlayerGeometry();
    }
    if (metaEditorWindowController_)
        storeMetaEditorGeometry();
    if (albumArtWindowController_)
        storeOriginGeometry(albumArtWindowController_.get(), "artWindowPosX", "artWindowPosY", "ArtWindow Pos");
    if (eqWindowController_)
        storeOriginGeometry(eqWindowController_.get(), "eqWindowPosX", "eqWindowPosY", "EQWindow Pos");
    // 6: the settings, with the playing index stored above.
    if (services_.saveSetupData)
        services_.saveSetupData();
    // 7: end the player window's threads.
    if (playWindowController_)
        playWindowController_->setIsExitThread(true);
    return true;
}

void HVAppDelegate::requestQuit()
{
    // Quitting closes the windows, and the last one closing may ask again: save only once.
    // exit() rather than quit(): it also ends a modal alert's loop, so an open alert cannot keep
    // the program from ending after everything was saved.
    // A stored file that could not be saved (or was found damaged) ends the run with status 1.
    // A quit served while the launch still runs (inside a road's load wait) comes before the
    // event loop: the program's main reads `quitStatus()` and does not start that loop.
    if (terminated_ || applicationShouldTerminate()) {
        terminated_ = true;
        const int status = platform::storedFileProblemCount() > 0 ? 1 : 0;
        quitStatus_ = status;
        QCoreApplication::exit(status);
    }
}

void HVAppDelegate::receiveSleepNote()
{
    platform::log("!!! receiveSleepNote: willSleep");
    if (playWindowController_)
        playWindowController_->forcedStopMusicFile();
}

void HVAppDelegate::darkModeChanged(bool systemDark)
{
    doDarkModeChangeNoti(systemDark);
}

namespace {
void logDarkModeChange()
{
    platform::log("Dark mode changed");
    platform::log("os version " + std::to_string(HVGlobalData::theGlobalData().osVersion()));
}
} // namespace

void HVAppDelegate::doDarkModeChangeNoti(bool systemDark)
{
    logDarkModeChange();
    systemDark_ = systemDark;
    HVGlobalData::theGlobalData().setIsDarkMode(gatedDark(systemDark));
    applyDarkMode();
}

void HVAppDelegate::doDarkModeChange()
{
    logDarkModeChange();
    HVGlobalData::theGlobalData().setIsDarkMode(gatedDark(systemDark_));
    applyDarkMode();
}

void HVAppDelegate::applyDarkMode()
{
    const HVGlobalData& g = HVGlobalData::theGlobalData();
    if (services_.applyAppearance)
        services_.applyAppearance(g.isDarkMode());
    setStatusMenuItem(g.isDarkMode());
    setStatusItemImages();
    if (playWindowController_)
        playWindowController_->changeDarkModeOnOff();
    if (converterWindowController_)
        converterWindowController_->changeDarkModeOnOff();
}
