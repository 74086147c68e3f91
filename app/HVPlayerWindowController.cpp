/*
 * Builds the player window, wires its widgets, and keeps it in step with notifications that arrive
 * from any thread. create puts the controller in a shared_ptr whose deleter destroys it on the
 * main thread, then calls windowDidLoad, which restores state, registers observers and starts the
 * background loops. Each observer holds the controller only weakly. postToMain hands work to the
 * main thread without waiting, while runOnMain waits for it but gives up once isExitThread_ is
 * set. The destructor removes the observers, raises the exit flag and joins every loop and
 * cross-fade tail before stopping the players. applyPlaylistPanel sets the window's size, and
 * resetPlaylistView lays out the panel's widgets from the resulting height.
 */
#include "app/HVPlayerWindowController.h"

#include "app/HVDropTargets.h"
#include "app/HVPlayerWindowUi.h"
#include "app/HVRepeatModes.h"
#include "app/HVSearchField.h"
#include "app/HVSliderKnob.h"
#include "app/HVTextButton.h"
#include "core/HVGlobalData.h"
#include "core/HVSystemSound.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/DesktopServices.h"
#include "platform/ui/Localized.h"
#include "platform/ui/Modal.h"
#include "platform/ui/NamedImage.h"
#include "platform/ui/PowerAssertion.h"
#include "platform/ui/WindowLevel.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

#include <condition_variable>

namespace note = platform::notification;
using platform::ui::localized;
using platform::ui::setImage;

namespace {

// Reports the window's closing and miniaturising, lays the playlist panel out on resizes and
// tells the controller when the window becomes the active one.
class WindowWatcher : public QObject {
public:
    // Parented to the controller, so Qt deletes the watcher together with it.
    WindowWatcher(QObject* parent, std::function<void()> resized, std::function<void()> activated)
        : QObject(parent), resized_(std::move(resized)), activated_(std::move(activated))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Closing and minimising both post closeplayer. The event is never consumed: it is passed
        // on to the base filter, so the window still closes or minimises.
        if (event->type() == QEvent::Close ||
            (event->type() == QEvent::WindowStateChange && static_cast<QWidget*>(watched)->isMinimized()))
            platform::NotificationCenter::defaultCenter().post(note::closeplayer);
        if (event->type() == QEvent::Resize)
            resized_();
        if (event->type() == QEvent::WindowActivate)
            activated_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> resized_;
    std::function<void()> activated_;
};

} // namespace

// windowDidLoad runs only after the shared_ptr owns the object. Before that, weak_from_this in
// observe would be empty and no handler would ever run.
std::shared_ptr<HVPlayerWindowController> HVPlayerWindowController::create(HVPlayerWindowDeps deps)
{
    // The last holder may be a notification from another thread: the window and its widgets are
    // always destroyed on the main thread.
    std::shared_ptr<HVPlayerWindowController> c(new HVPlayerWindowController(std::move(deps)),
                                                [](HVPlayerWindowController* p) {
                                                    // On another thread the raw pointer is queued for
                                                    // deletion on the main thread, so the caller returns
                                                    // before the destructor runs.
                                                    if (platform::mainQueue().isMainThread())
                                                        delete p;
                                                    else
                                                        platform::mainQueue().post([p] { delete p; });
                                                });
    c->windowDidLoad();
    return c;
}

// Each dependency left empty is filled with the platform default, so a caller can replace any one
// of them and keep the rest.
HVPlayerWindowController::HVPlayerWindowController(HVPlayerWindowDeps deps)
    : deps_(std::move(deps)), random_(deps_.randomSeed)
{
    if (!deps_.createAssertion)
        deps_.createAssertion = [](bool display, const QString& reason) {
            // true asks to keep the display awake, false only the system.
            return platform::ui::createPowerAssertion(display ? platform::ui::PowerAssertionKind::PreventDisplaySleep
                                                              : platform::ui::PowerAssertionKind::PreventSystemSleep,
                                                      reason);
        };
    if (!deps_.releaseAssertion)
        deps_.releaseAssertion = [](std::uint32_t id) { platform::ui::releasePowerAssertion(id); };
    if (!deps_.outputDevices)
        deps_.outputDevices = [] { return HVSystemSound::getOutputAudioDeviceList(); };
    if (!deps_.deviceBits)
        deps_.deviceBits = [] {
            auto& g = HVGlobalData::theGlobalData();
            // With the default device the system's bit depth is read; otherwise the depth of the
            // device chosen in the global data.
            return g.outIsDeviceDefault() ? HVSystemSound::systemBitPerChannel()
                                          : HVSystemSound::systemBitPerChannelWithDevice(g.outDeviceID());
        };
    buildWindow();
}

