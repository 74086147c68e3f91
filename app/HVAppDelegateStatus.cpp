/*
 * Builds the status-bar menu and its images, turns status-item clicks and media keys into posted
 * notifications, mirrors the global shuffle, repeat, mute and playlist state into the main menu,
 * and connects the main-menu actions to the delegate. Transport and mute commands leave as
 * notifications on the notification center; mode and file commands go to the player window through
 * member-function pointers. Both status helpers dereference statusItemPlayer_ without a check, so
 * the status items must exist before they run. connectMainMenu reads factories_ to enable entries,
 * so the factories must be stored first.
 */
#include "app/HVAppDelegate.h"

#include "core/HVGlobalData.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/Localized.h"
#include "platform/ui/NamedImage.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

using platform::ui::localized;
using platform::ui::uiText;
namespace note = platform::notification;

// Rebuilds the whole status menu on each call and hands it to the player status item, so calling
// it again after an appearance change replaces the old menu and picks the images for the new mode.
void HVAppDelegate::setStatusMenuItem(bool dark)
{
    const HVGlobalData& g = HVGlobalData::theGlobalData();
    auto menu = std::make_unique<QMenu>(QStringLiteral("StatusItem"));
    // Adds one action that calls the given member through a pointer. A null light name leaves the
    // action without an image; otherwise the dark flag picks the name, e.g. dark=true with
    // "EditorImage" and "EditoriImage" sets "EditoriImage". An entry whose factory is empty is
    // still added, only disabled.
    auto entry = [&](const char* title, void (HVAppDelegate::*action)(), const char* light,
                     const char* darkImage, bool available) {
        QAction* item = menu->addAction(localized(title));
        // With this as the connection context, the connection ends when the delegate is destroyed.
        connect(item, &QAction::triggered, this, [this, action] { (this->*action)(); });
        if (light)
            platform::ui::setImage(item, dark ? darkImage : light);
        item->setEnabled(available);
        return item;
    };
    entry(uiText("Vorn Player"), &HVAppDelegate::doShowPlayerWindowTop, nullptr, nullptr, true);
    menu->addSeparator();
    // The converter line is added only when osVersion() is above 9; otherwise the menu has no
    // converter line at all, not a disabled one.
    if (g.osVersion() > 9)
        entry(uiText("Format Converter"), &HVAppDelegate::openConverterStatusBar, "ConverterImage", "ConverteriImage",
              bool(factories_.converterWindow));
    entry(uiText("Meta Editor"), &HVAppDelegate::openMetaEditorStatusBar, "EditorImage", "EditoriImage",
          bool(factories_.metaEditorWindow));
    entry(uiText("Album Art"), &HVAppDelegate::openAlbumartStatusBar, "AlbumImage", "AlbumiImage",
          bool(factories_.albumArtWindow));
    menu->addSeparator();
    entry(uiText("Preferences"), &HVAppDelegate::openPerferencesWindow, nullptr, nullptr, bool(factories_.setupWindow));
    // The menu's unique_ptr moves into the status item, which owns it from here on.
    statusItemPlayer_->setMenu(std::move(menu));
}

// Every item gets a fixed image name except the play item, which shows the pause image while
// playing, so the button shows the action a click will take.
void HVAppDelegate::setStatusItemImages()
{
    statusItemPlayer_->setImageName("StatusPlayer");
    statusItemNext_->setImageName("StatusNext");
    statusItemPlay_->setImageName(HVGlobalData::theGlobalData().isPlaying() ? "StatusPause" : "StatusPlay");
    statusItemPrev_->setImageName("StatusPrev");
}

// The status-item play button and the media play/pause key (playPause) post the same play
// notification; whichever observer receives it decides whether to start or pause.
void HVAppDelegate::playTopmenu()
{
    platform::log("Play topmenu");
    center_.post(note::play);
}

void HVAppDelegate::nextTopmenu()
{
    platform::log("Next topmenu");
    center_.post(note::next);
}

void HVAppDelegate::prevTopmenu()
{
    platform::log("Prev topmenu");
    center_.post(note::prev);
}

void HVAppDelegate::playPause()
{
    platform::log("Play Pause mkey");
    center_.post(note::play);
}

