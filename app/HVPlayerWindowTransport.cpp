// Transport, seeking, A-B repeat, row choice, the time thread and the pause count-down.
#include "app/HVPlayerWindowController.h"

#include "app/HVPlayerWindowUi.h"
#include "app/HVSliderKnob.h"
#include "core/HVGlobalData.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/Localized.h"
#include "platform/ui/NamedImage.h"

#include <QLabel>
#include <QSlider>

#include <cmath>

namespace note = platform::notification;

// Copies the playing row and the history under historyMutex_, so nextRow and prevRow can work on
// the copy without holding the lock.
hvplayer::RowState HVPlayerWindowController::rowState() const
{
    std::lock_guard lock(historyMutex_);
    return {playingIndex(), playedIndexArray_};
}

// Moves the playing row through playRow first, outside the lock, and then replaces the history
// under historyMutex_.
void HVPlayerWindowController::setRowState(const hvplayer::RowState& rows)
{
    playRow(rows.playingIndex);
    std::lock_guard lock(historyMutex_);
    playedIndexArray_ = rows.playedIndexArray;
}

std::vector<std::int64_t> HVPlayerWindowController::playedIndexArray() const
{
    std::lock_guard lock(historyMutex_);
    return playedIndexArray_;
}

void HVPlayerWindowController::setPlayedIndexArray(std::vector<std::int64_t> rows)
{
    std::lock_guard lock(historyMutex_);
    playedIndexArray_ = std::move(rows);
}

// While playing, a press only sends the player's pause command and isStop_ stays false; while
// stopped it starts the selected row, posts artplay and mainplay and marks the window running.
void HVPlayerWindowController::playOrPause(bool followInTagEditor)
{
    // Pressed while an open is in progress: it plays or pauses what that open ends in.
    if (sequencer_.defer(HVPlaySequencer::Kind::Choice, [this, followInTagEditor] { playOrPause(followInTagEditor); }))
        return;
    if (!isStop_) {
        if (auto p = mAudioPlayer())
            p->cmdPause();
        return;
    }
    playAudioFunction();
    if (followInTagEditor && HVGlobalData::theGlobalData().isMetaWindowLoaded())
        metaPlayingPlaylist();  // the tag editor follows the new entry
    post(note::artplay);
    post(note::mainplay);
    isStop_ = false;
}

// A player inside a cue sheet just resumes with cmdPlay. Otherwise the selected row is played, and
// the outcome of the open is not looked at here.
void HVPlayerWindowController::playAudioFunction()
{
    if (sequencer_.defer(HVPlaySequencer::Kind::Choice, [this] { playAudioFunction(); }))
        return;
    sequencer_.beginRun();
    if (auto p = mAudioPlayer(); p && p->isCue()) {
        p->cmdPlay();
        return;
    }
    const std::size_t count = listCount();
    if (count == 0)
        return;
    // An out-of-range selection falls back to the first row: with 5 rows, a selection of -1 or 7
    // becomes 0.
    if (seletedIndex_ < 0 || static_cast<std::size_t>(seletedIndex_.load()) >= count)
        seletedIndex_ = 0;
    beginRowOpen(seletedIndex_);
    if (const auto path = rowPath(seletedIndex_))
        openAudioFile(*path, 0, 0);
}

// Stops the player and the sequencer, posts artpause and mainpause, then clears the selection and
// the playing mark (-1) before the table and play bar are redrawn on the main thread.
void HVPlayerWindowController::stopMusicFile()
{
    if (auto p = mAudioPlayer())
        p->cmdStop();
    sequencer_.stop();
    post(note::artpause);
    post(note::mainpause);
    postToMain([this] { resetPlaybackTimeText(); });
    isStop_ = true;
    seletedIndex_ = -1;
    playing_.point(-1);
    runOnMain([this] {
        refreshPlaylistTable();
        initPlayBar();
    });
}

