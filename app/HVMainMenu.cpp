/*
 * Builds the menu bar of the application window: File, Edit, Controls, Playlist, Window and Help,
 * with every item a public QAction for the application delegate to connect. Titles go through
 * localized, and add sets up each action in one place. The bar is made without a parent so that
 * the window showing it can take it over; the destructor deletes it only if no window did.
 */
#include "app/HVMainMenu.h"

#include "platform/ui/Localized.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

using platform::ui::localized;
using platform::ui::uiText;

namespace {

// Returns the action so the caller can add a shortcut or a menu role; checkable actions keep an on
// or off state.
QAction* add(QMenu* menu, const char* title, bool checkable = false)
{
    QAction* action = menu->addAction(localized(title));
    action->setCheckable(checkable);
    return action;
}

} // namespace

HVMainMenu::HVMainMenu(QObject* parent) : QObject(parent), bar_(new QMenuBar)
{
    QMenu* file = bar_->addMenu(localized("File"));
    openAudio = add(file, uiText("Open..."));
    openAudio->setShortcut(QKeySequence::Open);
    openPlaylist = add(file, uiText("Open Playlist..."));
    addPlaylist = add(file, uiText("Add Playlist..."));
    file->addSeparator();
    savePlaylist = add(file, uiText("Save Playlist"));
    savePlaylist->setShortcut(QKeySequence::Save);
    savePlaylistAs = add(file, uiText("Save Playlist As..."));
    savePlaylistAs->setShortcut(QKeySequence::SaveAs);
    file->addSeparator();
    openPreferences = add(file, uiText("Preferences..."));
    // With these roles, Qt can move Preferences and Quit into the platform's application menu,
    // such as on macOS.
    openPreferences->setMenuRole(QAction::PreferencesRole);
    openPreferences->setShortcut(QKeySequence::Preferences);
    file->addSeparator();
    quit = add(file, uiText("Quit Vorn Player"));
    quit->setMenuRole(QAction::QuitRole);
    quit->setShortcut(QKeySequence::Quit);

    QMenu* edit = bar_->addMenu(localized("Edit"));
    copyTrackInfo = add(edit, uiText("Copy Track Info"));
    copyPlaylist = add(edit, uiText("Copy Playlist"));
    copyAlbumArt = add(edit, uiText("Copy Album Art"));
    edit->addSeparator();
    selectAll = add(edit, uiText("Select All"));
    selectAll->setShortcut(QKeySequence::SelectAll);
    revertPlaylist = add(edit, uiText("Revert Playlist"));

    QMenu* controls = bar_->addMenu(localized("Controls"));
    playPause = add(controls, uiText("Play/Pause"));
    next = add(controls, uiText("Next"));
    previous = add(controls, uiText("Previous"));
    controls->addSeparator();
    // Shuffle, the repeat modes and Mute are checkable, so their checked state can show the
    // player's present mode.
    menuShuffle = add(controls, uiText("Shuffle"), true);
    controls->addSeparator();
    menuRepeatAll = add(controls, uiText("Repeat All"), true);
    menuRepeatOne = add(controls, uiText("Repeat One"), true);
    menuRepeatNone = add(controls, uiText("No Repeat"), true);
    menuRepeatAllNone = add(controls, uiText("Play List Once"), true);
    controls->addSeparator();
    menuMute = add(controls, uiText("Mute"), true);

    QMenu* playlist = bar_->addMenu(localized("Playlist"));
    menuSearch = add(playlist, uiText("Search"));
    menuSearch->setShortcut(QKeySequence::Find);
    playlist->addSeparator();
    sortList = add(playlist, uiText("Sort by Album/Title"));
    sortListTrack = add(playlist, uiText("Sort by Album/Track"));
    refreshList = add(playlist, uiText("Refresh Playlist"));
    playlist->addSeparator();
    convert = add(playlist, uiText("Convert Selected Files"));
    metaEditor = add(playlist, uiText("Edit Tags of Selected Files"));
    showInFinder = add(playlist, uiText("Show in File Manager"));
    playlist->addSeparator();
    searchArtistYoutube = add(playlist, uiText("Search Artist on Video Site"));
    searchArtistGoogle = add(playlist, uiText("Search Artist on the Web"));
    searchArtistAmazon = add(playlist, uiText("Search Artist in Store"));
    searchTitleYoutube = add(playlist, uiText("Search Title on Video Site"));
    searchTitleGoogle = add(playlist, uiText("Search Title on the Web"));
    searchTitleAmazon = add(playlist, uiText("Search Title in Store"));

    QMenu* window = bar_->addMenu(localized("Window"));
    menuPlayerWindow = add(window, uiText("Show Vorn Player"));
    menuAlbumArtWindow = add(window, uiText("Show Album Art"));
    menuEqualizerWindow = add(window, uiText("Show Equalizer"));
    menuConverterWindow = add(window, uiText("Show Vorn Converter"));
    menuMetaEditorWindow = add(window, uiText("Show Vorn Meta Editor"));

    QMenu* helpMenu = bar_->addMenu(localized("Help"));
    help = add(helpMenu, uiText("Vorn Player Help"));
    manual = add(helpMenu, uiText("Vorn Player Manual"));
}

// A window that took the bar over has become its parent and deletes it; QPointer turns null if the
// bar is already gone, so it is deleted here only while it has no parent.
HVMainMenu::~HVMainMenu()
{
    if (bar_ && !bar_->parent())
        delete bar_;
}
