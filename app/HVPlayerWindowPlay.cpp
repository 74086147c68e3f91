// The play road: every request to play something, the SACD track cache, cross-fade tails,
// the open panel and the playlist hand-off.
#include "app/HVPlayerWindowController.h"
#include "app/HVDropTargets.h"

#include "app/HVPlayerWindowUi.h"
#include "core/CueFiles.h"
#include "core/HVCueParser.h"
#include "core/HVFolderGrant.h"
#include "core/HVGlobalData.h"
#include "core/HVMetaPaser.h"
#include "core/HVPlaylistEditing.h"
#include "core/PlaylistEntry.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/Localized.h"
#include "platform/ui/Modal.h"
#include "platform/ui/NamedImage.h"

#include <QCoreApplication>
#include <QLabel>

#include <fstream>
#include <set>
#include <utility>

namespace note = platform::notification;
namespace fs = platform::fs;
using platform::ui::localized;

std::string HVPlayerWindowController::isoTrackFolder() const
{
    // A folder of its own: the converter keeps its intermediate files in the temp folder.
    return HVGlobalData::theGlobalData().HV_CONVERT_TEMP_FOLDER() + "/sacd";
}

hvplayer::OpenOutcome HVPlayerWindowController::openAudioFile(const std::string& path, long track, float startPos)
{
    using hvplayer::OpenOutcome;
    auto& g = HVGlobalData::theGlobalData();
    const HVPlaySequencer::Open open(sequencer_);
    openProblem_.reset();
    mATime_ = mBTime_ = 0;
    mATimeOn_ = mBTimeOn_ = false;
    isFileNotFound_ = false;
    postToMain([this] { setABRepeatButton(); });
    if (path.empty())
        return OpenOutcome::Refused;
    if (!HVGlobalData::checkValidMusicFile(path))
        return OpenOutcome::Refused;
    std::string playPath = path;
    if (!HVGlobalData::checkInternetUrl(path)) {
        if (!fs::exists(path)) {
            notFoundCount_ += 1;
            setErrorMessage(std::nullopt);
            return OpenOutcome::Missing;
        }
        notFoundCount_ = 0;
        isoCurIndex_ = 0;
        isISODSD_ = false;  // an extraction under way goes on: its end clears isIOSMounting_
        const std::string ext = hvplayer::upperExtension(path);
        if (ext == "CUE") {
            if (!fs::isReadable(path))
                HVFolderGrant::doAllowPowerBox();
            HVCueParser parser;
            const std::optional<nlohmann::json> tracks = parser.doParse(path);
            if (tracks && tracks->is_array() && !tracks->empty() && (*tracks)[0].is_object()) {
                const std::string folder = fs::deletingLastPathComponent(path);
                const std::string name = (*tracks)[0].value("filename", std::string());
                if (const auto found = cuefile::findForPlayer(folder, name)) {
                    const std::string image = fs::joinPath(folder, *found);
                    if (!fs::isReadable(image)) {
                        platform::log("CUE_doPowerBoxfile=" + image);
                        HVFolderGrant::doAllowPowerBox();
                    }
                }
            }
        } else if (ext == "ISO") {
            if (!sacdBranch(path, track, playPath))
                return OpenOutcome::Refused;
            if (playPath.empty())
                return OpenOutcome::Extracting;  // the mount watcher plays the track
        } else if (!fs::isReadable(path)) {
            if (auto p = mAudioPlayer())
                p->setMState(0);
            HVFolderGrant::doAllowPowerBox();
        }
        if (HVPlaylistEditing::isPlaylistExtension(hvplayer::upperExtension(playPath)))
            return handOff(playPath, path);
    }

    std::shared_ptr<HVAudioPlayer> old;
    {
        std::lock_guard lock(playerMutex_);
        old = mAudioPlayer_;
    }
    if (isDoCrossFade_ && old) {
        {
            std::lock_guard lock(playerMutex_);
            mPrevAudioPlayer_ = old;
        }
        std::lock_guard tails(tailMutex_);
        crossFadeTails_.emplace_back([this, old] { crossFadeOut(old); });
        isDoCrossFade_ = false;
    } else if (old) {
        joinReplacedFile();
        isDoCrossFade_ = false;
        g.setIsPlaying(false);
        old->stopAudioQueue();
        old->removeAudioQueue();
    }
    std::shared_ptr<HVAudioPlayer> player = deps_.makePlayer();
    {
        std::lock_guard lock(playerMutex_);
        mAudioPlayer_ = player;
        playerSerial_ = sequencer_.current();
    }
    if (deps_.startThreads)
        startThread(timeThread_, &HVPlayerWindowController::timeThreadLoop);
    mDurationTime_ = 0;
    loadAbandoned_ = false;
    player->cmdOpen(playPath, track, startPos);
    // A stream's open waits for the network, a file's load for its disk (one spun down, a network
    // disk that hangs): the main thread goes on serving meanwhile.
    const bool stream = HVGlobalData::checkInternetUrl(playPath);
    waitForLoad(player, stream, platform::mainQueue().isMainThread());
    // Otherwise a later open (one not kept for after this one, from the open panel) took the
    // window over, or the window quits.
    if (mAudioPlayer() == player) {
        rowMarks_.clear(path);  // a failure to start marks it again
        runOnMain([this] { displayAudioInfo(); });
        if (!isRestart_)
            insertPlayedListArray();
        isPlaylist_ = false;
        scrollRowToVisiblePlaylist(playingIndex());
        post(note::mainplay);
        isStop_ = false;
    }
    return OpenOutcome::Playing;
}

