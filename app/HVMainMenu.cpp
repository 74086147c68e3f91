#include "app/HVMainMenu.h"

#include "platform/ui/Localized.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

using platform::ui::localized;

namespace {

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
    openPreferences = add(file, "Preferences...");
    openPreferences->setMenuRole(QAction::PreferencesRole);
    openPreferences->setShortcut(QKeySequence::Preferences);
    file->addSeparator();
    quit = add(file, "Quit Vorn Player");
    quit->setMenuRole(QAction::QuitRole);
    quit->setShortcut(QKeySequence::Quit);

    QMenu* controls = bar_->addMenu(localized("Controls"));
    playPause = add(controls, "Play/Pause");
    next = add(controls, "Next");
    previous = add(controls, "Previous");
    controls->addSeparator();
    menuShuffle = add(controls, "Shuffle", true);
    controls->addSeparator();
    menuRepeatAll = add(controls, "Repeat All", true);
    menuRepeatOne = add(controls, "Repeat One", true);
    menuRepeatNone = add(controls, "No Repeat", true);
    menuRepeatAllNone = add(controls, "Play List Once", true);
    controls->addSeparator();
    menuMute = add(controls, "Mute", true);

    QMenu* playlist = bar_->addMenu(localized("Playlist"));
    menuSearch = add(playlist, "Search");
    menuSearch->setShortcut(QKeySequence::Find);
    playlist->addSeparator();
    sortList = add(playlist, "Sort by Album/Title");
    sortListTrack = add(playlist, "Sort by Album/Track");
    refreshList = add(playlist, "Refresh Playlist");
    playlist->addSeparator();
    convert = add(playlist, "Convert Selected Files");
    metaEditor = add(playlist, "Edit Tags of Selected Files");
    showInFinder = add(playlist, "Show in File Manager");
    playlist->addSeparator();
    searchArtistYoutube = add(playlist, "Search Artist on Video Site");
    searchArtistGoogle = add(playlist, "Search Artist on the Web");
    searchArtistAmazon = add(playlist, "Search Artist in Store");
    searchTitleYoutube = add(playlist, "Search Title on Video Site");
    searchTitleGoogle = add(playlist, "Search Title on the Web");
    searchTitleAmazon = add(playlist, "Search Title in Store");

    QMenu* window = bar_->addMenu(localized("Window"));
    menuPlayerWindow = add(window, "Show Vorn Player");
    menuAlbumArtWindow = add(window, "Show Album Art");
    menuEqualizerWindow = add(window, "Show Equalizer");
    menuConverterWindow = add(window, "Show Vorn Converter");
    menuMetaEditorWindow = add(window, "Show Vorn Meta Editor");

    QMenu* helpMenu = bar_->addMenu(localized("Help"));
    help = add(helpMenu, "Vorn Player Help");
    manual = add(helpMenu, "Vorn Player Manual");
}

HVMainMenu::~HVMainMenu()
{
    if (bar_ && !bar_->parent())
        delete bar_;
}