void HVPlayerWindowController::stopPressed()
{
    // Otherwise the open in progress, once it ended, would show its row playing again.
    if (sequencer_.defer(HVPlaySequencer::Kind::Choice, [this] { stopPressed(); }))
        return;
    stopMusicFile();
}

// Sets isSeeking_ so the next time pass skips its own text update and A-B check. The jump is +10 s
// capped at the duration: at 175 s of 180 s it lands on 180.
void HVPlayerWindowController::doSeekFront()
{
    isSeeking_ = true;
    mCurrentTime_ = std::min(mCurrentTime_.load() + 10.0, mDurationTime_.load());
    runOnMain([this] {
        if (auto p = mAudioPlayer())
            p->cmdSeek(static_cast<float>(mCurrentTime_.load()));
        ui_->mSeekLabel->setText(QString::fromStdString(hvplayer::positionText(mCurrentTime_, mDurationTime_)));
        ui_->mSeekSlider->setValue(static_cast<int>(mCurrentTime_.load()));
    });
}

// Goes back 10 s and never below zero, so 7 s becomes 0 s; like the forward jump, the seek and the
// labels are done on the main thread.
void HVPlayerWindowController::doSeekBack()
{
    isSeeking_ = true;
    mCurrentTime_ = std::max(mCurrentTime_.load() - 10.0, 0.0);
    runOnMain([this] {
        if (auto p = mAudioPlayer())
            p->cmdSeek(static_cast<float>(mCurrentTime_.load()));
        ui_->mSeekLabel->setText(QString::fromStdString(hvplayer::positionText(mCurrentTime_, mDurationTime_)));
        ui_->mSeekSlider->setValue(static_cast<int>(mCurrentTime_.load()));
    });
}

// Unlike the two jumps, this seeks and updates the labels on the caller's thread. The target is
// clamped to 0 … duration, with a negative duration treated as 0: asking 250 s of a 200 s file
// seeks to 200 s.
void HVPlayerWindowController::doSeek(double value)
{
    isSeeking_ = true;
    platform::log(std::to_string(value) + "/" + std::to_string(mDurationTime_.load()));
    mCurrentTime_ = std::clamp(value, 0.0, std::max(0.0, mDurationTime_.load()));
    if (auto p = mAudioPlayer())
        p->cmdSeek(static_cast<float>(mCurrentTime_.load()));
    ui_->mSeekLabel->setText(QString::fromStdString(hvplayer::positionText(mCurrentTime_, mDurationTime_)));
    ui_->mSeekSlider->setValue(static_cast<int>(mCurrentTime_.load()));
}

// Player state 5 makes timeThreadPass return at once, so the time labels and the A-B loop stand
// still while the slider is held.
void HVPlayerWindowController::setSliderLock()
{
    if (auto p = mAudioPlayer())
        p->setMState(5);
}

// Toggles the A mark. Setting A past an existing B clears B: with B at 30 s and the position at 45
// s, B is dropped and A becomes 45. The A-B loop in timeThreadPass runs only while mBTime_ is
// above 0.
void HVPlayerWindowController::setAtime()
{
    if (mATimeOn_) {
        mATimeOn_ = false;
        mATime_ = 0;
    } else {
        mATimeOn_ = true;
        if (mCurrentTime_ > mBTime_) {
            mBTime_ = 0;
            mBTimeOn_ = false;
            setRepeatButtonBox(false);
        }
        mATime_ = mCurrentTime_.load();
    }
    setRepeatButtonBox(true);
}

// Toggles the B mark. Setting B before an existing A clears A: with A at 50 s and the position at
// 40 s, A is dropped and B becomes 40, so the loop runs from 0 s to 40 s.
void HVPlayerWindowController::setBtime()
{
    if (mBTimeOn_) {
        mBTimeOn_ = false;
        mBTime_ = 0;
    } else {
        mBTimeOn_ = true;
        if (mATime_ > mCurrentTime_) {
            mATime_ = 0;
            mATimeOn_ = false;
            setRepeatButtonBox(true);
        }
        mBTime_ = mCurrentTime_.load();
    }
    setRepeatButtonBox(false);
}