// Same notifications as the status-bar next and previous buttons; only the log text tells the
// source apart.
void HVAppDelegate::next()
{
    platform::log("next mkey");
    center_.post(note::next);
}

void HVAppDelegate::previous()
{
    platform::log("previous mkey");
    center_.post(note::prev);
}

void HVAppDelegate::updateTopmenu()
{
    // The null check lets this run from the queued updatetopbar observer at a time when the play
    // status item has not been made.
    if (statusItemPlay_)
        statusItemPlay_->setImageName(HVGlobalData::theGlobalData().isPlaying() ? "StatusPause" : "StatusPlay");
    platform::log("Update topmenu");
}

// Exactly one repeat item ends up checked: mode 0 checks Repeat All, 1 Repeat One, 3 the all-none
// item, and any other value, such as 2 or -1, checks Repeat None.
void HVAppDelegate::menuUpdate()
{
    const HVGlobalData& g = HVGlobalData::theGlobalData();
    menu_.menuShuffle->setChecked(g.isShuffle() != 0);
    const int mode = g.repeatMode();
    menu_.menuRepeatAll->setChecked(mode == 0);
    menu_.menuRepeatOne->setChecked(mode == 1);
    menu_.menuRepeatAllNone->setChecked(mode == 3);
    menu_.menuRepeatNone->setChecked(mode != 0 && mode != 1 && mode != 3);
    menu_.menuMute->setChecked(g.isMute());
}

void HVAppDelegate::menu2Update()
{
    const HVRowsRef list = HVGlobalData::theGlobalData().curPlayList();
    // Search is enabled only when a current playlist exists and has rows; a null list reference
    // and an empty list both disable it.
    menu_.menuSearch->setEnabled(list && !list->empty());
}