HVPlayerWindowController::~HVPlayerWindowController()
{
    for (auto id : observers_)
        platform::NotificationCenter::defaultCenter().removeObserver(id);
    // The table stops calling back into the controller before anything else is torn down.
    ui_->mPlaylist->setOwner(nullptr);
    // The flag and exitStop_ are set before the joins, so sleeping loops wake and end instead of
    // blocking the joins below.
    setIsExitThread(true);
    isiTunesImporting_ = false;  // a running library import stops at its next item
    // No events are served here: a loop waiting for the main thread gives up once the exit flag
    // is set (runOnMain), so every loop ends by itself.
    for (std::thread* t : {&timeThread_, &monitorThread_, &waitCountThread_, &levelMeterThread_, &mountThread_, &importThread_})
        if (t->joinable())
            t->join();
    // The tails are moved out under tailMutex_ and joined after the lock is released, so the lock
    // is not held while waiting on them.
    std::vector<std::thread> tails;
    {
        std::lock_guard lock(tailMutex_);
        tails.swap(crossFadeTails_);
    }
    for (auto& t : tails)
        t.join();
    // The players are stopped last, after every thread that could still use them has ended.
    for (const auto& p : {mAudioPlayer(), mPrevAudioPlayer()})
        if (p) {
            p->stopAudioQueue();
            p->removeAudioQueue();
        }
}

void HVPlayerWindowController::buildWindow()
{
    ui_ = buildPlayerWindowUi();
    QMainWindow* w = ui_->window.get();
    if (deps_.mainMenu)
        w->setMenuBar(deps_.mainMenu);
    // The controller is the watcher's QObject parent, so it owns the watcher. A resize lays out
    // the panel again; activation refreshes the labels and the presets.
    w->installEventFilter(new WindowWatcher(this, [this] { resetPlaylistView(); }, [this] { windowDidBecomeMain(); }));
    auto& u = *ui_;
    auto click = [this](QPushButton* b, auto f) { connect(b, &QPushButton::clicked, this, f); };
    click(u.mPlayButton, [this] { pauseAudio(); });
    click(u.mStopButton, [this] { stopPressed(); });
    // mPauseButton seeks back and mOpenButton seeks forward, as their tooltips in initPlayBar say.
    click(u.mPauseButton, [this] { doSeekBack(); });
    click(u.mOpenButton, [this] { doSeekFront(); });
    // The wait count is reset before moving on. While the last file was not found, Next and Prev
    // do nothing else.
    click(u.mNextButton, [this] {
        resetWaitCount();
        if (!isFileNotFound_)
            nextAudioFunction();
    });
    click(u.mPrevButton, [this] {
        resetWaitCount();
        if (!isFileNotFound_)
            prevAudioFunction();
    });
    click(u.buttonATime, [this] { setAtime(); });
    click(u.buttonBTime, [this] { setBtime(); });
    click(u.soundMute, [this] { setMute(); });
    click(u.buttonVolUp, [this] { setVolumeUp(); });
    click(u.buttonVolDown, [this] { setVolumeDown(); });
    click(u.levelButton, [this] { setLevelMeterToggle(); });
    click(u.buttonShuffleMode, [this] { shufflePlayToggle(); });
    click(u.buttonRepeatMode, [this] { repeatModeToggle(); });
    click(u.buttonPlaylistShow, [this] { playlistShow(); });
    click(u.buttonEQ, [this] { post(note::equalizer); });
    click(u.buttonSettings, [this] { post(note::setup); });
    // Shows the art window, then tells it whether playback is stopped or playing.
    click(u.albumArtButton, [this] {
        post(note::showalbumart);
        post(isStop_ ? note::artpause : note::artplay);
    });
    // Every move the user makes (drag, click, wheel, keys) sets the volume; moves made by the
    // program (setVolumeControl) do not come back here.
    connect(u.volumeSlider, &QAbstractSlider::actionTriggered, this,
            [this] { setVolume(static_cast<float>(ui_->volumeSlider->sliderPosition()) / 1000.0f); });
    u.mSeekSlider->onSliderLock = [this] { setSliderLock(); };
    u.mSeekSlider->onSeek = [this] { doSeek(ui_->mSeekSlider->sliderPosition()); };
    u.mArtWork->onOpenFile = [this](const QString& path) { openAudioFile(path.toStdString(), 0, 0); };
    u.playlistFrame->onReturnPlaylistTable = [this] { doReturnPlaylistTable(); };
    u.playlistFrame->onAddFiles = [this](const QStringList& paths) { addPlayistFromArray(paths); };
    u.mPlaylist->setOwner(this);
    // The chosen gains are saved before equalizerchange is posted, so listeners read the new
    // preset.
    connect(u.presetButton, &QComboBox::activated, this, [this](int index) {
        const std::string name = ui_->presetButton->itemText(index).toStdString();
        platform::log("selected eq : " + name);
        HVGlobalData::setEQGainWithName(name);
        HVGlobalData::saveSetupData();
        post(note::equalizerchange);
    });
}

