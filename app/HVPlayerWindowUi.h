#pragma once

#include <QWidget>

#include <memory>

class QFrame;
class QLabel;
class QMainWindow;
class QProgressBar;
class QPushButton;
class HVPlaylistTableView;
class HVPlaylistView;
class HVPlayerView;
class HVSliderKnob;
class HVTextButton;
class HVTimeSlider;
class QComboBox;
class HVSearchField;

// The player window's controls. The window is 425 wide: the play bar on top (artwork, labels,
// position, transport, volume, level meter) and the playlist panel below it, both in the
// central widget, which lies below the window's menu bar.
struct HVPlayerWindowUi {
    static constexpr int kWidth = 425;
    static constexpr int kPlayBarHeight = 245;
    std::unique_ptr<QMainWindow> window;
    QWidget* playBar = nullptr;
    QWidget* playlistPanel = nullptr;
    HVPlayerView* mArtWork = nullptr;  // the picture; a music file dropped on it plays
    QLabel *mFileNameLabel = nullptr, *mTitleLabel = nullptr, *mArtistLabel = nullptr, *mSeekLabel = nullptr;
    QLabel *labelType = nullptr, *labelBit = nullptr, *labelSampleRate = nullptr, *labelVolume = nullptr;
    QLabel *labelEQMode = nullptr, *labelOSFTitle = nullptr;
    HVTimeSlider* mSeekSlider = nullptr;
    HVSliderKnob* volumeSlider = nullptr;
    QPushButton *mPlayButton = nullptr, *mStopButton = nullptr, *mPauseButton = nullptr, *mOpenButton = nullptr;
    QPushButton *mPrevButton = nullptr, *mNextButton = nullptr;
    QPushButton *soundMute = nullptr, *buttonVolDown = nullptr, *buttonVolUp = nullptr, *albumArtButton = nullptr;
    QPushButton *buttonATime = nullptr, *buttonBTime = nullptr;
    QFrame *boxATime = nullptr, *boxBTime = nullptr;
    QPushButton *buttonEQ = nullptr, *buttonSettings = nullptr, *levelButton = nullptr;
    QFrame* levelMeterBox = nullptr;
    QProgressBar *levelMeterR = nullptr, *levelMeterL = nullptr, *levelMeterPeakR = nullptr, *levelMeterPeakL = nullptr;
    QComboBox* presetButton = nullptr;
    QPushButton *buttonShuffleMode = nullptr, *buttonRepeatMode = nullptr, *buttonImport = nullptr, *buttonExport = nullptr;
    QPushButton *buttonRemove = nullptr, *buttonRemoveAll = nullptr, *buttonPlaylistShow = nullptr;
    HVTextButton *buttoniTuneTable = nullptr, *buttonPlaylistTable = nullptr;
    HVSearchField* searchPlaylist = nullptr;
    QComboBox* genrePlaylist = nullptr;
    HVPlaylistView* playlistFrame = nullptr;  // around the table: files and folders dropped on it are added
    HVPlaylistTableView* mPlaylist = nullptr;
    // The covering progress view and its bar while a mount or import runs; null otherwise.
    QWidget* progressView = nullptr;
    QProgressBar* progressBar = nullptr;
};

// Builds the controls (no connections).
std::unique_ptr<HVPlayerWindowUi> buildPlayerWindowUi();
// Height of the window's menu bar (0 without one): the window is that much taller than its content.
int menuBarHeight(const HVPlayerWindowUi& ui);
// Sizes a list tab to its text.
void fitTab(HVTextButton* tab, int x);