void HVAppDelegate::connectMainMenu()
{
    // Each call makes a new Qt connection, so running connectMainMenu twice would run every
    // command twice per click.
    auto on = [this](QAction* action, auto slot) { connect(action, &QAction::triggered, this, slot); };
    on(menu_.openPreferences, [this] { showPerferencesWindow(); });
    on(menu_.quit, [this] { requestQuit(); });
    on(menu_.playPause, [this] { playPause(); });
    on(menu_.next, [this] { next(); });
    on(menu_.previous, [this] { previous(); });
    // The player window changes the modes; the check marks are read back at once.
    const std::pair<QAction*, void (HVPlayerWindowInterface::*)()> modes[] = {
        {menu_.menuShuffle, &HVPlayerWindowInterface::shufflePlayToggle},
        {menu_.menuRepeatAll, &HVPlayerWindowInterface::setRepeatModeAll},
        {menu_.menuRepeatOne, &HVPlayerWindowInterface::setRepeatModeOne},
        {menu_.menuRepeatNone, &HVPlayerWindowInterface::setRepeatModeNone},
        {menu_.menuRepeatAllNone, &HVPlayerWindowInterface::setRepeatModeAllNone},
    };
    // After the player changes a mode, menuUpdate reads the global state back, so the marks show
    // what the player stored rather than the clicked item; with no player window nothing changes
    // and the marks are only refreshed.
    for (const auto& [action, command] : modes)
        on(action, [this, command] {
            forwardToPlayer(command);
            menuUpdate();
        });
    const std::pair<QAction*, void (HVPlayerWindowInterface::*)()> playerCommands[] = {
        {menu_.openAudio, &HVPlayerWindowInterface::openAudio},
        {menu_.openPlaylist, &HVPlayerWindowInterface::openPlaylist},
        {menu_.addPlaylist, &HVPlayerWindowInterface::addPlaylist},
        {menu_.savePlaylist, &HVPlayerWindowInterface::savePlaylist},
        {menu_.savePlaylistAs, &HVPlayerWindowInterface::savePlaylistAs},
        {menu_.copyTrackInfo, &HVPlayerWindowInterface::copyToClipboardTrackInfo},
        {menu_.copyPlaylist, &HVPlayerWindowInterface::copyToClipboardPlaylist},
        {menu_.copyAlbumArt, &HVPlayerWindowInterface::copyToClipboardAlbumArt},
        {menu_.selectAll, &HVPlayerWindowInterface::selectPlaylistAll},
        {menu_.revertPlaylist, &HVPlayerWindowInterface::revertPlaylistAll},
        {menu_.menuSearch, &HVPlayerWindowInterface::searchPlaylistFocus},
    };
    // These commands go only to the player window and do nothing while it does not exist.
    for (const auto& [action, command] : playerCommands)
        on(action, [this, command] { forwardToPlayer(command); });
    // The player window toggles mute and reports it back for the check mark.
    on(menu_.menuMute, [this] {
        center_.post(note::mute);
        menuUpdate();
    });
    on(menu_.sortList, [this] { forwardToPlayer(&HVPlayerWindowInterface::sortPlaylistByAlbum); });
    on(menu_.sortListTrack, [this] { forwardToPlayer(&HVPlayerWindowInterface::sortPlaylistByTrack); });
    on(menu_.refreshList, [this] { forwardToPlayer(&HVPlayerWindowInterface::refreshPlayListAction); });
    on(menu_.metaEditor, [this] { forwardToPlayer(&HVPlayerWindowInterface::metaSelectedPlaylistAction); });
    on(menu_.convert, [this] { forwardToPlayer(&HVPlayerWindowInterface::convertSelectedPlaylist); });
    // Reveal and search commands go to the tag editor when it has focus and otherwise to the
    // player window; see forwardSearch.
    on(menu_.showInFinder, [this] {
        forwardSearch(&HVMetaEditorWindowInterface::showInFinderAction, &HVPlayerWindowInterface::showInFinderAction);
    });
    on(menu_.searchArtistYoutube, [this] {
        forwardSearch(&HVMetaEditorWindowInterface::searchArtistYoutubeActionMain,
                      &HVPlayerWindowInterface::searchArtistYoutubeActionMain);
    });
    on(menu_.searchArtistGoogle, [this] {
        forwardSearch(&HVMetaEditorWindowInterface::searchArtistGoogleActionMain,
                      &HVPlayerWindowInterface::searchArtistGoogleActionMain);
    });
    on(menu_.searchArtistAmazon, [this] {
        forwardSearch(&HVMetaEditorWindowInterface::searchArtistAmazonActionMain,
                      &HVPlayerWindowInterface::searchArtistAmazonActionMain);
    });
    on(menu_.searchTitleYoutube, [this] {
        forwardSearch(&HVMetaEditorWindowInterface::searchTitleYoutubeActionMain,
                      &HVPlayerWindowInterface::searchTitleYoutubeActionMain);
    });
    on(menu_.searchTitleGoogle, [this] {
        forwardSearch(&HVMetaEditorWindowInterface::searchTitleGoogleActionMain,
                      &HVPlayerWindowInterface::searchTitleGoogleActionMain);
    });
    on(menu_.searchTitleAmazon, [this] {
        forwardSearch(&HVMetaEditorWindowInterface::searchTitleAmazonActionMain,
                      &HVPlayerWindowInterface::searchTitleAmazonActionMain);
    });
    // Each show/hide entry decides from its own title whether to show or hide the window.
    on(menu_.menuPlayerWindow, [this] { showhidePlayerWindow(); });
    on(menu_.menuAlbumArtWindow, [this] { showhideAlbumArtWindow(); });
    on(menu_.menuConverterWindow, [this] { showhideConverterWindow(); });
    on(menu_.menuMetaEditorWindow, [this] { showhideMetaEditorWindow(); });
    on(menu_.menuEqualizerWindow, [this] { showhideEqualizerWindow(); });
    on(menu_.help, [this] { openHelpWindow(); });
    on(menu_.manual, [this] { openManualWindow(); });

    // Windows of later parts of the build are not there yet: their entries stay disabled.
    menu_.menuAlbumArtWindow->setEnabled(bool(factories_.albumArtWindow));
    menu_.menuConverterWindow->setEnabled(bool(factories_.converterWindow));
    menu_.menuMetaEditorWindow->setEnabled(bool(factories_.metaEditorWindow));
    menu_.menuEqualizerWindow->setEnabled(bool(factories_.eqWindow));
    // The preferences entry follows the same rule, keyed on the setup window factory.
    menu_.openPreferences->setEnabled(bool(factories_.setupWindow));
}