void HVPlayerWindowController::windowDidLoad()
{
    auto& g = HVGlobalData::theGlobalData();
    showList(g.playList());
    g.setIsMyPlaylist(true);
    // Window level 25 while "top window" is on, otherwise 0.
    platform::ui::setWindowLevel(ui_->window.get(), g.isTopWindow() ? 25 : 0);
    if (deps_.startThreads)
        startThread(monitorThread_, &HVPlayerWindowController::monitorLoop);
    initPlayBar();
    // The stored playlist: without it the next quit would write an empty list over it.
    HVGlobalData::readPlaylistFile();
    initSoundDevice();
    setSoundButtonImage();
    displayOutFormat();

    using N = const platform::Notification&;
    // Posted by the tag read, which runs off the main thread and never waits for it.
    observe(note::outformat, [this](N) { postToMain([this] { displayOutFormat(); }); });
    // playlistSort 1 sorts by album and 2 by track; any other value only refreshes the table.
    observe(note::listupdate, [this](N) {
        switch (HVGlobalData::theGlobalData().playlistSort()) {
        case 1: sortPlaylistByAlbum(); break;
        case 2: sortPlaylistByTrack(); break;
        default: refreshPlaylistTable();
        }
    });
    observe(note::topwindow, [this](N) {
        platform::ui::setWindowLevel(ui_->window.get(), HVGlobalData::theGlobalData().isTopWindow() ? 25 : 0);
    });
    observe(note::levelmeterstart, [this](N) {
        // The loop is started once, whatever the number of posts.
        if (deps_.startThreads && !levelMeterStarted_.exchange(true))
            postToMain([this] { startThread(levelMeterThread_, &HVPlayerWindowController::levelMeterLoop); });
    });
    // Posted by the player's thread: a CUE sheet without the track or its audio file.
    observe(note::fileinvaild, [this](N) {
        loadAbandoned_ = true;  // the road stops waiting for the load
        const auto p = mAudioPlayer();
        // The failed player is held only weakly, so the queued report does not keep it alive.
        const std::weak_ptr<HVAudioPlayer> failed = p;
        // The sheet path is read before cmdStop.
        const std::string sheet = p ? p->cueFilePath() : std::string();
        if (p)
            p->cmdStop();
        postToMain([this, failed, sheet] {
            afterRoad([this, failed, sheet] {
                invaildFileMessageCUE();
                playerFailed(failed, hvplayer::OpenOutcome::Refused, sheet, QStringLiteral("Error invalid CUE file."));
            });
        });
    });
    // Posted by the player at the end of a track it could not decode.
    observe(note::brokenfile, [this](N) {
        // Delivered on the player's thread: the file is taken before the list can move on.
        const auto broken = mAudioPlayer();
        const std::weak_ptr<HVAudioPlayer> failed = broken;
        postToMain([this, failed, path = broken ? broken->mPlayingFilePath() : std::string()] {
            playerFailed(failed, hvplayer::OpenOutcome::Broken, path, localized("A broken music file. Please check!"));
        });
    });
    observe(note::playnextcue, [this](N) {
        postToMain([this] { playNextCueTrack(); });
    });
    observe(note::filenotfound, [this](N) { fileNotFound(); });
    observe(note::mute, [this](N) { setMute(); });
    observe(note::play, [this](N) { playNotification(); });
    observe(note::restartplay, [this](N) {
        auto& gd = HVGlobalData::theGlobalData();
        auto p = mAudioPlayer();
        // Only a playing, unpaused player is restarted, and only when the tag editor's row is the
        // playing row or isRestartPlay is set.
        if (isStop_ || isPause_ || !p || !(gd.metaIndex() == playingIndex() || gd.isRestartPlay()))
            return;
        if (p->isCue()) {
            currentPlayingPath_ = p->cueFilePath();
            // A CUE track is stored one past its index, e.g. cueIndex 2 gives track 3. An ISO
            // keeps its current index, and a plain file uses 0.
            restartTrack_ = p->cueIndex() + 1;
        } else if (isISODSD_) {
            currentPlayingPath_ = isoFilePath_;
            restartTrack_ = static_cast<long>(isoCurIndex_.load());
        } else {
            currentPlayingPath_ = p->mPlayingFilePath();
            restartTrack_ = 0;
        }
        // The restart mark is set on the decoder before the stop.
        p->mAudioDecoder().setIsRestart(true);
        p->cmdStop();
    });
    observe(note::seekplay, [this](N) {
        postToMain([this] { restartPlaying(); });
    });
    observe(note::prev, [this](N) {
        // The art window learns the state from before the move; isStop_ is cleared afterwards.
        post(isStop_ ? note::artpause : note::artplay);
        prevAudioFunction();
        isStop_ = false;
    });
    observe(note::next, [this](N) {
        post(isStop_ ? note::artpause : note::artplay);
        if (!isFileNotFound_)
            nextAudioFunction();
        isStop_ = false;
    });
    observe(note::mainpause, [this](N) { postToMain([this] { setPlayButton(); }); });
    observe(note::mainplay, [this](N) { postToMain([this] { setPauseButton(); }); });
    observe(note::updateplaylist, [this](N) {
        postToMain([this] {
            refreshPlaylistTable();
            refreshGenreList();
        });
    });
    observePlaylistNotifications();
    // Posted by the queue's thread: the stop is handed to the main thread, not waited for.
    observe(note::stopaudio, [this](N) { postToMain([this] { stopMusicFile(); }); });
    observe(note::equalizerchangeplayer, [this](N) {
        ui_->presetButton->setCurrentText(QString::fromStdString(HVGlobalData::theGlobalData().eqSelectedName()));
    });
    observe(note::setvolume, [this](N) { setVolumeControl(); });
    observe(note::seekfront, [this](N) { doSeekFront(); });
    observe(note::seekback, [this](N) { doSeekBack(); });
    // Stored as a negative count, e.g. a cross-fade out of 3 gives -3.
    observe(note::waitcount, [this](N) { waitCount_ = -HVGlobalData::theGlobalData().hvCrossFadeOut(); });

    connectPlaylistControls();
    setLevelMeterButton();
    // The first frame is the full height plus the menu bar. applyPlaylistPanel clamps this height
    // when it first shows the panel.
    windowFrame_ = QRect(0, 0, HVPlayerWindowUi::kWidth, kFullHeight + menuBarHeight(*ui_));
    applyPlaylistPanel(g.isPlayListOn());
    const std::int64_t playing = g.indexPlaying();
    const auto list = g.curPlayList();
    const std::size_t count = list ? list->size() : 0;
    // A stored index inside the list is selected and played. Otherwise, e.g. 12 for a 10-row list,
    // the selection is cleared and the stored index is reset to -1.
    if (playing >= 0 && static_cast<std::size_t>(playing) < count) {
        seletedIndex_ = playing;
        playRow(playing);
    } else {
        seletedIndex_ = -1;
        playing_.point(-1);
        if (playing >= 0)
            g.setIndexPlaying(-1);
    }
    refreshPlaylistTable();
    if (playingIndex() >= 0)
        scrollRowToVisiblePlaylist(playingIndex());
    isStop_ = true;
    ui_->labelVolume->setText(QString::fromStdString(hvplayer::volumeLabel(g.volume())));
    refreshGenreList();
    // These are queued rather than called, so the bit-depth alert and the A/B boxes run once
    // windowDidLoad has returned.
    postToMain([this] { checkSampleBitSetting(); });
    postToMain([this] { setABRepeatButton(); });
    if (deps_.startThreads)
        startThread(waitCountThread_, &HVPlayerWindowController::waitCountLoop);
    applyImages();
    setPlayButton();
    listSearch_.prepare(g.playList());  // a large list's first search key only matches
}