hvplayer::OpenOutcome HVPlayerWindowController::handOff(const std::string& list, const std::string& requested)
{
    const bool listRow = isPlaylist_ && rowPath(playingIndex()) == requested;
    // A list that names itself, or lists naming each other, add their entries once in a run.
    if (listRow && !sequencer_.firstInRun(list)) {
        platform::log("Handed over once in this run: " + list);
        return hvplayer::OpenOutcome::HandedOff;
    }
    std::string problem;
    if (addPlaylistFile(list, listRow, &problem))
        return hvplayer::OpenOutcome::HandedOff;
    // A row is marked and stepped over; a file handed over alone is told once the open ended.
    openProblem_ = localized("The playlist file could not be read.");
    if (!listRow)
        afterRoad([list, problem] { showUnreadable(list, problem); });
    return hvplayer::OpenOutcome::Refused;
}

void HVPlayerWindowController::joinReplacedFile()
{
    if (!isPlaylistNeedAdd_ || isRestart_)
        return;
    isPlaylistNeedAdd_ = false;
    // The row the new open takes stays the playing one.
    const std::int64_t row = playingIndex();
    const std::int64_t selected = seletedIndex_;
    const bool listRow = isPlaylist_;
    addPlaylistIfNeed();
    if (listRow) {
        playRow(row);
        seletedIndex_ = selected;
    }
}

void HVPlayerWindowController::waitForLoad(const std::shared_ptr<HVAudioPlayer>& player, bool stream, bool serveMain)
{
    const auto settled = [&] {
        if (loadAbandoned_ || isExitThread_ || mAudioPlayer() != player)
            return true;
        // A row or a command chosen meanwhile takes the window over: a stream that cannot be
        // reached or a disk that hangs holds no one. Only once the player has read the open from
        // its one-slot command, which a command given to it next would otherwise replace unread.
        if (sequencer_.choiceWaiting() && player->mAudioCMD() != HVAudioPlayer::kOpen)
            return true;
        // A stream's open waits for the network (up to its time-out): until it is reached or
        // given up, so that its tags are never read from a stream that cannot be reached.
        return player->mLoaded() && (!stream || player->inputState() != HVAudioPlayer::InputState::Pending);
    };
    constexpr int kSlices = 10;  // of each 0.1 s step on the main thread
    for (int i = 0; i < 101 && !settled(); ++i) {
        if (!serveMain) {
            deps_.roadSleeper->sleepFor(std::chrono::milliseconds(100));
            continue;
        }
        for (int slice = 0; slice < kSlices && !settled(); ++slice) {
            QCoreApplication::processEvents();
            deps_.roadSleeper->sleepFor(std::chrono::milliseconds(100 / kSlices));
        }
    }
}

void HVPlayerWindowController::afterRoad(std::function<void()> report)
{
    if (!sequencer_.defer(HVPlaySequencer::Kind::Report, report))
        report();
}