// Adds the playing row to the history through insertPlayed and writes back only the history; the
// playing row itself is left as it was.
void HVPlayerWindowController::insertPlayedListArray()
{
    auto rows = rowState();
    hvplayer::insertPlayed(rows, listCount());
    std::lock_guard lock(historyMutex_);
    playedIndexArray_ = rows.playedIndexArray;
}

// Puts both the selection and the playing row on the first row.
void HVPlayerWindowController::indexReset()
{
    seletedIndex_ = 0;
    playing_.point(0);
}

// Returns false, leaving the row as it was, while an open holds the play lock; it also returns
// false when repeat mode 3 ran past the end, after moving back to the first row.
bool HVPlayerWindowController::setPlayIndexNext()
{
    // The row is not moved under an open in progress.
    if (playLock()) {
        platform::log("PLAY LOCKED #1");
        return false;
    }
    auto& g = HVGlobalData::theGlobalData();
    auto rows = rowState();
    // isShuffle() is an integer flag; any non-zero value means shuffle.
    const auto step = hvplayer::nextRow(rows, listCount(), g.repeatMode(), g.isShuffle() != 0, random_);
    setRowState(rows);
    if (step == hvplayer::NextRow::ListDone) {
        indexReset();
        scrollRowToVisiblePlaylist(playingIndex());
        return false;
    }
    scrollRowToVisiblePlaylist(playingIndex());
    return true;
}

// Returns true unless the play lock is held; the history is walked back when shuffling.
bool HVPlayerWindowController::setPlayIndexPrev()
{
    if (playLock()) {
        platform::log("PLAY LOCKED #6");
        return false;
    }
    auto rows = rowState();
    hvplayer::prevRow(rows, listCount(), HVGlobalData::theGlobalData().isShuffle() != 0);
    setRowState(rows);
    scrollRowToVisiblePlaylist(playingIndex());
    return true;
}

// Inside an SACD image, repeat mode 1 replays the current track and every other mode takes the
// next one. With 6 tracks and the index at 5, the next index 6 is past the end, so the image is
// left and the playing row of the list opens instead.
void HVPlayerWindowController::playAudioWithIndex()
{
    if (sequencer_.defer(HVPlaySequencer::Kind::Choice, [this] { playAudioWithIndex(); }))
        return;
    std::lock_guard lock(windowLock_);
    if (isISODSD_) {
        const int mode = HVGlobalData::theGlobalData().repeatMode();
        const std::uint64_t next = mode == 1 ? isoCurIndex_.load() : isoCurIndex_ + 1;
        if (next < isoTrackCount_) {
            openAudioFileWithTrack(isoFilePath_, static_cast<long>(next));
            return;
        }
        isISODSD_ = false;
    }
    openPlayingRow(true);
}

void HVPlayerWindowController::playPrevAudioWithIndex()
{
    if (sequencer_.defer(HVPlaySequencer::Kind::Choice, [this] { playPrevAudioWithIndex(); }))
        return;
    std::lock_guard lock(windowLock_);
    openPlayingRow(false);
}

// Rows outside the list do nothing. An open that plays or extracts ends here, and so does a
// forward open that fails while the window is stopped. Any other failure goes to settleOpen, which
// decides between stepping on and stopping.
void HVPlayerWindowController::openPlayingRow(bool forward)
{
    const std::int64_t row = playingIndex();
    if (row < 0 || static_cast<std::size_t>(row) >= listCount())
        return;
    beginRowOpen(row);
    const auto path = rowPath(row);
    // A row without a path counts as Refused.
    const auto outcome = path ? openAudioFile(*path, 0, 0) : hvplayer::OpenOutcome::Refused;
    if (hvplayer::openGoesOn(outcome) || (forward && isStop_))
        return;
    // HandedOff is not logged, because the importer took the file and nothing failed.
    if (outcome != hvplayer::OpenOutcome::HandedOff)
        platform::log(openFailureText().toStdString() + " : " + path.value_or(std::string()));
    // One row per event: the window answers, and a quit is served, between any two rows.
    if (settleOpen(sequencer_.current(), outcome, path.value_or(std::string()), openFailureText(), forward) ==
        hvplayer::NextStep::Step)
        sequencer_.step([this, forward] {
            std::lock_guard lock(windowLock_);
            openPlayingRow(forward);
        });
    else if (isFileNotFound_)
        notFoundCount_ = 0;
}