void HVPlayerWindowController::fileNotFound()
{
    auto p = mAudioPlayer();
    const std::string path = p ? p->mPlayingFilePath() : std::string();
    platform::log("file Not Found = " + path);
    // A file the decoder could not open (gone since the road looked, or refused, DSDIFF files
    // as any other) is reported as such and the list goes on past it; the device message is
    // kept for the queue's own failures (the file then opened and has a duration).
    const bool decodable = p && p->mAudioDecoder().duration() > 0;
    // A URL is never counted as missing, whether or not it can be reached.
    const bool missing = !path.empty() && !HVGlobalData::checkInternetUrl(path) && !platform::fs::exists(path);
    const QString message = decodable ? localized("Audio device initialization error.")
                                      : localized(missing ? "File does not exist." : "The file can not be played.");
    const std::weak_ptr<HVAudioPlayer> failed = p;
    const auto outcome = missing ? hvplayer::OpenOutcome::Missing : hvplayer::OpenOutcome::Refused;
    // Called from the main thread, the task runs at once; otherwise the caller waits for it.
    runOnMain([this, message, decodable, path, failed, outcome] {
        afterRoad([this, message, decodable, path, failed, outcome] {
            if (path.empty()) {
                setErrorMessage(message);  // no file to mark or to go on from
                return;
            }
            if (!decodable) {
                playerFailed(failed, outcome, path, message);
                return;
            }
            // The device failed, not the file: the list does not go on.
            if (openOf(failed.lock()) != 0) {
                setErrorMessage(message);
                platform::ui::showAlert(localized("Audio device initialization error."),
                                        localized("Please restart the application."));
            }
        });
    });
}