bool HVPlayerWindowController::sacdBranch(const std::string& path, long track, std::string& playPath)
{
    if (isIOSMounting_)
        return false;  // one extraction at a time
    if (!deps_.makeIsoMounter) {
        setErrorMessage(localized("The file can not be played."));
        return false;
    }
    if (!fs::isReadable(path))
        HVFolderGrant::doAllowPowerBox();
    isISODSD_ = true;
    isoFilePath_ = path;
    isoCurIndex_ = static_cast<std::uint64_t>(std::max(0L, track));
    // The disc query runs on a mounter of its own, never on one that extracts.
    const std::optional<nlohmann::json> info = deps_.makeIsoMounter()->getIOSMetaInfomation(path);
    isoHashStr_ = info ? HVGlobalData::MD5(info->dump()) : std::string();
    isoMetaDic_ = info && info->is_object() ? *info : nlohmann::json();
    if (!info || !info->is_object() || !info->contains("track"))
        return false;
    const std::uint64_t count = info->value("tracks", std::uint64_t{0});
    isoTrackCount_ = count;
    const std::string folder = isoTrackFolder();
    const std::string digestFile = folder + "/iso.md5";
    if (hvplayer::sacdCacheReusable(platform::readWholeFile(digestFile), isoHashStr_, count, folder)) {
        playPath = hvplayer::sacdTrackPath(folder, isoCurIndex_ + 1);
        return true;
    }
    fs::removeAll(folder);
    HVGlobalData::checkValidDirectoryAndMakeDirIfNeed(folder);
    std::shared_ptr<HVIsoMounter> mounter = deps_.makeIsoMounter();
    if (!mounter->extractDSDFromISO(path, folder)) {
        setErrorMessage(localized("The file can not be played."));
        return false;
    }
    isIOSMounting_ = true;
    isISOCancel_ = false;
    {
        std::lock_guard lock(playerMutex_);
        isoExtractor_ = mounter;
    }
    if (auto p = mAudioPlayer()) {
        p->stopAudioQueue();
        p->removeAudioQueue();
    }
    if (mountThread_.joinable())
        mountThread_.join();
    mountThread_ = std::thread(&HVPlayerWindowController::doMountISO, this, std::move(mounter), path,
                               isoCurIndex_.load(), count, sequencer_.current());
    playPath.clear();
    return true;
}

void HVPlayerWindowController::doMountISO(std::shared_ptr<HVIsoMounter> mounter, std::string iso,
                                          std::uint64_t index, std::uint64_t trackCount, std::uint64_t open)
{
    postToMain([this] { showISOProgressView(); });
    const auto poll = [this] { deps_.roadSleeper->sleepFor(std::chrono::milliseconds(100)); };
    while (mounter->isRunning() && !isISOCancel_ && !isExitThread_) {
        maxProgress_ = 1;
        curProgress_ = static_cast<double>(mounter->totalPercent()) / 100.0;
        doUpdateProgressBar();
        poll();
    }
    if (isISOCancel_ || isExitThread_)
        mounter->cancel();
    // A cancelled run may still be closing its files: the folder is free only once it stopped.
    while (mounter->isRunning() && !isExitThread_)
        poll();
    const bool ok = mounter->succeeded() && !isISOCancel_;
    const std::vector<std::string> damage = mounter->damageReports();
    {
        std::lock_guard lock(playerMutex_);
        if (isoExtractor_ == mounter)
            isoExtractor_.reset();
    }
    // The end is settled once no open is in progress, as any report is.
    const auto finish = [this, ok, damage, iso, index, trackCount, open] {
        hideProgressView();
        isIOSMounting_ = false;
        if (isISOCancel_)
            return;
        const std::string folder = isoTrackFolder();
        bool complete = ok;
        for (std::uint64_t t = 1; complete && t <= trackCount; ++t)
            complete = fs::exists(hvplayer::sacdTrackPath(folder, t));
        if (!complete) {
            // Without every track the next request would extract again, and again. The open
            // ends without playing: the list goes on past it.
            if (settleOpen(open, hvplayer::OpenOutcome::Refused, iso, localized("The file can not be played.")) ==
                hvplayer::NextStep::Step)
                playAudioWithIndex();
            return;
        }
        // Written only now, so a cancelled or failed run is never taken for a complete one.
        platform::writeFileAtomically(folder + "/iso.md5", isoHashStr_);
        // A later request (a file handed over meanwhile) keeps the window: the tracks wait.
        if (open == sequencer_.current())
            openAudioFile(iso, static_cast<long>(index), 0);
        // Tracks from a damaged disc play, silent where it could not be decoded; the window says
        // which they are.
        if (!damage.empty()) {
            QStringList lines;
            for (const std::string& line : damage)
                lines.push_back(QString::fromStdString(line));
            platform::ui::showAlert(lines.join(QStringLiteral("\n")), QString());
        }
    };
    postToMain([this, finish] { afterRoad(finish); });
}

