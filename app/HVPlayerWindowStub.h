/*
 * Declares a QObject that implements HVPlayerWindowInterface with a real top-level window and a
 * filter for its close event, while every query answers with a fixed value and most actions are
 * empty bodies. Only the constructor, the window accessors, the two logging requests and the event
 * filter are defined out of line.
 */
#pragma once

#include "app/HVWindowInterfaces.h"

#include <QObject>

#include <memory>

class QMenuBar;

// Stands in for the player window until it is built: a window that shows, keeps its frame,
// carries the main menu and reports its closing. Playback requests are logged only.
class HVPlayerWindowStub : public QObject, public HVPlayerWindowInterface {
    Q_OBJECT
public:
    explicit HVPlayerWindowStub(QMenuBar* mainMenu);
    ~HVPlayerWindowStub() override;

    QWidget* window() const override;
    void showWindow() override;
    void close() override;

    void openAudioFormApp(const std::string& path) override;
    void addPlayistFromArray(const QStringList& paths) override;
    void forcedStopMusicFile() override {}
    void changeDarkModeOnOff() override;
    // Both rows report -1 (no row), isStop reports stopped and assertionID reports 0, whatever has
    // been requested before.
    std::int64_t playingIndex() const override { return -1; }
    std::int64_t seletedIndex() const override { return -1; }
    bool isStop() const override { return true; }
    std::uint32_t assertionID() const override { return 0; }
    void setIsExitThread(bool) override {}
    void sortPlaylistByAlbum() override {}
    void sortPlaylistByTrack() override {}
    void refreshPlayListAction() override {}
    void metaSelectedPlaylistAction() override {}
    void convertSelectedPlaylist() override {}
    void showInFinderAction() override {}
    void searchArtistYoutubeActionMain() override {}
    void searchArtistGoogleActionMain() override {}
    void searchArtistAmazonActionMain() override {}
    void searchTitleYoutubeActionMain() override {}
    void searchTitleGoogleActionMain() override {}
    void searchTitleAmazonActionMain() override {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Created in the constructor; the window accessors and eventFilter use it and rely on it being
    // set.
    std::unique_ptr<QWidget> window_;
};