// Next and previous run the window again: it is running (isStop_ NO) from the moment an open is
// made, so that stepping over rows that fail goes on, and a failure that ends the stepping
// leaves it stopped. A press made while an open is in progress waits for it.
void HVPlayerWindowController::nextAudioFunction()
{
    if (sequencer_.defer(HVPlaySequencer::Kind::Choice, [this] { nextAudioFunction(); }))
        return;
    // For a cue sheet, cmdNext(false) is sent first; a negative cueIndex afterwards means the
    // sheet ended and the next row of the list opens, otherwise the sheet file reopens at
    // cueIndex()+1. The table is refreshed at the end in every case but an empty list.
    sequencer_.beginRun();
    const auto p = mAudioPlayer();
    if (p && p->isCue()) {
        p->cmdNext(false);
        if (p->cueIndex() < 0) {
            if (listCount() == 0)
                return;
            if (setPlayIndexNext())
                runAgain([this] { playAudioWithIndex(); });
        } else {
            isRestart_ = false;
            runAgain([this, p] { openAudioFileWithTrack(p->cueFilePath(), p->cueIndex() + 1); });
        }
    } else if (isISODSD_) {
        // Inside an image, the next track opens while one is left; after the last track the image
        // is left and the list steps on.
        if (isoCurIndex_ + 1 < isoTrackCount_)
            runAgain([this] { openAudioFileWithTrack(isoFilePath_, static_cast<long>(isoCurIndex_ + 1)); });
        else {
            isISODSD_ = false;
            if (listCount() > 0 && setPlayIndexNext())
                runAgain([this] { playAudioWithIndex(); });
        }
    } else if (listCount() > 0 && setPlayIndexNext()) {
        runAgain([this] { playAudioWithIndex(); });
    }
    runOnMain([this] { refreshPlaylistTable(); });
}

void HVPlayerWindowController::prevAudioFunction()
{
    if (sequencer_.defer(HVPlaySequencer::Kind::Choice, [this] { prevAudioFunction(); }))
        return;
    // This mirrors next: the cue case opens cueIndex()+1 as it stands after cmdPrev. An image
    // steps back only from an index above 0; at index 0, or outside an image, the list row steps
    // back.
    sequencer_.beginRun();
    const auto p = mAudioPlayer();
    if (p && p->isCue()) {
        p->cmdPrev();
        if (p->cueIndex() < 0) {
            if (listCount() == 0)
                return;
            if (setPlayIndexPrev())
                runAgain([this] { playPrevAudioWithIndex(); });
        } else {
            isRestart_ = false;
            runAgain([this, p] { openAudioFileWithTrack(p->cueFilePath(), p->cueIndex() + 1); });
        }
    } else if (isISODSD_ && isoCurIndex_ > 0) {
        runAgain([this] { openAudioFileWithTrack(isoFilePath_, static_cast<long>(isoCurIndex_ - 1)); });
    } else {
        isISODSD_ = false;
        if (listCount() > 0 && setPlayIndexPrev())
            runAgain([this] { playPrevAudioWithIndex(); });
    }
    runOnMain([this] { refreshPlaylistTable(); });
}

// Without a player nothing happens; otherwise the sheet file reopens at cueIndex()+1 with
// isRestart_ cleared.
void HVPlayerWindowController::playNextCueTrack()
{
    if (sequencer_.defer(HVPlaySequencer::Kind::Choice, [this] { playNextCueTrack(); }))
        return;
    const auto p = mAudioPlayer();
    if (!p)
        return;
    isRestart_ = false;
    openAudioFileWithTrack(p->cueFilePath(), p->cueIndex() + 1);
}