// Each observer id is kept so the destructor can remove it.
void HVPlayerWindowController::observe(const char* name, std::function<void(const platform::Notification&)> handler)
{
    // Deliveries come on any thread and may outlast the removal of the observer: each one holds
    // the controller while it runs, and does nothing once it is gone.
    std::weak_ptr<HVPlayerWindowController> self = weak_from_this();
    observers_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        name, [self, handler = std::move(handler)](const platform::Notification& n) {
            if (const auto keep = self.lock())
                handler(n);
        }));
}

void HVPlayerWindowController::post(const char* name) const
{
    platform::NotificationCenter::defaultCenter().post(name);
}

// The task runs directly on the main thread. Otherwise the caller waits in 20 ms slices and checks
// isExitThread_ between them, so it stops waiting within about 20 ms of quit. Done is shared, so
// the queued task can still write to it after the waiter has left.
void HVPlayerWindowController::runOnMain(std::function<void()> task) const
{
    if (platform::mainQueue().isMainThread()) {
        task();
        return;
    }
    // Waits like runSync, except that at quit (the main thread no longer serves the queue, or is
    // tearing this window down) the waiting thread stops waiting and the task is dropped.
    struct Done {
        std::mutex mutex;
        std::condition_variable signal;
        bool ran = false;
    };
    auto done = std::make_shared<Done>();
    std::weak_ptr<const HVPlayerWindowController> self = weak_from_this();
    platform::mainQueue().post([self, done, task = std::move(task)] {
        // The task is skipped if the controller is gone or exiting, but ran is still set so the
        // waiter wakes.
        if (const auto keep = self.lock(); keep && !keep->isExitThread_)
            task();
        {
            const std::lock_guard lock(done->mutex);
            done->ran = true;
        }
        done->signal.notify_all();
    });
    std::unique_lock lock(done->mutex);
    while (!done->ran && !isExitThread_)
        done->signal.wait_for(lock, std::chrono::milliseconds(20));
}

// Does not wait. The task is dropped if the controller is gone by the time the queue runs it.
void HVPlayerWindowController::postToMain(std::function<void()> task) const
{
    std::weak_ptr<const HVPlayerWindowController> self = weak_from_this();
    platform::mainQueue().post([self, task = std::move(task)] {
        if (self.lock())
            task();
    });
}

// Seconds are converted to platform::Duration. The sleep ends early once exitStop_ is stopped by
// setIsExitThread.
void HVPlayerWindowController::sleep(double seconds) const
{
    deps_.sleeper->sleepUnlessStopped(
        std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds)), exitStop_);
}

void HVPlayerWindowController::startThread(std::thread& slot, void (HVPlayerWindowController::*loop)())
{
    // A slot that still holds a thread is left alone, so each loop is started at most once. The
    // thread captures this; the destructor joins it.
    if (slot.joinable())
        return;
    slot = std::thread([this, loop] { (this->*loop)(); });
}

QWidget* HVPlayerWindowController::window() const
{
    return ui_->window.get();
}

void HVPlayerWindowController::showWindow()
{
    // A minimised window comes back at its size.
    if (ui_->window->isMinimized())
        ui_->window->showNormal();
    else
        ui_->window->show();
    ui_->window->raise();
    // Refreshes the labels and presets as on activation.
    windowDidBecomeMain();
}