void HVPlayerWindowController::crossFadeOut(std::shared_ptr<HVAudioPlayer> player)
{
    const int c = HVGlobalData::theGlobalData().hvCrossFadeOut();
    if (c >= 0)
        for (int i = 0; i < c + 1 && !isExitThread_; ++i)
            sleep(1.0);
    if (player) {
        player->stopAudioQueue();
        player->removeAudioQueue();
    }
    std::lock_guard lock(playerMutex_);
    if (mPrevAudioPlayer_ == player)
        mPrevAudioPlayer_.reset();
}

void HVPlayerWindowController::openAudioFormApp(const std::string& path)
{
    openAudioFormAppRequest(path);
}

bool HVPlayerWindowController::openAudioFormAppRequest(const std::string& path)
{
    // Handed over while another file opens: it plays once that open has ended, in its turn.
    if (sequencer_.defer(HVPlaySequencer::Kind::HandOver, [this, path] { openAudioFormAppRequest(path); })) {
        platform::log("Handed over while an open is in progress, played after it: " + path);
        return true;
    }
    sequencer_.beginRun();
    isRestart_ = false;
    const auto outcome = openAudioFile(path, 0, 0);
    const bool ok = hvplayer::openTaken(outcome);
    if (hvplayer::openGoesOn(outcome)) {
        post(note::mainplay);
        isStop_ = false;
    } else if (outcome == hvplayer::OpenOutcome::Refused) {
        // A file another program handed over is never dropped unsaid.
        if (openProblem_)
            setErrorMessage(*openProblem_);
        else
            sayRefused(path);
    }
    return ok;
}

void HVPlayerWindowController::sayRefused(const std::string& path)
{
    platform::log("Not a file the player plays: " + path);
    setErrorMessage(localized("The file can not be played."));
}

QString HVPlayerWindowController::openFailureText() const
{
    if (openProblem_)
        return *openProblem_;
    // Only a file the road found missing is called missing: one it refused (an extension
    // outside the audio list, an image without disc information) exists.
    return localized(isFileNotFound_ ? "File does not exist." : "The file can not be played.");
}

void HVPlayerWindowController::showOpenFailure(bool clearFileName, bool setAlbumArt)
{
    ui_->mTitleLabel->clear();
    ui_->mArtistLabel->clear();
    setErrorMessage(openFailureText());
    if (clearFileName)
        ui_->mFileNameLabel->clear();
    showDefaultArtwork(setAlbumArt);
}

void HVPlayerWindowController::beginRowOpen(std::int64_t row)
{
    seletedIndex_ = row;
    playRow(row);
    isPlaylist_ = true;
    isRestart_ = false;
}

void HVPlayerWindowController::playRow(std::int64_t row)
{
    const HVRowsRef list = HVGlobalData::theGlobalData().curPlayList();
    if (!list) {
        playing_.point(row);
        return;
    }
    list->read([&](const HVRows& rows) { playing_.play(row, rows); });
}

void HVPlayerWindowController::followPlayingRow()
{
    if (const HVRowsRef list = HVGlobalData::theGlobalData().curPlayList())
        list->read([&](const HVRows& rows) { playing_.follow(rows); });
}

void HVPlayerWindowController::showList(const HVRowsRef& list)
{
    HVGlobalData::theGlobalData().setCurPlayList(list);
    followPlayingRow();
}

std::int64_t HVPlayerWindowController::storedPlayingIndex() const
{
    return HVGlobalData::theGlobalData().playList()->read([&](const HVRows& rows) { return playing_.indexIn(rows); });
}