// Works only while playing, not paused and with a path. When the tag editor's row is the playing
// row, the file reopens at the current time and that row is marked playing again; otherwise it
// reopens only if the global restart flag is set, which is then cleared.
void HVPlayerWindowController::restartPlaying()
{
    if (sequencer_.defer(HVPlaySequencer::Kind::Report, [this] { restartPlaying(); }))
        return;
    auto& g = HVGlobalData::theGlobalData();
    if (isStop_ || isPause_ || currentPlayingPath_.empty())
        return;
    if (g.metaIndex() == playingIndex()) {
        reopenAtCurrentTime();
        playRow(g.metaIndex());
    } else if (g.isRestartPlay()) {
        reopenAtCurrentTime();
        g.setIsRestartPlay(false);
    }
}

// isRestart_ keeps updatePlaybackTimeText from calling addPlaylistIfNeed for the reopened file. A
// file is treated as a sheet when restartTrack_ is above 0 and the extension is CUE; at 83.7 s
// such a track opens at 0 s and cmdSeek(83.7) follows once the open reports Playing.
void HVPlayerWindowController::reopenAtCurrentTime()
{
    isRestart_ = true;
    const auto at = static_cast<float>(mCurrentTime_.load());
    const bool sheet = restartTrack_ > 0 && hvplayer::upperExtension(currentPlayingPath_) == "CUE";
    // A sheet's track opens at its own start: the place in it is sought once it plays.
    const auto outcome = openAudioFile(currentPlayingPath_, restartTrack_, sheet ? 0 : at);
    if (const auto p = mAudioPlayer(); sheet && outcome == hvplayer::OpenOutcome::Playing && p)
        p->cmdSeek(at);
}

// Clearing isStop_ before the open is what lets openPlayingRow step over failing rows instead of
// returning at its forward-and-stopped check.
void HVPlayerWindowController::runAgain(const std::function<void()>& open)
{
    isStop_ = false;
    open();
}

// -1 makes waitCountPass idle; only 0 and positive counts act.
void HVPlayerWindowController::resetWaitCount()
{
    runOnMain([this] { ui_->mSeekLabel->clear(); });
    waitCount_ = -1;
}

void HVPlayerWindowController::resetPlaybackTimeText()
{
    ui_->mSeekLabel->clear();
    ui_->mSeekSlider->setValue(0);
}

// Only states 1, 3, 6, 7 and 8 are served, and without a player the state is 0. A jump or drag
// sets isSeeking_, so one pass skips the A-B check and the text and then clears the flag. With A
// at 20 s, B at 60 s and the position at 61 s, playback is sought back to 20 s and the pass waits
// 0.5 s.
void HVPlayerWindowController::timeThreadPass()
{
    const auto p = mAudioPlayer();
    const long state = p ? p->mState() : 0;
    if (state == 5 || !(state == 1 || state == 3 || state == 6 || state == 7 || state == 8))
        return;
    if (!isSeeking_) {
        if (mBTime_ > 0 && (mCurrentTime_ < mATime_ || mCurrentTime_ >= mBTime_)) {
            mCurrentTime_ = mATime_.load();
            runOnMain([this, p] {
                p->cmdSeek(static_cast<float>(mCurrentTime_.load()));
                ui_->mSeekLabel->setText(QString::fromStdString(hvplayer::positionText(mCurrentTime_, mDurationTime_)));
                ui_->mSeekSlider->setValue(static_cast<int>(mCurrentTime_.load()));
            });
            sleep(0.5);
        }
        runOnMain([this] { updatePlaybackTimeText(); });
    }
    isSeeking_ = false;
    // State 8 hands the end to trackEnded as a reported end.
    if (state == 8)
        runOnMain([this, p] { trackEnded(p, true); });
}