void HVPlayerWindowController::windowDidBecomeMain()
{
    auto& g = HVGlobalData::theGlobalData();
    ui_->labelOSFTitle->setText(g.isDACModeOn() ? QStringLiteral("DAC") : QStringLiteral("OSF"));
    // The preset list is rebuilt on every activation. Entries that are not objects are skipped,
    // and an object without EQNAME adds an empty item.
    ui_->presetButton->clear();
    for (const auto& preset : g.eqArray())
        if (preset.is_object())
            ui_->presetButton->addItem(QString::fromStdString(preset.value("EQNAME", std::string())));
    // DAC mode is tested before EQ mode. With DAC on, the EQ flag has no effect on this label.
    if (g.isDACModeOn()) {
        ui_->labelEQMode->setText(QStringLiteral("   Dynamic DAC Control"));
        ui_->labelEQMode->setAlignment(Qt::AlignCenter);
        ui_->presetButton->hide();
    } else if (g.isOSEQModeOn()) {
        ui_->labelEQMode->setText(QStringLiteral("EQ On"));
        ui_->labelEQMode->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        ui_->presetButton->show();
        ui_->presetButton->setCurrentText(QString::fromStdString(g.eqSelectedName()));
    } else {
        ui_->labelEQMode->setText(QStringLiteral("   HQ Digital Oversampling Filter"));
        ui_->labelEQMode->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ui_->presetButton->hide();
    }
    g.setIsPlayerOpened(true);
    g.setIsMetaWindowFocused(false);
    post(note::menuupdate2);
}

void HVPlayerWindowController::close()
{
    ui_->window->close();
}

void HVPlayerWindowController::setIsExitThread(bool exit)
{
    isExitThread_ = exit;
    // After the flag: a thread woken from its pause sees it and ends.
    if (exit)
        exitStop_.stop();
}

std::shared_ptr<HVAudioPlayer> HVPlayerWindowController::mAudioPlayer() const
{
    // The pointer is copied under playerMutex_, so a caller on any thread gets a player that stays
    // alive while it uses it.
    std::lock_guard lock(playerMutex_);
    return mAudioPlayer_;
}

std::shared_ptr<HVAudioPlayer> HVPlayerWindowController::mPrevAudioPlayer() const
{
    std::lock_guard lock(playerMutex_);
    return mPrevAudioPlayer_;
}

void HVPlayerWindowController::initPlayBar()
{
    auto& u = *ui_;
    showDefaultArtwork(true);
    for (QLabel* l : {u.mTitleLabel, u.mArtistLabel, u.mSeekLabel, u.labelType, u.mFileNameLabel}) {
        l->clear();
        l->setToolTip(QString());
    }
    const std::pair<QWidget*, const char*> tips[] = {
        {u.mPauseButton, platform::ui::uiText("Seek 10 seconds backward")},
        {u.mOpenButton, platform::ui::uiText("Seek 10 seconds forward")},
        {u.buttonATime, platform::ui::uiText("Set current playing time to A repeat")},
        {u.buttonBTime, platform::ui::uiText("Set current playing time to B repeat")},
        {u.mNextButton, platform::ui::uiText("Play next muic file on play list")},
        {u.mPrevButton, platform::ui::uiText("Play previous muic file on play list")},
        {u.mPlayButton, platform::ui::uiText("Play or restart music file")},
        {u.soundMute, platform::ui::uiText("Mute on or off")},
        {u.buttonVolDown, platform::ui::uiText("Decrease Volume")},
        {u.buttonVolUp, platform::ui::uiText("Increase Volume")},
        {u.buttonShuffleMode, platform::ui::uiText("Switch shuffle or track order on play list")},
        {u.buttonRepeatMode, platform::ui::uiText("Switch repeat mode to repeat all on play list or play list once or only one song or none")},
        {u.buttonImport, platform::ui::uiText("Import play list file")},
        {u.buttonExport, platform::ui::uiText("Export play list file")},
        {u.buttonRemove, platform::ui::uiText("Delete selected item(s) on play list")},
        {u.buttonRemoveAll, platform::ui::uiText("Delete all items on play list")},
    };
    for (const auto& [w, text] : tips)
        w->setToolTip(localized(text));
}

