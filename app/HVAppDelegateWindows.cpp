/*
 * Creates, shows, hides and places the delegate's secondary windows and handles the notifications
 * that open or close them. Each controller is made lazily by an ensure helper from its factory; an
 * empty factory leaves it null and the command that needed it returns without effect. A window's
 * show/hide menu title doubles as its open state: toggle compares it with the hide form, so every
 * open and close path also sets the title. Positions are saved to user defaults when a close
 * notification arrives and read back when a window is made or opened, and registerObservers routes
 * notifications to these handlers on the main thread.
 */
#include "app/HVAppDelegate.h"

#include "Converter/ui/OutputFolderChoice.h"

#include "core/HVFolderGrant.h"
#include "core/HVGlobalData.h"
#include "core/PlaylistEntry.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/DesktopServices.h"
#include "platform/ui/FrameConversion.h"
#include "platform/ui/Localized.h"
#include "platform/ui/Modal.h"

#include <QAction>
#include <QWidget>

#include <cstdio>
#include <filesystem>

using platform::ui::Frame;
using platform::ui::localized;
using platform::ui::uiText;
namespace note = platform::notification;

// Opened through the desktop's web handler by openHelpWindow and openManualWindow.
const char* const HVAppDelegate::kHelpPage = "https://vornplayer.app/help";
const char* const HVAppDelegate::kManualPage = "https://vornplayer.app/manual";