// The open serial comes from openOf(p); 0, a serial that is no longer current, one already moved
// on from, or a held play lock all make the end wait or be ignored. movedOnSerial_ is set before
// each move, so a second call for the same open does nothing.
void HVPlayerWindowController::trackEnded(const std::shared_ptr<HVAudioPlayer>& p, bool reported)
{
    const std::uint64_t open = openOf(p);
    // Acted upon once, and only while no later open (one that failed without replacing the
    // player) has taken over; under an open in progress the end waits for the next pass.
    if (open == 0 || open != sequencer_.current() || movedOnSerial_ == open || playLock())
        return;
    if (p->isBroken()) {
        playerFailed(p, hvplayer::OpenOutcome::Broken, p->mPlayingFilePath(),
                     platform::ui::localized("A broken music file. Please check!"));
        return;
    }
    const int mode = HVGlobalData::theGlobalData().repeatMode();
    const auto count = static_cast<std::int64_t>(listCount());
    const auto endOfList = [this] {
        indexReset();
        stopMusicFile();
        scrollRowToVisiblePlaylist(playingIndex());
    };
    // An unreported end comes from updatePlaybackTimeText (an overrun or many broken reads): the
    // list steps on whatever the repeat mode, and it stops when no next row is given.
    if (!reported) {
        movedOnSerial_ = open;
        if (!setPlayIndexNext()) {
            stopMusicFile();
            return;
        }
        platform::log("+++ repeatMode:" + std::to_string(mode));
        if (mode == 2 && playingIndex() >= static_cast<std::int64_t>(listCount())) {
            platform::log("updatePlaybackTimeText:End of Play list, Stop Playing");
            endOfList();
        } else {
            playAudioWithIndex();
        }
        return;
    }
    if (mode == 2)
        return;  // the player itself stops after the track ("stopaudio-notification")
    // In repeat mode 3 with 4 rows and the playing index at 3, 3+1 >= 4 ends the list: the window
    // goes back to the first row and stops.
    if (mode == 3) {
        platform::log("Check end of list " + std::to_string(playingIndex()) + " >= " + std::to_string(count));
        if (playingIndex() + 1 >= count) {
            movedOnSerial_ = open;
            platform::log("updatePlaybackTime:End of Play list, Stop Playing");
            endOfList();
            return;
        }
    }
    movedOnSerial_ = open;
    // A sheet with a track left moves on inside the player; otherwise the next row of the list
    // opens.
    if (p->isCue() && static_cast<std::size_t>(p->cueIndex() + 1) < p->cueTracks().size()) {
        p->cmdNext(true);
    } else if (setPlayIndexNext()) {
        playAudioWithIndex();
    }
}