void HVPlayerWindowController::markRow(std::int64_t row, const std::string& path, const QString& message)
{
    if (!path.empty() && rowPath(row) == path)
        markFile(path, message);
}

void HVPlayerWindowController::markMissingFiles(const std::vector<std::string>& paths)
{
    const QString message = localized("File does not exist.");
    for (const std::string& path : paths)
        rowMarks_.mark(path, message);
    refreshPlaylistTable();
}

void HVPlayerWindowController::markFile(const std::string& path, const QString& message)
{
    rowMarks_.mark(path, message);
    refreshPlaylistTable();
}

void HVPlayerWindowController::stopOnFailedRow()
{
    if (auto p = mAudioPlayer())
        p->cmdStop();
    isStop_ = true;
    failedOpens_ = 0;
    post(note::artpause);
    post(note::mainpause);
    postToMain([this] { resetPlaybackTimeText(); });
}

std::uint64_t HVPlayerWindowController::openOf(const std::shared_ptr<HVAudioPlayer>& player) const
{
    std::lock_guard lock(playerMutex_);
    return player && player == mAudioPlayer_ ? playerSerial_ : 0;
}

hvplayer::NextStep HVPlayerWindowController::settleOpen(std::uint64_t open, hvplayer::OpenOutcome outcome,
                                                        const std::string& path, const QString& message, bool forward)
{
    using hvplayer::NextStep;
    using hvplayer::OpenOutcome;
    if (open == 0 || open != sequencer_.current()) {
        // A later request took the window over: only the file's rows tell.
        if (outcome != OpenOutcome::Playing && outcome != OpenOutcome::HandedOff && !path.empty())
            markFile(path, message);
        return NextStep::Stay;
    }
    if (outcome == OpenOutcome::Playing) {
        failedOpens_ = 0;
        return NextStep::Stay;
    }
    if (movedOnSerial_.exchange(open) == open)
        return NextStep::Stay;  // this open's next step is taken
    const bool failed = outcome != OpenOutcome::HandedOff;  // a hand-off says nothing
    if (outcome == OpenOutcome::Broken)
        platform::log("Broken File : " + path);
    if (failed) {
        ui_->mTitleLabel->clear();
        ui_->mArtistLabel->clear();
        if (outcome == OpenOutcome::Broken)
            ui_->mArtistLabel->setText(message);
        else
            setErrorMessage(message);
        if (forward)
            ui_->mFileNameLabel->clear();
        showDefaultArtwork(forward);
    }
    isPlaylist_ = false;
    const bool fromList = !path.empty() && rowPath(playingIndex()) == path;
    if (fromList && failed)
        markFile(path, message);
    const std::size_t count = listCount();
    const std::int64_t missing = outcome == OpenOutcome::Missing ? notFoundCount_.load() : 0;
    NextStep step = hvplayer::afterFailedOpen(fromList, isStop_, HVGlobalData::theGlobalData().repeatMode(),
                                              ++failedOpens_, static_cast<std::size_t>(missing), count);
    if (step == NextStep::Step &&
        (!(forward ? setPlayIndexNext() : setPlayIndexPrev()) || playingIndex() < 0 ||
         playingIndex() >= static_cast<std::int64_t>(listCount())))
        step = NextStep::Stop;
    if (step == NextStep::Stop) {
        stopOnFailedRow();
        if (fromList && missing >= static_cast<std::int64_t>(hvplayer::kMissingRowsInARow))
            sayMissingRun(missing);
    }
    return step;
}

void HVPlayerWindowController::sayMissingRun(std::int64_t rows)
{
    const QString text = localized("%1 files in a row do not exist. Playback stopped.").arg(rows);
    platform::log("Stepping stopped: " + text.toStdString());
    setErrorMessage(text);
}

void HVPlayerWindowController::playerFailed(const std::weak_ptr<HVAudioPlayer>& failed, hvplayer::OpenOutcome outcome,
                                            const std::string& path, const QString& message)
{
    if (settleOpen(openOf(failed.lock()), outcome, path, message) == hvplayer::NextStep::Step)
        sequencer_.step([this] { playAudioWithIndex(); });
}

