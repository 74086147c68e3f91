#pragma once

#include "app/HVWindowInterfaces.h"
#include "platform/foundation/NotificationCenter.h"

#include <QObject>

#include <memory>
#include <vector>

class HVGlobalData;
class QLabel;
class QPushButton;
class QTextEdit;

// The album-art window: the playing track's artwork large, its title and lyrics, and a strip
// of transport buttons over the picture. It keeps no playback state: the buttons post the
// player window's notifications and the play button follows the player's.
class HVAlbumArtWindowController : public QObject, public HVAlbumArtWindowInterface {
    Q_OBJECT
public:
    explicit HVAlbumArtWindowController(HVGlobalData& global,
                                        platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter());
    ~HVAlbumArtWindowController() override;

    QWidget* window() const override;
    void showWindow() override;
    void close() override;
    void resetAlbumArt() override;

    void initControls();
    void windowDidBecomeMain();
    void didReceiveTopOfWindowNotification();
    void setPlayButton();
    void setPauseButton();

    // Strip actions.
    void playAudio();
    void prevAudio();
    void nextAudio();
    void metaWindow();
    void closeWindow();
    void hideControl();
    void showControl();

    QLabel* imageAlbumArt() const { return imageAlbumArt_; }
    QWidget* viewControl() const { return viewControl_; }
    QTextEdit* textLyrics() const { return textLyrics_; }
    QPushButton* buttonPlay() const { return buttonPlay_; }
    QLabel* textTitle() const { return textTitle_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void showArtwork();
    void placeStrip();
    // The strip's close button and the title bar's both end here.
    void tellClosed();

    std::unique_ptr<QWidget> window_;
    HVGlobalData& global_;
    platform::NotificationCenter& center_;
    std::vector<platform::NotificationCenter::ObserverId> observers_;

    QLabel* imageAlbumArt_ = nullptr;
    QWidget* viewControl_ = nullptr;
    QTextEdit* textLyrics_ = nullptr;
    QPushButton* buttonPlay_ = nullptr;
    QLabel* textTitle_ = nullptr;
};
