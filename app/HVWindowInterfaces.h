#pragma once

#include <nlohmann/json.hpp>

#include <QStringList>

#include <cstdint>
#include <string>

class QWidget;

// What the application delegate needs of each window controller. The real controllers
// implement these (or are adapted to them); tests use fakes.

class HVWindowControllerInterface {
public:
    virtual ~HVWindowControllerInterface() = default;
    // The controller's window; made when the controller is made, kept until it is destroyed.
    virtual QWidget* window() const = 0;
    virtual void showWindow() = 0;
    virtual void close() = 0;
};

// The player window (HVPlayerWindowController).
class HVPlayerWindowInterface : public HVWindowControllerInterface {
public:
    // Plays the path: a file handed over by another program, played once the open in progress
    // (if any) has ended.
    virtual void openAudioFormApp(const std::string& path) = 0;
    // Adds files and folders to the playlist without playing them.
    virtual void addPlayistFromArray(const QStringList& paths) = 0;
    virtual void forcedStopMusicFile() = 0;
    virtual void changeDarkModeOnOff() = 0;
    // The playing row's index in the own list (what the quit stores), -1 when it holds none.
    virtual std::int64_t storedPlayingIndex() const = 0;
    virtual std::int64_t seletedIndex() const = 0;
    virtual bool isStop() const = 0;
    // The power assertion held by the monitor thread, 0 when none.
    virtual std::uint32_t assertionID() const = 0;
    // Ends the monitor, time and wait-count threads, waking them from their pauses.
    virtual void setIsExitThread(bool exit) = 0;

    virtual void sortPlaylistByAlbum() = 0;
    virtual void sortPlaylistByTrack() = 0;
    virtual void refreshPlayListAction() = 0;
    virtual void metaSelectedPlaylistAction() = 0;
    virtual void convertSelectedPlaylist() = 0;
    virtual void showInFinderAction() = 0;
    virtual void searchArtistYoutubeActionMain() = 0;
    virtual void searchArtistGoogleActionMain() = 0;
    virtual void searchArtistAmazonActionMain() = 0;
    virtual void searchTitleYoutubeActionMain() = 0;
    virtual void searchTitleGoogleActionMain() = 0;
    virtual void searchTitleAmazonActionMain() = 0;
    // The File and Edit menus' commands.
    virtual void openAudio() = 0;
    virtual void openPlaylist() = 0;
    virtual void addPlaylist() = 0;
    virtual void savePlaylist() = 0;
    virtual void savePlaylistAs() = 0;
    virtual void copyToClipboardTrackInfo() = 0;
    virtual void copyToClipboardPlaylist() = 0;
    virtual void copyToClipboardAlbumArt() = 0;
    virtual void selectPlaylistAll() = 0;
    virtual void revertPlaylistAll() = 0;
    // The Search command: the search field takes the keyboard.
    virtual void searchPlaylistFocus() = 0;
    // Shuffle and the four repeat modes of the Controls menu.
    virtual void shufflePlayToggle() = 0;
    virtual void setRepeatModeAll() = 0;
    virtual void setRepeatModeOne() = 0;
    virtual void setRepeatModeNone() = 0;
    virtual void setRepeatModeAllNone() = 0;
};

// The album-art window (HVAlbumArtWindowController).
class HVAlbumArtWindowInterface : public HVWindowControllerInterface {
public:
    virtual void resetAlbumArt() = 0;
};

// The equaliser window (HVEQWindowController).
class HVEQWindowInterface : public HVWindowControllerInterface {
public:
    virtual void doDropBufferAndResume() = 0;
};

// The preferences window (HVSetupWindowController) needs nothing beyond showing.
class HVSetupWindowInterface : public HVWindowControllerInterface {};

// The converter window (HVConverterWindowController).
class HVConverterWindowInterface : public HVWindowControllerInterface {
public:
    virtual void refreshConvertlistTable() = 0;
    virtual void changeDarkModeOnOff() = 0;
};

// The splitter window (HVSplitterWindowController).
class HVSplitterWindowInterface : public HVWindowControllerInterface {
public:
    virtual void setOutFolder(const std::string& folder) = 0;
    virtual void setCueTitle(const std::string& title) = 0;
    virtual void setCueArtist(const std::string& artist) = 0;
    virtual void setCueFilePath(const std::string& path) = 0;
    virtual void setCueArray(const nlohmann::json& cueTracks) = 0;
    virtual void initControls() = 0;
    // true for DSF output, false for DSDIFF output.
    virtual void initControlsISO(bool dsf) = 0;
    virtual void spliteFilesDefault() = 0;
    virtual void spliteDSDFiles() = 0;
};

// The tag editor (HVMetaEditorWindowController).
class HVMetaEditorWindowInterface : public HVWindowControllerInterface {
public:
    virtual void setMetaInfoHistory() = 0;
    virtual void displayMetaInfo() = 0;
    virtual void showInFinderAction() = 0;
    virtual void searchArtistYoutubeActionMain() = 0;
    virtual void searchArtistGoogleActionMain() = 0;
    virtual void searchArtistAmazonActionMain() = 0;
    virtual void searchTitleYoutubeActionMain() = 0;
    virtual void searchTitleGoogleActionMain() = 0;
    virtual void searchTitleAmazonActionMain() = 0;
};
