#pragma once

#include <QMenuBar>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;

// The application's main menu. The delegate connects the actions it owns; the player window
// attaches the bar. Titles are set in code through the localized strings.
class HVMainMenu : public QObject {
    Q_OBJECT
public:
    explicit HVMainMenu(QObject* parent = nullptr);
    ~HVMainMenu() override;

    // A window that shows the bar (QMainWindow::setMenuBar) takes it over.
    QMenuBar* menuBar() const { return bar_; }

    // File
    QAction* openAudio = nullptr;
    QAction* openPlaylist = nullptr;
    QAction* addPlaylist = nullptr;
    QAction* savePlaylist = nullptr;
    QAction* savePlaylistAs = nullptr;
    QAction* openPreferences = nullptr;
    QAction* quit = nullptr;
    // Edit
    QAction* copyTrackInfo = nullptr;
    QAction* copyPlaylist = nullptr;
    QAction* copyAlbumArt = nullptr;
    QAction* selectAll = nullptr;
    QAction* revertPlaylist = nullptr;
    // Controls
    QAction* playPause = nullptr;
    QAction* next = nullptr;
    QAction* previous = nullptr;
    QAction* menuShuffle = nullptr;
    QAction* menuRepeatAll = nullptr;
    QAction* menuRepeatOne = nullptr;
    QAction* menuRepeatNone = nullptr;
    QAction* menuRepeatAllNone = nullptr;
    QAction* menuMute = nullptr;
    // Playlist
    QAction* menuSearch = nullptr;
    QAction* sortList = nullptr;
    QAction* sortListTrack = nullptr;
    QAction* refreshList = nullptr;
    QAction* metaEditor = nullptr;
    QAction* convert = nullptr;
    QAction* showInFinder = nullptr;
    QAction* searchArtistYoutube = nullptr;
    QAction* searchArtistGoogle = nullptr;
    QAction* searchArtistAmazon = nullptr;
    QAction* searchTitleYoutube = nullptr;
    QAction* searchTitleGoogle = nullptr;
    QAction* searchTitleAmazon = nullptr;
    // Window
    QAction* menuPlayerWindow = nullptr;
    QAction* menuAlbumArtWindow = nullptr;
    QAction* menuConverterWindow = nullptr;
    QAction* menuMetaEditorWindow = nullptr;
    QAction* menuEqualizerWindow = nullptr;
    // Help
    QAction* help = nullptr;
    QAction* manual = nullptr;

private:
    QPointer<QMenuBar> bar_;
};