bool HVPlayerWindowController::openAudioFileWithTrack(const std::string& path, long track)
{
    isPlaylist_ = true;
    isRestart_ = false;
    if (hvplayer::openTaken(openAudioFile(path, track, 0)))
        return true;
    showOpenFailure(true, true);
    isPlaylist_ = false;
    return false;
}

void HVPlayerWindowController::openAudioIndexWithTrack(std::int64_t row, long track)
{
    if (sequencer_.defer(HVPlaySequencer::Kind::Choice, [this, row, track] { openAudioIndexWithTrack(row, track); }))
        return;
    const auto path = rowPath(row);
    if (!path)
        return;
    sequencer_.beginRun();
    beginRowOpen(row);
    if (hvplayer::openTaken(openAudioFile(*path, track, 0)))
        return;
    showOpenFailure(false, true);
    isPlaylist_ = false;
}

bool HVPlayerWindowController::openAudioWithIndex(std::int64_t row)
{
    const auto path = rowPath(row);
    if (!path)
        return false;
    beginRowOpen(row);
    initSoundDevice();
    if (hvplayer::openTaken(openAudioFile(*path, 0, 0)))
        return true;
    // Nothing of the previous entry stays on show.
    showOpenFailure(true, true);
    markRow(row, *path, openFailureText());
    isPlaylist_ = false;
    if (auto p = mAudioPlayer())
        p->cmdStop();
    return false;
}

void HVPlayerWindowController::doubleClick(std::int64_t row)
{
    resetWaitCount();
    // Chosen while another row opens: this one is opened once that open has ended.
    if (sequencer_.defer(HVPlaySequencer::Kind::Choice, [this, row] { doubleClick(row); }))
        return;
    // Below the last row, or a row gone since the click.
    if (row < 0 || static_cast<std::size_t>(row) >= listCount())
        return;
    sequencer_.beginRun();
    if (openAudioWithIndex(row)) {
        isStop_ = false;
        post(note::artplay);
    } else {
        isStop_ = true;
    }
}

void HVPlayerWindowController::openAudio()
{
    auto& g = HVGlobalData::theGlobalData();
    platform::ui::OpenPanelRequest request;
    request.chooseFiles = request.chooseFolders = request.multiple = true;
    request.startFolder = QString::fromStdString(g.lastOpenDir());
    for (const std::string& ext : g.codecList())
        request.fileTypes << QString::fromStdString(ext);
    const auto result = platform::ui::modal()->runOpenPanel(request);
    if (!result || result->paths.isEmpty())
        return;
    showList(g.playList());
    g.setIsMyPlaylist(true);
    const auto list = g.playList();
    const std::size_t oldCount = list->size();
    const std::string first = result->paths.front().toStdString();
    g.setLastOpenDir(fs::deletingLastPathComponent(first));
    sequencer_.beginRun();
    if (result->paths.size() == 1 && !fs::isFolder(first)) {
        isRestart_ = false;
        openAudioFile(first, 0, 0);
        return;
    }
    addPlayistFromArray(result->paths);
    if (g.playlistSort() == 0 && list->size() > oldCount) {
        if (!openAudioWithIndex(static_cast<std::int64_t>(oldCount)))
            return;
        scrollRowToVisiblePlaylist(playingIndex());
    }
}

void HVPlayerWindowController::setErrorMessage(const std::optional<QString>& message)
{
    auto show = [this, message] {
        if (message) {
            ui_->labelType->setText(*message);
        } else {
            ui_->labelType->setText(localized("File does not exist."));
            isFileNotFound_ = true;
        }
    };
    if (platform::mainQueue().isMainThread())
        show();
    else
        runOnMain(show);
}

std::size_t HVPlayerWindowController::listCount() const
{
    const auto list = HVGlobalData::theGlobalData().curPlayList();
    return list ? list->size() : 0;
}

std::optional<std::string> HVPlayerWindowController::rowPath(std::int64_t row) const
{
    const auto list = HVGlobalData::theGlobalData().curPlayList();
    if (!list || row < 0)
        return std::nullopt;
    const auto entry = list->at(static_cast<std::size_t>(row));
    const std::string* path = entry ? entry->text(PlaylistEntry::filepath) : nullptr;
    if (!path)
        return std::nullopt;
    return *path;
}