namespace {

// "%@" of a number as the log shows it: no trailing zeros.
std::string numberText(double value)
{
    // %.15g keeps up to 15 significant digits and drops trailing zeros, e.g. 120.0 prints "120"
    // and 120.5 prints "120.5"; 64 bytes holds any double in this format.
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

Frame frameOf(const HVWindowControllerInterface* controller)
{
    // A null controller or a controller without a window gives a default Frame, so the store
    // helpers then write that frame's values.
    const QWidget* window = controller ? controller->window() : nullptr;
    return window ? platform::ui::windowFrame(window) : Frame{};
}

std::string folderOf(const std::string& path)
{
    // Parent folder of a path, e.g. "/music/album/disc.flac" gives "/music/album"; a bare file
    // name gives an empty string.
    return std::filesystem::path(path).parent_path().string();
}

} // namespace

// --- geometry ---

void HVAppDelegate::storePlayerGeometry()
{
    // Only x, y and height are kept for the player; its width is never saved.
    const Frame f = frameOf(playWindowController_.get());
    platform::log("Window Pos " + numberText(f.x) + ", " + numberText(f.y) + ", " + numberText(f.height));
    for (const char* key : {"windowPosX", "windowPosY", "windowSizeH"})
        defaults_.remove(key);
    defaults_.set("windowPosX", f.x);
    defaults_.set("windowPosY", f.y);
    defaults_.set("windowSizeH", f.height);
    // Keys are removed and then set again, and synchronize writes them out at once.
    defaults_.synchronize();
}

void HVAppDelegate::applyPlayerGeometry()
{
    // Does nothing unless all three keys are stored and the window exists. Width comes from the
    // current frame, e.g. stored 100, 200, height 600 over a 400-wide window gives x 100, y 200,
    // width 400, height 600.
    const auto x = defaults_.real("windowPosX"), y = defaults_.real("windowPosY"), h = defaults_.real("windowSizeH");
    QWidget* window = playWindowController_ ? playWindowController_->window() : nullptr;
    if (!x || !y || !h || !window)
        return;
    platform::log("Window Pos " + numberText(*x) + ", " + numberText(*y) + ", " + numberText(*h));
    const Frame current = platform::ui::windowFrame(window);
    platform::ui::setWindowFrame(window, Frame{*x, *y, current.width, *h});
}

void HVAppDelegate::storeMetaEditorGeometry()
{
    // The tag editor keeps x, y and width; its height is never saved.
    const Frame f = frameOf(metaEditorWindowController_.get());
    platform::log("MetaWindow Pos " + numberText(f.x) + ", " + numberText(f.y) + ", " + numberText(f.width));
    for (const char* key : {"metaWindowPosX", "metaWindowPosY", "metaWindowSizeW"})
        defaults_.remove(key);
    defaults_.set("metaWindowPosX", f.x);
    defaults_.set("metaWindowPosY", f.y);
    defaults_.set("metaWindowSizeW", f.width);
    defaults_.synchronize();
}

void HVAppDelegate::applyMetaEditorGeometry()
{
    const auto x = defaults_.real("metaWindowPosX"), y = defaults_.real("metaWindowPosY"),
               w = defaults_.real("metaWindowSizeW");
    QWidget* window = metaEditorWindowController_ ? metaEditorWindowController_->window() : nullptr;
    if (!x || !y || !w || !window)
        return;
    platform::log("Window Pos " + numberText(*x) + ", " + numberText(*y) + ", " + numberText(*w));
    const Frame current = platform::ui::windowFrame(window);
    // The stored width is applied and the current height is kept, the opposite of the player
    // window.
    platform::ui::setWindowFrame(window, Frame{*x, *y, *w, current.height});
}

void HVAppDelegate::storeOriginGeometry(HVWindowControllerInterface* controller, const char* keyX,
                                        const char* keyY, const char* logPrefix)
{
    // Saves only the position; the window keeps whatever size it has.
    const Frame f = frameOf(controller);
    platform::log(std::string(logPrefix) + " " + numberText(f.x) + ", " + numberText(f.y));
    defaults_.remove(keyX);
    defaults_.remove(keyY);
    defaults_.set(keyX, f.x);
    defaults_.set(keyY, f.y);
    defaults_.synchronize();
}

void HVAppDelegate::applyOriginGeometry(HVWindowControllerInterface* controller, const char* keyX, const char* keyY)
{
    const auto x = defaults_.real(keyX), y = defaults_.real(keyY);
    QWidget* window = controller ? controller->window() : nullptr;
    if (!x || !y || !window)
        return;
    platform::log("Window Pos " + numberText(*x) + ", " + numberText(*y));
    const Frame current = platform::ui::windowFrame(window);
    // Moves the window to the stored origin and keeps its current width and height; a missing key
    // or window leaves it where it is.
    platform::ui::setWindowFrame(window, Frame{*x, *y, current.width, current.height});
}

// --- menu titles ---

bool HVAppDelegate::titleIs(const QAction* item, const char* text) const
{
    // Compares against the localized text, so a match needs the title to have been set from the
    // same text key, as setTitle does.
    return item->text() == localized(text);
}

void HVAppDelegate::setTitle(QAction* item, const char* text)
{
    item->setText(localized(text));
}

void HVAppDelegate::toggle(HVWindowControllerInterface* controller, QAction* item, const char* hideForm,
                           const char* showForm)
{
    // A title showing the hide form means the window counts as open and is closed; any other title
    // opens it. The close-notification handlers reset the title, which keeps this in step when a
    // window is closed from its own frame.
    if (titleIs(item, hideForm)) {
        controller->close();
        setTitle(item, showForm);
    } else {
        controller->showWindow();
        setTitle(item, hideForm);
    }
}

// --- creating once ---

bool HVAppDelegate::ensureSetup()
{
    // Creates the controller at most once and reports whether one exists, so every later call
    // returns true without touching the factory.
    if (!setupWindowController_ && factories_.setupWindow)
        setupWindowController_ = factories_.setupWindow();
    return setupWindowController_ != nullptr;
}

bool HVAppDelegate::ensureAlbumArt()
{
    if (!albumArtWindowController_ && factories_.albumArtWindow)
        albumArtWindowController_ = factories_.albumArtWindow();
    return albumArtWindowController_ != nullptr;
}

bool HVAppDelegate::ensureConverter()
{
    if (!converterWindowController_ && factories_.converterWindow)
        converterWindowController_ = factories_.converterWindow();
    return converterWindowController_ != nullptr;
}

bool HVAppDelegate::ensureMetaEditor()
{
    if (!metaEditorWindowController_ && factories_.metaEditorWindow) {
        metaEditorWindowController_ = factories_.metaEditorWindow();
        // Saved geometry is applied only right after creation; later opens leave the editor where
        // it was.
        applyMetaEditorGeometry();
    }
    return metaEditorWindowController_ != nullptr;
}

bool HVAppDelegate::ensureEqualizer()
{
    if (!eqWindowController_ && factories_.eqWindow) {
        eqWindowController_ = factories_.eqWindow();
        // As with the tag editor, the saved origin is applied only when the equalizer is first
        // made.
        applyOriginGeometry(eqWindowController_.get(), "eqWindowPosX", "eqWindowPosY");
    }
    return eqWindowController_ != nullptr;
}

bool HVAppDelegate::ensureSplitter()
{
    if (!splitterWindowController_ && factories_.splitterWindow)
        splitterWindowController_ = factories_.splitterWindow();
    return splitterWindowController_ != nullptr;
}

// --- opening ---

void HVAppDelegate::doShowPlayerWindow()
{
    // Shows the player only when its menu title offers to show it; the application is still
    // activated when the player was already visible.
    if (!playWindowController_)
        return;
    if (titleIs(menu_.menuPlayerWindow, uiText("Show Vorn Player"))) {
        playWindowController_->showWindow();
        setTitle(menu_.menuPlayerWindow, uiText("Hide Vorn Player"));
    }
    if (services_.activateApplication)
        services_.activateApplication();
}

void HVAppDelegate::doShowPlayerWindowTop()
{
    // Same as doShowPlayerWindow; the status menu's first entry is connected here.
    doShowPlayerWindow();
}

void HVAppDelegate::openAlbumArt()
{
    if (!ensureAlbumArt())
        return;
    albumArtWindowController_->resetAlbumArt();
    // Unlike the tag editor and equalizer, the album art origin is applied again on every open,
    // not only at creation.
    applyOriginGeometry(albumArtWindowController_.get(), "artWindowPosX", "artWindowPosY");
    albumArtWindowController_->showWindow();
    setTitle(menu_.menuAlbumArtWindow, uiText("Hide Album Art"));
}

void HVAppDelegate::openConverter()
{
    if (!ensureConverter())
        return;
    converterWindowController_->showWindow();
    setTitle(menu_.menuConverterWindow, uiText("Hide Vorn Converter"));
    // The convert list is refreshed after the window is shown.
    converterWindowController_->refreshConvertlistTable();
}

void HVAppDelegate::openMetaEditor()
{
    if (!ensureMetaEditor())
        return;
    // The loaded flag and history are set before the window shows, and the tag data is displayed
    // after it.
    HVGlobalData::theGlobalData().setIsMetaWindowLoaded(true);
    metaEditorWindowController_->setMetaInfoHistory();
    metaEditorWindowController_->showWindow();
    metaEditorWindowController_->displayMetaInfo();
    setTitle(menu_.menuMetaEditorWindow, uiText("Hide Vorn Meta Editor"));
}

void HVAppDelegate::openEqualizerWindow()
{
    if (!ensureEqualizer())
        return;
    // The equalizer's buffer is dropped and playback resumed before its window shows.
    eqWindowController_->doDropBufferAndResume();
    eqWindowController_->showWindow();
    setTitle(menu_.menuEqualizerWindow, uiText("Hide Equalizer"));
}

void HVAppDelegate::openConverterStatusBar()
{
    // Each status-bar entry first brings up the player window, then opens its own window.
    doShowPlayerWindow();
    openConverter();
}

void HVAppDelegate::openMetaEditorStatusBar()
{
    doShowPlayerWindow();
    openMetaEditor();
}

void HVAppDelegate::openAlbumartStatusBar()
{
    doShowPlayerWindow();
    openAlbumArt();
}

void HVAppDelegate::openPerferencesWindow()
{
    doShowPlayerWindow();
    showPerferencesWindow();
}

void HVAppDelegate::showPerferencesWindow()
{
    if (ensureSetup())
        setupWindowController_->showWindow();
}

// --- toggling ---

void HVAppDelegate::showhidePlayerWindow()
{
    if (playWindowController_)
        toggle(playWindowController_.get(), menu_.menuPlayerWindow, uiText("Hide Vorn Player"), uiText("Show Vorn Player"));
}

void HVAppDelegate::showhideEqualizerWindow()
{
    // The first click makes and shows the equalizer instead of toggling it.
    if (!eqWindowController_) {
        openEqualizerWindow();
        return;
    }
    toggle(eqWindowController_.get(), menu_.menuEqualizerWindow, uiText("Hide Equalizer"), uiText("Show Equalizer"));
}

void HVAppDelegate::showhideAlbumArtWindow()
{
    // Needs the player window, since its stop state chooses the notification posted below.
    if (!playWindowController_)
        return;
    if (!albumArtWindowController_) {
        if (!ensureAlbumArt())
            return;
        applyOriginGeometry(albumArtWindowController_.get(), "artWindowPosX", "artWindowPosY");
    }
    if (titleIs(menu_.menuAlbumArtWindow, uiText("Hide Album Art"))) {
        albumArtWindowController_->close();
        setTitle(menu_.menuAlbumArtWindow, uiText("Show Album Art"));
        return;
    }
    albumArtWindowController_->showWindow();
    albumArtWindowController_->resetAlbumArt();
    setTitle(menu_.menuAlbumArtWindow, uiText("Hide Album Art"));
    // Posts artpause when the player is stopped and artplay otherwise, so the newly shown art
    // follows playback.
    center_.post(playWindowController_->isStop() ? note::artpause : note::artplay);
}

void HVAppDelegate::showhideConverterWindow()
{
    // The first click creates the converter and then toggles it by its title like every later
    // click.
    if (ensureConverter())
        toggle(converterWindowController_.get(), menu_.menuConverterWindow, uiText("Hide Vorn Converter"),
               uiText("Show Vorn Converter"));
}

void HVAppDelegate::showhideMetaEditorWindow()
{
    if (ensureMetaEditor())
        toggle(metaEditorWindowController_.get(), menu_.menuMetaEditorWindow, uiText("Hide Vorn Meta Editor"),
               uiText("Show Vorn Meta Editor"));
}

// --- forwarded commands ---

void HVAppDelegate::forwardToPlayer(void (HVPlayerWindowInterface::*command)())
{
    // Calls the command through the member-function pointer; with no player window nothing runs.
    if (playWindowController_)
        (playWindowController_.get()->*command)();
}

void HVAppDelegate::forwardSearch(void (HVMetaEditorWindowInterface::*editorCommand)(),
                                  void (HVPlayerWindowInterface::*playerCommand)())
{
    // When the tag editor has focus the command goes only there; if that controller does not exist
    // nothing runs and the player is not used instead.
    if (HVGlobalData::theGlobalData().isMetaWindowFocused()) {
        if (metaEditorWindowController_)
            (metaEditorWindowController_.get()->*editorCommand)();
        return;
    }
    forwardToPlayer(playerCommand);
}

void HVAppDelegate::openHelpWindow()
{
    platform::ui::openWebUrl(kHelpPage);
}

void HVAppDelegate::openManualWindow()
{
    platform::ui::openWebUrl(kManualPage);
}

// --- output folder ---

std::optional<std::string> HVAppDelegate::doSelectDirectory(const std::string& startFolder)
{
    // An empty result means no folder was chosen; the splitter handlers below then stop.
    return chooseOutputFolder(startFolder, HVGlobalData::theGlobalData(), defaults_);
}

// --- notification handlers ---

void HVAppDelegate::closePlayerWindowNotification()
{
    // Clears the opened flag and resets the title even without a controller; the player's stored
    // playing index is copied into the global data before its geometry is saved.
    HVGlobalData::theGlobalData().setIsPlayerOpened(false);
    setTitle(menu_.menuPlayerWindow, uiText("Show Vorn Player"));
    if (playWindowController_) {
        HVGlobalData::theGlobalData().setIndexPlaying(playWindowController_->storedPlayingIndex());
        storePlayerGeometry();
    }
}

void HVAppDelegate::closeAlbumArtWindowNotification()
{
    HVGlobalData::theGlobalData().setIsAlbumArtOpened(false);
    setTitle(menu_.menuAlbumArtWindow, uiText("Show Album Art"));
    if (albumArtWindowController_)
        storeOriginGeometry(albumArtWindowController_.get(), "artWindowPosX", "artWindowPosY", "ArtWindow Pos");
}

void HVAppDelegate::closeConverterWindowNotification()
{
    // The converter saves no geometry on close.
    HVGlobalData::theGlobalData().setIsConverterOpened(false);
    setTitle(menu_.menuConverterWindow, uiText("Show Vorn Converter"));
}

void HVAppDelegate::closeEqualizerWindowNotification()
{
    HVGlobalData::theGlobalData().setIsEqualizerOpened(false);
    setTitle(menu_.menuEqualizerWindow, uiText("Show Equalizer"));
    if (eqWindowController_)
        storeOriginGeometry(eqWindowController_.get(), "eqWindowPosX", "eqWindowPosY", "EQWindow Pos");
}

void HVAppDelegate::closeMetaEditorWindowNotification()
{
    HVGlobalData::theGlobalData().setIsMetaEditorOpened(false);
    setTitle(menu_.menuMetaEditorWindow, uiText("Show Vorn Meta Editor"));
    if (metaEditorWindowController_)
        storeMetaEditorGeometry();
}

void HVAppDelegate::didReceiveUpdateAlbumArtNotification()
{
    // Skips while the menu offers to show album art, so an update does not reopen a closed art
    // window; otherwise it refreshes the art and shows the window if one exists.
    if (titleIs(menu_.menuAlbumArtWindow, uiText("Show Album Art")))
        return;
    if (albumArtWindowController_) {
        albumArtWindowController_->resetAlbumArt();
        albumArtWindowController_->showWindow();
    }
}

void HVAppDelegate::popupSplitterWindowNotification(const nlohmann::json& cueTracks)
{
    // Each early return drops the split: no player window, no current playlist, no selection
    // (index below zero), a row that is not an object, no splitter factory, no file path, or no
    // folder chosen.
    if (!playWindowController_)
        return;
    const HVRowsRef list = HVGlobalData::theGlobalData().curPlayList();
    const std::int64_t index = playWindowController_->seletedIndex();
    if (!list || index < 0)
        return;
    const auto entry = list->at(static_cast<std::size_t>(index));
    if (!entry || !entry->isObject())
        return;
    if (!ensureSplitter())
        return;
    const std::string filepath = entry->textOr(PlaylistEntry::filepath, "");
    if (filepath.empty())
        return;
    // The folder dialog starts at the folder of the selected file.
    const auto folder = doSelectDirectory(folderOf(filepath));
    if (!folder)
        return;
    splitterWindowController_->setOutFolder(*folder);
    splitterWindowController_->setCueTitle(entry->textOr(PlaylistEntry::title, ""));
    splitterWindowController_->setCueArtist(entry->textOr(PlaylistEntry::artist, ""));
    splitterWindowController_->setCueFilePath(filepath);
    // A payload that is not an array is replaced by an empty array.
    splitterWindowController_->setCueArray(cueTracks.is_array() ? cueTracks : nlohmann::json::array());
    // All fields are set before the window shows; controls are then initialised and the default
    // split starts.
    splitterWindowController_->showWindow();
    splitterWindowController_->initControls();
    splitterWindowController_->spliteFilesDefault();
}

void HVAppDelegate::popupSplitterISOWindowNotification(const nlohmann::json& imagePath, bool dsf)
{
    if (!playWindowController_ || !ensureSplitter())
        return;
    // The payload must be a non-empty string path; the dsf flag is set by which notification
    // arrived.
    if (!imagePath.is_string() || imagePath.get<std::string>().empty())
        return;
    const std::string path = imagePath.get<std::string>();
    const auto folder = doSelectDirectory(folderOf(path));
    if (!folder)
        return;
    splitterWindowController_->setOutFolder(*folder);
    splitterWindowController_->setCueFilePath(path);
    splitterWindowController_->showWindow();
    splitterWindowController_->initControlsISO(dsf);
    // The same order as the cue split: fields, show, ISO controls for the flag, then the split.
    splitterWindowController_->spliteDSDFiles();
}

// --- observers ---

void HVAppDelegate::observe(const char* name, std::function<void(const platform::Notification&)> handler)
{
    // The returned id is kept in observers_.
    observers_.push_back(center_.addObserver(name, std::move(handler)));
}

void HVAppDelegate::registerObservers()
{
    // Handlers run on the posting thread; window work always happens on the main thread.
    // A delivery on another thread may still be running when the delegate goes: the handlers
    // hold only a weak reference to it until they are on the main thread.
    const std::weak_ptr<int> alive = alive_;
    // Runs the work at once when already on the main thread, otherwise queues it behind the weak
    // reference so it is skipped if the delegate has gone.
    auto onMain = [alive](std::function<void()> work) {
        return [alive, work = std::move(work)](const platform::Notification&) {
            if (platform::mainQueue().isMainThread())
                work();
            else
                postToMain(alive, work);
        };
    };
    // Always queues, even on the main thread, so the refresh runs later instead of inside the
    // posting call.
    auto queued = [alive](std::function<void()> work) {
        return [alive, work = std::move(work)](const platform::Notification&) { postToMain(alive, work); };
    };
    observe(note::setup, onMain([this] { showPerferencesWindow(); }));
    observe(note::equalizer, onMain([this] { openEqualizerWindow(); }));
    observe(note::showalbumart, onMain([this] { openAlbumArt(); }));
    observe(note::updatealbumart, onMain([this] { didReceiveUpdateAlbumArtNotification(); }));
    observe(note::menuupdate, queued([this] { menuUpdate(); }));
    observe(note::menuupdate2, queued([this] { menu2Update(); }));
    observe(note::closeplayer, onMain([this] { closePlayerWindowNotification(); }));
    observe(note::closealbumart, onMain([this] { closeAlbumArtWindowNotification(); }));
    observe(note::closeconverter, onMain([this] { closeConverterWindowNotification(); }));
    observe(note::closeequalizer, onMain([this] { closeEqualizerWindowNotification(); }));
    observe(note::popupconverter, onMain([this] { openConverter(); }));
    // Like onMain but passes the notification's object; the queued form copies it, so the work
    // does not refer to the notification once delivery returns.
    auto withObject = [alive](std::function<void(const nlohmann::json&)> work) {
        return [alive, work = std::move(work)](const platform::Notification& n) {
            if (platform::mainQueue().isMainThread())
                work(n.object);
            else
                postToMain(alive, [work, object = n.object] { work(object); });
        };
    };
    observe(note::popupsplitter, withObject([this](const nlohmann::json& o) { popupSplitterWindowNotification(o); }));
    // The dff and dsf notifications share one handler and differ only in the flag passed to it.
    observe(note::popupsplitterdff,
            withObject([this](const nlohmann::json& o) { popupSplitterISOWindowNotification(o, false); }));
    observe(note::popupsplitterdsf,
            withObject([this](const nlohmann::json& o) { popupSplitterISOWindowNotification(o, true); }));
    observe(note::closemetaeditor, onMain([this] { closeMetaEditorWindowNotification(); }));
    observe(note::popupmetaeditor, onMain([this] { openMetaEditor(); }));
    // The play image update is always queued, like the menu refreshes.
    observe(note::updatetopbar, queued([this] { updateTopmenu(); }));
}