// Reads the player's sample time and turns it into whole seconds, settles the open once time runs,
// catches overruns, moves cue sheets on, triggers one playlist add or update, and starts a
// cross-fade.
void HVPlayerWindowController::updatePlaybackTimeText()
{
    const auto p = mAudioPlayer();
    if (!p)
        return;
    auto& g = HVGlobalData::theGlobalData();
    double sampleTime = 0;
    const bool haveTime = p->getCurrentTime(sampleTime) == platform::kAudioOk;
    mDurationTime_ = p->mDurationTime();
    const long dur = static_cast<long>(mDurationTime_.load());
    ui_->mSeekSlider->setMaximum(static_cast<int>(dur));
    if (p->mState() == 8) {
        // A finished track shows full time: at 200 s this is "03:20 / 03:20".
        ui_->mSeekLabel->setText(QString::fromStdString(hvplayer::positionText(dur, dur)));
        ui_->mSeekSlider->setValue(static_cast<int>(dur));
    }
    const double rate = p->mAudioStreamBasicDesc().sampleRate;
    if (haveTime && rate > 0) {
        // Example: started at 30 s with 441000 samples at 44100 Hz and an audio time of 0 gives
        // trunc(30 + 10 - 0) = 40 s.
        const long secs = static_cast<long>(std::trunc(std::trunc(p->mStartedTime()) + sampleTime / rate -
                                                       static_cast<double>(p->mAudioTime())));
        // The first pass with time above 0 settles the open as Playing.
        if (secs > 0)
            settleOpen(openOf(p), hvplayer::OpenOutcome::Playing, p->mPlayingFilePath(), QString());
        mCurrentTime_ = static_cast<double>(secs);
        ui_->mSeekLabel->setText(QString::fromStdString(hvplayer::positionText(secs, dur)));
        ui_->mSeekSlider->setValue(static_cast<int>(secs));
        const int mode = g.repeatMode();
        // Running more than 4 s past the end counts as an end: with a duration of 200 s, 205 s
        // triggers it, and so do more than 10 broken reads.
        if (secs - 4 > dur || p->brokenFileCount() > 10) {
            trackEnded(p, false);
            return;
        }
        // For a sheet track whose duration differs from the file's, reaching the end records the
        // audio time in whole seconds and moves to the next track.
        if (p->isCue() && secs >= mDurationTime_ && p->mFileDurationTime() != dur) {
            p->setMAudioTime(static_cast<long>(sampleTime / rate));
            p->cmdNext(true);
        }
        if (dur != 0) {
            // Both are one-shot flags and wait until the duration is known; the add is skipped
            // during a reopen.
            if (isPlaylistNeedAdd_ && !isRestart_) {
                isPlaylistNeedAdd_ = false;
                addPlaylistIfNeed();
            } else if (isPlaylistNeedUpdate_) {
                isPlaylistNeedUpdate_ = false;
                updatePlaylistIfNeed();
            }
        }
        hvplayer::CrossFadeInput in;
        in.crossFade = g.hvCrossFadeOut();
        in.duration = mDurationTime_;
        in.secs = secs;
        in.dacMode = g.isDACModeOn();
        in.isCue = p->isCue();
        in.isAudioCD = p->mAudioDecoder().isAudioCD();
        in.repeatMode = mode;
        in.playingIndex = playingIndex();
        in.count = listCount();
        // isDoCrossFade_ is set only once a next row was actually chosen, and only then does the
        // row open.
        if (!playLock() && hvplayer::crossFadeDue(in) && setPlayIndexNext()) {
            isDoCrossFade_ = true;
            playAudioWithIndex();
        }
    }
    // Labels take the sheet's title and artist unless they read "Unknown"; the file name is shown
    // whenever the sheet gives one.
    if (p->isCue()) {
        if (auto t = p->cueTitle(); t && *t != "Unknown") {
            ui_->mTitleLabel->setText(QString::fromStdString(*t));
            ui_->mTitleLabel->setToolTip(QString::fromStdString(*t));
        }
        if (auto a = p->cueArtist(); a && *a != "Unknown") {
            ui_->mArtistLabel->setText(QString::fromStdString(*a));
            ui_->mArtistLabel->setToolTip(QString::fromStdString(*a));
        }
        if (auto f = p->cueFilename()) {
            ui_->mFileNameLabel->setText(QString::fromStdString(*f));
            ui_->mFileNameLabel->setToolTip(QString::fromStdString(*f));
        }
    }
}

// Counts down once per waitCountLoop pass: 3 shows "-03 Second", then 2 and 1; at 0 the label is
// cleared and the count becomes -1, after which nothing happens.
void HVPlayerWindowController::waitCountPass()
{
    const int count = waitCount_;
    if (count > 0) {
        runOnMain([this, count] {
            ui_->mSeekLabel->setText(QString::asprintf("-%02d ", count) + platform::ui::localized("Second"));
        });
        waitCount_ = count - 1;
    } else if (count == 0) {
        runOnMain([this] { ui_->mSeekLabel->clear(); });
        waitCount_ = -1;
    }
}

// Runs until isExitThread_ is set; each round is one pass plus 1 s, so a pass that jumps back in
// the A-B loop takes 1.5 s in all.
void HVPlayerWindowController::timeThreadLoop()
{
    while (!isExitThread_) {
        timeThreadPass();
        sleep(1.0);
    }
}

void HVPlayerWindowController::waitCountLoop()
{
    while (!isExitThread_) {
        waitCountPass();
        sleep(1.0);
    }
}