void HVPlayerWindowController::applyImages()
{
    auto& g = HVGlobalData::theGlobalData();
    const bool dark = g.isDarkMode();
    auto pick = [dark](const char* light, const char* darkName) {
        return QString::fromLatin1(dark ? darkName : light);
    };
    auto& u = *ui_;
    setImage(u.buttonEQ, pick("Eqicon", "EqiconDark"));
    setImage(u.buttonSettings, pick("Preferencesicon", "PreferencesiconDark"));
    setImage(u.buttonVolDown, pick("Sounddownbutton", "SounddownbuttonDark"));
    setImage(u.buttonVolUp, pick("Soundupbutton", "SoundupbuttonDark"));
    setImage(u.mPauseButton, pick("Seekbackbutton", "SeekbackbuttonDark"));
    setImage(u.mOpenButton, pick("Seekfrontbutton", "SeekfrontbuttonDark"));
    setImage(u.mPrevButton, pick("Prevbutton", "Previbutton"));
    setImage(u.mNextButton, pick("Nextbutton", "Nextibutton"));
    setImage(u.buttonShuffleMode, QString::fromLatin1(hvplayer::shuffleImage(g.isShuffle() != 0, dark)));
    setRepeatMode(g.repeatMode());
    setImage(u.buttonRemoveAll, pick("Removeallbutton", "RemoveallbuttonDark"));
    setImage(u.buttonRemove, pick("Removeonebutton", "RemoveonebuttonDark"));
    setImage(u.buttonImport, pick("Importbutton", "ImportbuttonDark"));
    setImage(u.buttonExport, pick("Exportbutton", "ExportbuttonDark"));
    setImage(u.buttonPlaylistShow, g.isPlayListOn() ? pick("Scrollupbutton", "ScrollupbuttonDark")
                                                    : pick("Scrolldownbutton", "ScrolldownbuttonDark"));
    // The active tab's grey is 200 in dark mode and 50 in light; the other tab is always 120.
    const int shown = dark ? 200 : 50;
    u.buttonPlaylistTable->setText(localized("My Playlist"));
    u.buttoniTuneTable->setText(QStringLiteral("iTunes"));
    fitTab(u.buttonPlaylistTable, 12);
    // The iTunes tab starts 3 pixels right of the My Playlist tab.
    fitTab(u.buttoniTuneTable, u.buttonPlaylistTable->geometry().right() + 3);
    const bool mine = g.isMyPlaylist();
    u.buttonPlaylistTable->setStyleSheet(QStringLiteral("color: rgb(%1,%1,%1);").arg(mine ? shown : 120));
    u.buttoniTuneTable->setStyleSheet(QStringLiteral("color: rgb(%1,%1,%1);").arg(mine ? 120 : shown));
    setRepeatButtonBox(true);
    setRepeatButtonBox(false);
}

void HVPlayerWindowController::setPlayButton()
{
    setImage(ui_->mPlayButton, HVGlobalData::theGlobalData().isDarkMode() ? QStringLiteral("Playibutton")
                                                                           : QStringLiteral("Playbutton"));
    // isPause_ true means the button shows Play; changeDarkModeUI uses it to pick the image again.
    isPause_ = true;
}

void HVPlayerWindowController::setPauseButton()
{
    setImage(ui_->mPlayButton, HVGlobalData::theGlobalData().isDarkMode() ? QStringLiteral("Pauseibutton")
                                                                           : QStringLiteral("Pausebutton"));
    isPause_ = false;
}

void HVPlayerWindowController::changeDarkModeOnOff()
{
    // Two separate waits: the table is refreshed before the images change.
    runOnMain([this] { refreshPlaylistTable(); });
    runOnMain([this] { changeDarkModeUI(); });
}

void HVPlayerWindowController::changeDarkModeUI()
{
    setLevelMeterButton();
    setSoundButtonImage();
    applyImages();
    if (isPause_)
        setPlayButton();
    else
        setPauseButton();
}

// A progress view keeps the size of the content it covers by itself.
QSize HVPlayerWindowController::windowWillResize(QSize proposed) const
{
    // The width never changes. The height is held between kMinFullHeight and kMaxFullHeight.
    return QSize(HVPlayerWindowUi::kWidth, std::clamp(proposed.height(), kMinFullHeight, kMaxFullHeight));
}

// The window holds the menu bar and the content below it: its height is the content's plus the
// bar's. Shown panel: the content may grow from 380 to 1200; hidden: the play bar alone.
void HVPlayerWindowController::applyPlaylistPanel(bool shown)
{
    QMainWindow* w = ui_->window.get();
    const int bar = menuBarHeight(*ui_);
    if (shown) {
        w->setMinimumSize(HVPlayerWindowUi::kWidth, kMinFullHeight + bar);
        w->setMaximumSize(HVPlayerWindowUi::kWidth, kMaxFullHeight + bar);
        // Restores the height saved when the panel was last hidden, clamped into the allowed
        // range.
        w->resize(HVPlayerWindowUi::kWidth,
                  std::clamp(windowFrame_.height(), kMinFullHeight + bar, kMaxFullHeight + bar));
    } else {
        // While hidden the size is fixed, so the user cannot resize the window.
        w->setFixedSize(HVPlayerWindowUi::kWidth, HVPlayerWindowUi::kPlayBarHeight + bar);
    }
    ui_->playlistPanel->setVisible(shown);
    resetPlaylistView();
}

