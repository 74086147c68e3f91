// The views that cover the player window while an SACD image mounts or the library is
// imported, their Cancel buttons and the switching off and on of the window's controls.
#include "app/HVPlayerWindowController.h"
#include "app/HVDropTargets.h"
#include "app/HVTextButton.h"

#include "app/HVPlayerWindowUi.h"
#include "app/HVSliderKnob.h"
#include "app/HVProgressView.h"
#include "app/HVSearchField.h"
#include "core/HVGlobalData.h"
#include "platform/foundation/FileManager.h"

#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

namespace fs = platform::fs;

// These are the 23 widgets switched off under a covering view and switched on again when it goes.
std::vector<QWidget*> HVPlayerWindowController::allControlls() const
{
    const auto& u = *ui_;
    return {u.mOpenButton,      u.mSeekSlider,       u.mPlayButton,    u.mStopButton,       u.mPauseButton,
            u.mPrevButton,      u.mNextButton,       u.mArtWork,       u.mPlaylist,         u.volumeSlider,
            u.soundMute,        u.buttonShuffleMode, u.buttonRepeatMode, u.buttonImport,    u.buttonExport,
            u.buttonRemove,     u.buttonRemoveAll,   u.buttonPlaylistShow, u.buttoniTuneTable, u.buttonPlaylistTable,
            u.searchPlaylist,   u.albumArtButton,    u.levelButton};
}

void HVPlayerWindowController::disableAllControlls()
{
    HVProgressView::setControlsEnabled(allControlls(), false);
}

void HVPlayerWindowController::enableAllControlls()
{
    HVProgressView::setControlsEnabled(allControlls(), true);
}

HVProgressView* HVPlayerWindowController::progressView() const
{
    return static_cast<HVProgressView*>(ui_->progressView);
}

void HVPlayerWindowController::showCoveringView(bool isoMount)
{
    // Any earlier view is deleted first, so only one view covers the window.
    delete ui_->progressView;  // at most one covering view
    disableAllControlls();
    const auto kind = isoMount ? HVProgressView::Kind::IsoMount : HVProgressView::Kind::LibraryImport;
    // Only the ISO view shows a name: the last path part of isoFilePath_.
    const QString name = QString::fromStdString(fs::lastPathComponent(isoFilePath_));
    std::weak_ptr<HVPlayerWindowController> self = weak_from_this();
    auto* view = new HVProgressView(ui_->window->centralWidget(), kind, isoMount ? name : QString(),
                                    HVGlobalData::theGlobalData().isDarkMode(), [self, isoMount] {
                                        if (auto c = self.lock())
                                            isoMount ? c->clickISOCancelButton() : c->clickCancelButton();
                                    });
    ui_->progressView = view;
    ui_->progressBar = view->progressBar();
    // Progress restarts at 0 of 1 for each new view.
    maxProgress_ = 1;
    curProgress_ = 0;
    updateProgressBar();
}

void HVPlayerWindowController::showISOProgressView()
{
    showCoveringView(true);
}

void HVPlayerWindowController::showProgressView()
{
    showCoveringView(false);
}

void HVPlayerWindowController::hideProgressView()
{
    enableAllControlls();
    if (ui_->progressView) {
        ui_->progressView->hide();
        // deleteLater frees the view once control returns to the event loop, so a call from within
        // the view's own handler does not free the view while that handler is still running.
        ui_->progressView->deleteLater();
    }
    ui_->progressView = nullptr;
    ui_->progressBar = nullptr;
    // Hiding the view also ends an import.
    isiTunesImporting_ = false;
}

void HVPlayerWindowController::clickISOCancelButton()
{
    isISOCancel_ = true;
    std::shared_ptr<HVIsoMounter> extractor;
    {
        // The extractor pointer is copied under playerMutex_ and cancelled after the lock is
        // released, so cancel runs without that mutex held.
        std::lock_guard lock(playerMutex_);
        extractor = isoExtractor_;
    }
    if (extractor)
        extractor->cancel();
    stopMusicFile();
}

void HVPlayerWindowController::clickCancelButton()
{
    // Cancel only clears isiTunesImporting_; the covering view stays until hideProgressView.
    isiTunesImporting_ = false;
}

// Queued, not waited for: the watcher never blocks on a busy or closing main thread, and the
// values are read when the update runs.
void HVPlayerWindowController::doUpdateProgressBar()
{
    postToMain([this] { updateProgressBar(); });
}

void HVPlayerWindowController::updateProgressBar()
{
    // Without a covering view there is nothing to update.
    if (auto* view = progressView())
        view->updateProgressBar(maxProgress_, curProgress_);
}