// Every position is derived from the window's current height. E.g. a panel 400 high gives bottom
// 336, a playlist frame 306 high, the search field at y 335 and the buttons at y 366. Heights are
// floored at 0, but positions can go negative on a very short panel.
void HVPlayerWindowController::resetPlaylistView()
{
    auto& u = *ui_;
    const int content = std::max(0, u.window->height() - menuBarHeight(u));
    const int panelHeight = std::max(0, content - HVPlayerWindowUi::kPlayBarHeight);
    u.playlistPanel->setGeometry(0, HVPlayerWindowUi::kPlayBarHeight, HVPlayerWindowUi::kWidth, panelHeight);
    const int bottom = panelHeight - 64;
    u.playlistFrame->setGeometry(8, 26, 409, std::max(0, bottom - 30));
    u.searchPlaylist->setGeometry(8, bottom - 1, 260, 24);
    u.genrePlaylist->setGeometry(272, bottom - 1, 145, 24);
    const int y = bottom + 30;
    u.buttonShuffleMode->move(12, y);
    u.buttonRepeatMode->move(40, y);
    u.buttonImport->move(300, y);
    u.buttonExport->move(328, y);
    u.buttonRemove->move(356, y);
    u.buttonRemoveAll->move(384, y);
}

void HVPlayerWindowController::playlistShow()
{
    auto& g = HVGlobalData::theGlobalData();
    QMainWindow* w = ui_->window.get();
    const bool dark = g.isDarkMode();
    if (g.isPlayListOn()) {
        g.setIsPlayListOn(false);
        // The frame is saved before hiding, so showing the panel again restores its height.
        windowFrame_ = w->geometry();
        setImage(ui_->buttonPlaylistShow, dark ? QStringLiteral("ScrolldownbuttonDark") : QStringLiteral("Scrolldownbutton"));
    } else {
        g.setIsPlayListOn(true);
        setImage(ui_->buttonPlaylistShow, dark ? QStringLiteral("ScrollupbuttonDark") : QStringLiteral("Scrollupbutton"));
    }
    applyPlaylistPanel(g.isPlayListOn());
}

void HVPlayerWindowController::checkSampleBitSetting()
{
    const std::uint32_t bits = deps_.deviceBits();
    platform::log("==> sound driver bit " + std::to_string(bits));
    auto& defaults = platform::UserDefaults::standard();
    // 0: the depth could not be read (no device, a headless start): nothing is known to warn of.
    if (bits == 0 || bits > 23 || defaults.value("soundWarnings").has_value())
        return;
    platform::ui::AlertRequest alert;
    alert.message = localized("Do you want to change the format of the sound output device?");
    alert.informativeText =
        localized("Your sound output device is set to 16Bit mode. Please set 32 or 24bit for clear music playback.");
    alert.buttons = {localized("Change Settings"), localized("Keep Use"), localized("No More Warnings")};
    const int answer = platform::ui::modal()->runAlert(alert);
    // Answer 0 opens the sound settings, 2 stores the opt-out, and 1 ("Keep Use") does nothing.
    if (answer == 0) {
        // The desktop's sound settings, started from an argument vector.
        if (!platform::ui::launchProgram(QStringLiteral("pavucontrol")))
            platform::log("The sound settings could not be opened.");
    } else if (answer == 2) {
        platform::log("no more warnings");
        defaults.remove("soundWarnings");
        defaults.set("soundWarnings", "no");
        defaults.synchronize();
    }
}

void HVPlayerWindowController::setRepeatButtonBox(bool a)
{
    const bool on = a ? mATimeOn_.load() : mBTimeOn_.load();
    const bool dark = HVGlobalData::theGlobalData().isDarkMode();
    // Grey levels: on is 80 dark or 140 light, off is 40 dark or 220 light.
    const int grey = on ? (dark ? 80 : 140) : (dark ? 40 : 220);
    QFrame* box = a ? ui_->boxATime : ui_->boxBTime;
    box->setStyleSheet(QStringLiteral("QFrame { background-color: rgb(%1,%1,%1); border-radius: 4px; }").arg(grey));
    QPushButton* button = a ? ui_->buttonATime : ui_->buttonBTime;
    // An active box shows the current time when this runs; an inactive one shows its letter.
    button->setText(on ? QString::fromStdString(hvplayer::minutesSeconds(mCurrentTime_.load()))
                       : QString::fromLatin1(a ? "A" : "B"));
}

void HVPlayerWindowController::setABRepeatButton()
{
    setRepeatButtonBox(true);
    setRepeatButtonBox(false);
}
