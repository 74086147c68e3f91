/*
 * Runs one player: a detached thread polls one command slot and turns open, start, stop, play,
 * pause and seek into work on the decoder and the output queue, while queue callbacks refill
 * buffers and detect a track's end. Callbacks carry a registry id, not a pointer, so one arriving
 * after the player is gone does nothing. A load resolves a CUE sheet to its audio file and start
 * time; a start builds the queue from the decoder's output plan and primes every buffer; each
 * refill packs decoded blocks into one buffer. Queue state is taken under the audio lock, then
 * decodeLock_; paths and CUE fields under mutex_.
 */
#include "core/HVAudioPlayer.h"

#include "core/CueFiles.h"
#include "core/CueTrackEntry.h"
#include "core/HVGlobalData.h"
#include "core/HVSystemSound.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NamedLocks.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/AsciiCase.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unordered_map>

namespace {

namespace note = platform::notification;

std::recursive_mutex& audioMutex()
{
    // Every player asks for the same name, so they share one recursive lock guarding the queue,
    // its buffers and the refill state.
    return platform::namedLock(platform::lockname::audio);
}

void post(const char* name)
{
    platform::NotificationCenter::defaultCenter().post(name);
}

HVGlobalData& global()
{
    return HVGlobalData::theGlobalData();
}

template <class... Args>
std::string format(const char* fmt, Args... args)
{
    // Output longer than 511 characters is cut off.
    char line[512];
    std::snprintf(line, sizeof line, fmt, args...);
    return line;
}

platform::SampleFormat queueFormatFor(AVSampleFormat fmt)
{
    // Any format other than S16 and FLT, such as S32, is given to the queue as 32-bit integers.
    switch (fmt) {
    case AV_SAMPLE_FMT_S16:
        return platform::SampleFormat::Int16;
    case AV_SAMPLE_FMT_FLT:
        return platform::SampleFormat::Float32;
    default:
        return platform::SampleFormat::Int32;
    }
}

// Players by the id their queue callbacks carry, so a callback that comes late finds the
// player gone instead of touching freed memory.
struct Registry {
    std::mutex mutex;
    // Only weak references: the registry never keeps a player alive.
    std::unordered_map<std::uintptr_t, std::weak_ptr<HVAudioPlayer>> players;
    std::uintptr_t nextId = 1;
};

Registry& registry()
{
    // Made once and never destroyed, so static destruction at exit cannot take it away from a late
    // callback.
    static Registry* r = new Registry;
    return *r;
}

// The queue that last had metering switched on (identity only, never dereferenced).
std::atomic<const void*> lastMeteredQueue{nullptr};

} // namespace

std::shared_ptr<HVAudioPlayer> HVAudioPlayer::create(std::shared_ptr<platform::Sleeper> sleeper)
{
    std::shared_ptr<HVAudioPlayer> player(new HVAudioPlayer(std::move(sleeper)));
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        // Ids start at 1 and are never reused, so a late callback cannot reach a newer player
        // under an old id.
        player->registryId_ = r.nextId++;
        r.players[player->registryId_] = player;
    }
    player->threadRunning_ = true;
    // The thread holds its own strong reference, so the player is not destroyed before playLoop
    // returns.
    std::thread([player] { player->playLoop(); }).detach();
    return player;
}

HVAudioPlayer::HVAudioPlayer(std::shared_ptr<platform::Sleeper> sleeper)
    : sleeper_(std::move(sleeper)), mAudioDecoder_(std::make_unique<HVAudioDecoder>())
{
}

HVAudioPlayer::~HVAudioPlayer()
{
    {
        // Leaves the registry first, so callbacks from here on find nothing, then disposes the
        // queue under the audio lock.
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.players.erase(registryId_);
    }
    std::lock_guard lock(audioMutex());
    disposeQueueLocked();
}

std::shared_ptr<HVAudioPlayer> HVAudioPlayer::fromUserData(void* userData)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // userData is the id itself; lock() gives null once the player's last owner is gone.
    const auto it = r.players.find(reinterpret_cast<std::uintptr_t>(userData));
    return it == r.players.end() ? nullptr : it->second.lock();
}

void HVAudioPlayer::sleep(double seconds) const
{
    // Every wait of the player goes through the injected sleeper.
    sleeper_->sleepFor(std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds)));
}

// --- commands ---

void HVAudioPlayer::cmdOpen(const std::string& path, long track, double startPos)
{
    // The new file's state is reset along with the command; clearing brokenFileCount_ and
    // playedAudio_ makes isBroken judge this file alone.
    setPlayingFilePath(path);
    mStartPos_ = startPos;
    mLoaded_ = false;
    inputState_ = InputState::Pending;
    mAudioTime_ = 0;
    cuePlayTrack_ = track;
    store(kOpen);
    isSeeking_ = false;
    brokenFileCount_ = 0;
    playedAudio_ = false;
}

void HVAudioPlayer::cmdStart()
{
    store(kStart);
}

void HVAudioPlayer::cmdStop()
{
    mAudioTime_ = 0;
    isSeeking_ = false;
    store(kStop);
}

void HVAudioPlayer::cmdPlay()
{
    isSeeking_ = false;
    store(kPlay);
}

void HVAudioPlayer::cmdPause()
{
    store(kPause);
}

void HVAudioPlayer::cmdSeek(float seconds)
{
    // The target is stored before the command, so the loop reads it with the seek.
    mSeekPos_ = seconds;
    store(kSeek);
}

void HVAudioPlayer::didAudioCodecInit()
{
    platform::log("cmdStart->didAudioCodecInit");
    store(kStart);
}

// --- command thread ---

void HVAudioPlayer::playLoop()
{
    // Each pass takes at most one command and then sleeps a tenth of a second, so a command waits
    // up to that long plus whatever runs before it.
    platform::log("Enter Audio Play Loop..");
    for (;;) {
        // One atomic exchange: a command stored meanwhile is never lost nor run twice. The
        // player's own start (after a load, a play or a seek) runs before a command given while
        // it waited, which is read at the next poll. After a removal the thread ends even when
        // a later command took the slot.
        const std::int32_t cmd = removed_ ? kEnd : startPending_.exchange(false) ? kStart : mAudioCMD_.exchange(kNone);
        switch (cmd) {
        case kOpen:
            loadAudio();
            break;
        case kStart: {
            // A client stop between here and a failure changes the count, telling a failed start
            // apart from a wanted stop.
            const std::uint64_t stops = clientStops_;
            if (startAudioQueue())
                break;
            if (removed_ || clientStops_ != stops) {
                // Stopped or replaced meanwhile: the failure concerns no one any more.
                platform::log("start given up, the player was stopped");
                break;
            }
            platform::log("file open error, stop audio queue");
            // A failed start removes the player: removeAudioQueue sets removed_ and stores the end
            // command, so the loop ends on its next pass.
            global().setIsPlaying(false);
            post(note::updatetopbar);
            stopQueue();
            removeAudioQueue();
            post(note::filenotfound);
            break;
        }
        case kStop:
            // Cleared once the queue is stopped: a queue draining meanwhile sets the flag again.
            stopQueue();
            global().setIsPlaying(false);
            post(note::updatetopbar);
            break;
        case kPlay:
            playAudio();
            break;
        case kPause:
            pauseAudio();
            break;
        case kSeek:
            seekAudio(mSeekPos_.load());
            break;
        case kEnd:
            threadRunning_ = false;
            return;
        default:
            break;
        }
        sleep(0.1);
    }
}

void HVAudioPlayer::loadAudio()
{
    const std::string path = mPlayingFilePath();
    // Paths under four characters are ignored.
    if (path.size() < 4)
        return;
    mState_ = 0;
    {
        std::lock_guard lock(mAudioDecoder_->decoderLock());
        // The ready mark is cleared under the decoder's lock before anything of the new file is
        // read.
        mAudioDecoder_->setIsCodecReady(false);
    }
    if (platform::asciiUpper(platform::fs::pathExtension(path)) == "CUE") {
        if (!loadCue())
            return;
    } else {
        std::lock_guard lock(mutex_);
        cueFilePath_.clear();
        isCue_ = false;
        cueIndex_ = -1;
    }
    const std::string playing = mPlayingFilePath();
    platform::log("File path: " + playing);
    const std::string ext = platform::asciiLower(platform::fs::pathExtension(playing));
    // Checked on the resolved path, so a CUE sheet is judged by its audio file; the flag is only
    // ever set here.
    if (ext == "dsf" || ext == "dff")
        mAudioDecoder_->setIsDSDFormat(true);

    // The previous file's queue and open decoder go before the new codec is prepared.
    releaseQueue();
    initAudio();

    HVGlobalData& g = global();
    // A negative cross-fade value makes the load wait 1 − v whole seconds, with v read again after
    // the notice: -2 waits three seconds, a value that became positive meanwhile waits none.
    if (g.hvCrossFadeOut() < 0) {
        post(note::waitcount);
        const int v = g.hvCrossFadeOut();
        if (v <= 0)
            for (int i = 0; i < 1 - v; ++i)
                sleep(1.0);
        g.setIsNextPlay(false);
    }
}

bool HVAudioPlayer::loadCue()
{
    const std::string sheet = mPlayingFilePath();
    auto parser = std::make_unique<HVCueParser>();
    // A sheet that fails to parse counts as having no tracks.
    nlohmann::json tracks = parser->doParse(sheet).value_or(nlohmann::json::array());
    const long count = parser->cdTracks();
    const long wanted = cuePlayTrack_.load();
    // wanted 0 or below plays from the first track at the current start position; wanted n from 1
    // to count selects that track and its start, e.g. wanted 3 gives index 2 and mStartPos_ =
    // cueStart(2).
    const bool valid = count >= 1 && wanted <= count;
    const std::string folder = platform::fs::deletingLastPathComponent(sheet);
    std::string filename;
    {
        std::lock_guard lock(mutex_);
        // The album fields, parser and tracks are replaced even when the choice proves invalid.
        cueAlbum_ = parser->cdAlbum();
        cueAlbumArtist_ = parser->cdAlbumArtist();
        cueParser_ = std::move(parser);
        cueTracks_ = std::move(tracks);
        cueFilePath_ = sheet;
        if (valid) {
            const long index = wanted >= 1 ? wanted - 1 : 0;
            cueIndex_ = index;
            if (wanted >= 1)
                mStartPos_ = cueStart(index);
            filename = cueTracks_[index].value(CueTrackEntry::filename, std::string());
        }
    }
    if (!valid) {
        // No tracks, or a track number past the sheet's end.
        isCue_ = false;
        cueIndex_ = -1;
        post(note::fileinvaild);
        return false;
    }
    isCue_ = true;
    {
        std::lock_guard lock(mutex_);
        cueTitle_ = getCueTitle();
        cueArtist_ = getCuePerformer();
    }
    // Besides giving the result, this points the playing path at the found file or at the name the
    // player would use.
    std::optional<std::string> found = findValidCuePath(filename, folder);
    {
        std::lock_guard lock(mutex_);
        cueFilename_ = found;
    }
    if (!found) {
        isCue_ = false;
        cueIndex_ = -1;
        post(note::fileinvaild);
        return false;
    }
    return true;
}

void HVAudioPlayer::initAudio()
{
    // Waits at most 11 × 10 ms for the start to be ready, then goes on regardless.
    for (int i = 0; i < 11 && !isStartReady_; ++i)
        sleep(0.01);
    // A CUE track's clock counts from its own start, while mStartPos_ stays the offset in the
    // file.
    mStartedTime_ = isCue_ ? 0.0 : mStartPos_.load();
    mDurationTime_ = 1.0;
    mAudioDecoder_->initCodec();
    mState_ = 1;
    mStopped_ = false;
    mLoaded_ = true;
    platform::log("cmdStart->initAudio");
    // The loop runs the start on its next pass, before any command stored meanwhile.
    startPending_ = true;
    mFileDurationTime_ = static_cast<long>(mAudioDecoder_->duration());
    mState_ = 3;
    global().setIsPlaying(true);
}

void HVAudioPlayer::playAudio()
{
    mStopped_ = false;
    // Already playing: only the stopped mark is cleared and no second start is asked for.
    if (mState_ == 3)
        return;
    platform::log("cmdStart->playAudio");
    startPending_ = true;
    mState_ = 3;
    global().setIsPlaying(true);
}

void HVAudioPlayer::pauseAudio()
{
    mStopped_ = false;
    // Nothing to pause before the queue has started.
    if (!mStarted_)
        return;
    const std::shared_ptr<platform::AudioQueue> queue = mAudioQueue();
    if (!queue)
        return;
    bool resume = false;
    {
        // Under the refill's locks: a refill that finds the track drained keeps a pause set
        // here, and one already done is seen by the resume.
        std::lock_guard audio(audioMutex());
        std::lock_guard decode(decodeLock_);
        // The choice is made under both locks; the queue itself is paused or resumed afterwards,
        // outside them.
        resume = mState_ == 4;
        if (!resume) {
            mState_ = 4;
            global().setIsPlaying(false);
        }
    }
    if (resume) {
        resumeQueue(*queue);
        global().setIsPlaying(true);
        post(note::updatetopbar);
        post(note::artplay);
        post(note::mainplay);
        platform::log("artplay-notification");
    } else {
        post(note::updatetopbar);
        queue->pause();
        post(note::artpause);
        post(note::mainpause);
        platform::log("artpause-notification");
    }
}

void HVAudioPlayer::seekAudio(float t)
{
    // Ignored in state 1, which initAudio and createAudioQueue set while a file is prepared.
    if (mState_ == 1)
        return;
    const int whole = static_cast<int>(t);
    // The log shows the target as minutes and seconds: 125.7 gives "02:05".
    platform::log(format("Seek[%f] : %02d:%02d", mStartPos_.load(), whole / 60, whole % 60));
    mStopped_ = false;
    if (!mStarted_)
        return;
    isSeeking_ = true;
    const bool audioCD = mAudioDecoder_->isAudioCD();
    {
        // No refill may mix audio from before the seek into a buffer played after it.
        std::lock_guard audio(audioMutex());
        std::lock_guard decode(decodeLock_);
        // Except for an Audio CD the queue is stopped at once and reset, dropping the buffers it
        // held.
        if (!audioCD && mAudioQueue_) {
            mAudioQueue_->stop(true);
            mAudioQueue_->reset();
        }
        // A CUE track seeks relative to its start in the file: a track at 180 s sought to 30 s
        // lands at 210 s.
        mAudioDecoder_->seekTime(isCue_ ? mStartPos_.load() + t : t);
        // A block left over from before the seek must not reach a buffer played after it.
        pending_.clear();
        pendingSent_ = 0;
        mFinished_ = false;
    }
    if (audioCD) {
        std::lock_guard audio(audioMutex());
        double sampleTime = 0;
        if (mAudioQueue_ && mAudioQueue_->getCurrentTime(sampleTime) == platform::kAudioOk)
            diffTimeStampe_ = t * mAudioStreamBasicDesc_.sampleRate - sampleTime;
    } else {
        mStartedTime_ = t;
        platform::log("cmdStart->seekAudio");
        // The next pass resumes the started queue and refills its free buffers from the new
        // position.
        startPending_ = true;
    }
    mAudioTime_ = 0;
    mState_ = 3;
    global().setIsPlaying(true);
    isSeeking_ = false;
    std::lock_guard lock(mAudioDecoder_->decoderLock());
    // Set again under the decoder's lock once the seek is done.
    mAudioDecoder_->setIsCodecReady(true);
}

// --- CUE tracks ---

std::optional<std::string> HVAudioPlayer::getCueTitle() const
{
    std::lock_guard lock(mutex_);
    const long i = cueIndex_;
    // Null without a valid current track or without a title for it.
    if (i < 0 || static_cast<std::size_t>(i) >= cueTracks_.size() || !cueTracks_[i].contains(CueTrackEntry::title))
        return std::nullopt;
    const long count = cueParser_ ? cueParser_->cdTracks() : 0;
    // For the second of twelve tracks this gives "[2/12] " followed by the title.
    return format("[%ld/%ld] ", i + 1, count) + cueTracks_[i].value(CueTrackEntry::title, std::string());
}

std::optional<std::string> HVAudioPlayer::getCuePerformer() const
{
    std::lock_guard lock(mutex_);
    const long i = cueIndex_;
    if (i < 0 || static_cast<std::size_t>(i) >= cueTracks_.size() || !cueTracks_[i].contains(CueTrackEntry::artist))
        return std::nullopt;
    return cueTracks_[i].value(CueTrackEntry::artist, std::string());
}

std::optional<std::string> HVAudioPlayer::findValidCuePath(const std::string& filename, const std::string& directory)
{
    const std::optional<std::string> found = cuefile::findForPlayer(directory, filename);
    // The playing path is rewritten even when no file was found, using the name the player would
    // give it.
    setPlayingFilePath(platform::fs::joinPath(directory, found.value_or(cuefile::playerName(directory, filename))));
    return found;
}

void HVAudioPlayer::cmdNext(bool follow)
{
    std::string kept, filename, folder;
    {
        std::lock_guard lock(mutex_);
        const long count = cueParser_ ? cueParser_->cdTracks() : 0;
        const long i = cueIndex_ + 1;
        // Past the last track the index becomes -1 and the path stays as it was.
        if (i >= count || static_cast<std::size_t>(i) >= cueTracks_.size()) {
            cueIndex_ = -1;
            return;
        }
        cueIndex_ = i;
        kept = mPlayingFilePath_;
        folder = platform::fs::deletingLastPathComponent(kept);
        filename = cueTracks_[i].value(CueTrackEntry::filename, std::string());
        // The path is pointed at the next track's file before the search corrects it.
        mPlayingFilePath_ = platform::fs::joinPath(folder, filename);
        mStartPos_ = cueStart(i);
        cueTitle_ = getCueTitle();
        cueArtist_ = getCuePerformer();
    }
    mStartedTime_ = 0;
    std::optional<std::string> found = findValidCuePath(filename, folder);
    {
        std::lock_guard lock(mutex_);
        cueFilename_ = found;
    }
    // With follow set and a file found: a track in the same file only gets its duration
    // recomputed, while a track in another file posts playnextcue.
    if (!follow || !found)
        return;
    if (mPlayingFilePath() == kept)
        mDurationTime_ = itemDuration();
    else
        post(note::playnextcue);
}

void HVAudioPlayer::cmdPrev()
{
    std::string filename, folder;
    double index = 0;
    {
        std::lock_guard lock(mutex_);
        const long i = cueIndex_ - 1;
        // At the first track, or with no current track, the index becomes -1.
        if (cueIndex_ <= 0 || static_cast<std::size_t>(i) >= cueTracks_.size()) {
            cueIndex_ = -1;
            return;
        }
        cueIndex_ = i;
        folder = platform::fs::deletingLastPathComponent(mPlayingFilePath_);
        filename = cueTracks_[i].value(CueTrackEntry::filename, std::string());
        index = cueStart(i);
        mPlayingFilePath_ = platform::fs::joinPath(folder, filename);
    }
    std::optional<std::string> found = findValidCuePath(filename, folder);
    std::lock_guard lock(mutex_);
    cueFilename_ = found;
    // The start position, loaded mark and titles change only when the file was found.
    if (found) {
        mStartPos_ = index;
        mLoaded_ = false;
        cueTitle_ = getCueTitle();
        cueArtist_ = getCuePerformer();
    }
}

// --- output side ---

double HVAudioPlayer::cueStart(long i) const
{
    // i must be a valid track index; the start in frames becomes seconds by dividing by
    // kFramesPerSecond.
    return static_cast<double>(HVCueParser::startFrames(cueTracks_[static_cast<std::size_t>(i)])) / HVCueParser::kFramesPerSecond;
}

double HVAudioPlayer::itemDuration() const
{
    const double duration = mAudioDecoder_->duration();
    if (!isCue_)
        return duration;
    std::lock_guard lock(mutex_);
    const long i = cueIndex_;
    if (i < 0 || static_cast<std::size_t>(i) >= cueTracks_.size())
        return duration;
    // To the next track's start in the same file, else to the end of the file.
    const std::optional<std::int64_t> end = HVCueParser::endFrames(cueTracks_, static_cast<std::size_t>(i));
    const double stop = end ? static_cast<double>(*end) / HVCueParser::kFramesPerSecond : duration;
    return stop - cueStart(i);
}

bool HVAudioPlayer::createAudioQueue()
{
    HVGlobalData& g = global();
    mState_ = 1;
    mFinished_ = false;
    // Any non-negative result of loadFile counts as open; inputState_ records the outcome.
    const bool opened = mAudioDecoder_->loadFile(mPlayingFilePath()) >= 0;
    inputState_ = opened ? InputState::Open : InputState::Failed;
    if (!opened)
        return false;

    // The load made the output plan: the start never waits for the tags the window reads meanwhile
    // for display, so what the window shows (an alert open at start) cannot hold it.
    const OutputPlan plan = mAudioDecoder_->outputPlan();
    platform::AudioFormat format;
    format.sampleRate = static_cast<double>(plan.rate);
    format.channelsPerFrame = 2;
    // The queue's sample format follows this file's decoder target format.
    format.sampleFormat = queueFormatFor(mAudioDecoder_->targetFormat());
    // The DAC's rate is capped at 384000: a plan of 768000 sets 384000 on the device while the
    // queue keeps 768000.
    if (g.isDACModeOn())
        HVSystemSound::setDACSampleRate(g.outDeviceID(), static_cast<double>(std::min<std::int64_t>(plan.rate, 384000)));

    // Buffer bytes are the plan's buffer size times 2, or times 0.2 in preview: 32768 gives 65536,
    // or 6553 after truncation; a negative product becomes 0.
    const double factor = g.isPreviewPlay() ? 0.2 : 2.0;
    const auto capacity = static_cast<std::uint32_t>(std::max(0.0, plan.bufferSize * factor));
    {
        std::lock_guard audio(audioMutex());
        // A removed player makes no new queue (the removal disposed of the last one).
        if (removed_)
            return false;
        // A queue left from an earlier start goes first, with its device.
        disposeQueueLocked();
        std::shared_ptr<platform::AudioQueue> queue;
        // The callback's user data is the registry id, not the player's address.
        if (platform::AudioQueue::newOutput(format, outputCallback, reinterpret_cast<void*>(registryId_), queue) != platform::kAudioOk) {
            platform::log("Could not create new output.");
            return false;
        }
        mAudioQueue_ = std::move(queue);
        mAudioStreamBasicDesc_ = format;
    }
    // Measured after the load, when the decoder knows the file's length.
    mDurationTime_ = itemDuration();
    setLevelMeterEnable(1);
    {
        std::lock_guard audio(audioMutex());
        // A removal from another thread (the window replacing this player) may have disposed
        // the queue since it was made.
        if (!mAudioQueue_)
            return false;
        // Only a non-default device is set; otherwise the queue keeps the default one.
        if (!g.outIsDeviceDefault())
            mAudioQueue_->setCurrentDevice(g.outDeviceUID());
        if (mAudioQueue_->addIsRunningListener(isRunningCallback, reinterpret_cast<void*>(registryId_)) != platform::kAudioOk) {
            platform::log("Could not add propery listener. (kAudioQueueProperty_IsRunning)");
            return false;
        }
    }
    // Each buffer is allocated in its own pass under the lock; a failure leaves that slot null and
    // returns with the earlier buffers kept.
    for (auto& buffer : mAudioQueueBuffer_) {
        std::lock_guard audio(audioMutex());
        if (!mAudioQueue_ || mAudioQueue_->allocateBuffer(capacity, capacity * 2, buffer) != platform::kAudioOk) {
            buffer = nullptr;
            platform::log("Could not allocate buffer.");
            return false;
        }
    }
    // A muted player starts at volume 0.
    setVolumeLevel(g.isMute() ? 0.0f : g.volume());
    return true;
}

int HVAudioPlayer::startQueue()
{
    // A started queue is not started again.
    if (mStarted_)
        return 0;
    std::lock_guard audio(audioMutex());
    if (!mAudioQueue_ || mAudioQueue_->start() != platform::kAudioOk) {
        platform::log("Could not start audio queue.");
        return -1;
    }
    mStarted_ = true;
    return 0;
}

bool HVAudioPlayer::startAudioQueue()
{
    if (!mStarted_) {
        if (!createAudioQueue()) {
            platform::log("Audio queue create failed.");
            return false;
        }
        // The decoder seeks before the queue starts, so the first refill already decodes from the
        // start position.
        if (mStartPos_ > 0)
            mAudioDecoder_->seekTime(mStartPos_);
        {
            std::lock_guard decode(decodeLock_);
            // A pending block from an earlier run is dropped.
            pending_.clear();
            pendingSent_ = 0;
        }
        if (startQueue() == -1)
            return false;
        mState_ = 3;
        global().setIsPlaying(true);
        post(note::updatetopbar);
        sleep(0.2);
    } else if (!mAudioDecoder_->isAudioCD()) {
        const std::shared_ptr<platform::AudioQueue> queue = mAudioQueue();
        const platform::AudioStatus status = queue ? resumeQueue(*queue) : platform::kAudioErrDisposed;
        platform::log(format("AudioQueueStart = %d", static_cast<int>(status)));
        post(note::updatetopbar);
        post(note::artplay);
        post(note::mainplay);
    }
    // Every buffer is offered for a refill; refillIfLive skips those the queue still holds, so a
    // resume refills only the free ones.
    for (int i = 0; i < kBufferCount; ++i) {
        std::lock_guard audio(audioMutex());
        if (mAudioQueue_)
            refillIfLive(*mAudioQueue_, mAudioQueueBuffer_[i]);
    }
    return true;
}

platform::AudioStatus HVAudioPlayer::resumeQueue(platform::AudioQueue& queue)
{
    const platform::AudioStatus status = queue.start();
    bool finished = false;
    {
        // After the start: a refill that drains the track before this sees the pause and
        // leaves the stop to us; one after it sees state 3 and stops the queue itself.
        std::lock_guard audio(audioMutex());
        std::lock_guard decode(decodeLock_);
        mState_ = 3;
        finished = mFinished_;
    }
    // A start takes back a pending stop: a drained track is told again to end after its buffers.
    if (finished)
        queue.stop(false);
    return status;
}

void HVAudioPlayer::outputCallback(void* userData, platform::AudioQueue& queue, platform::AudioQueueBuffer* buffer)
{
    const std::shared_ptr<HVAudioPlayer> self = fromUserData(userData);
    if (!self)
        return;
    // The hook is copied under its own mutex and run before the audio lock is taken.
    std::function<void()> hook;
    {
        std::lock_guard lock(self->refillHookMutex_);
        hook = self->refillHook_;
    }
    if (hook)
        hook();
    std::lock_guard audio(audioMutex());
    self->refillIfLive(queue, buffer);
}

void HVAudioPlayer::setRefillHook(std::function<void()> hook)
{
    std::lock_guard lock(refillHookMutex_);
    refillHook_ = std::move(hook);
}

void HVAudioPlayer::refillIfLive(const platform::AudioQueue& queue, platform::AudioQueueBuffer* buffer)
{
    // Buffers of a replaced queue, and those arriving before the start or after the track drained,
    // are not refilled.
    if (!buffer || mAudioQueue_.get() != &queue || !mStarted_ || mFinished_)
        return;
    // Only this player's own buffers are refilled.
    if (std::find(mAudioQueueBuffer_.begin(), mAudioQueueBuffer_.end(), buffer) == mAudioQueueBuffer_.end())
        return;
    // A buffer the queue still holds (a play command after a pause) is left alone.
    if (queue.isBufferQueued(buffer))
        return;
    enqueueBuffer(buffer);
}

void HVAudioPlayer::appendBlock(platform::AudioQueueBuffer& buffer, const std::uint8_t* data, std::uint32_t n)
{
    // The caller ensures the room; every appended block becomes one packet description of offset,
    // one packet and size.
    std::memcpy(static_cast<std::uint8_t*>(buffer.audioData) + buffer.audioDataByteSize, data, n);
    buffer.packetDescriptions.push_back({buffer.audioDataByteSize, 1, n});
    buffer.audioDataByteSize += n;
}

bool HVAudioPlayer::takePending(platform::AudioQueueBuffer& buffer)
{
    const std::uint32_t frame = mAudioStreamBasicDesc_.bytesPerFrame();
    const std::size_t left = pending_.size() - pendingSent_;
    std::size_t room = buffer.audioDataBytesCapacity - buffer.audioDataByteSize;
    // Room is cut to whole frames: 1003 bytes free with 8-byte frames gives 1000.
    room -= room % frame;
    const std::size_t n = std::min(left, room);
    if (n > 0) {
        appendBlock(buffer, pending_.data() + pendingSent_, static_cast<std::uint32_t>(n));
        pendingSent_ += n;
    }
    // True while part of the block is left, meaning the buffer is full; once all is sent pending_
    // is emptied. E.g. 10000 bytes pending and 4096 of room: 4096 go, true is returned, and the
    // next buffer continues from there.
    if (pendingSent_ < pending_.size())
        return true;
    pending_.clear();
    pendingSent_ = 0;
    return false;
}

void HVAudioPlayer::enqueueBuffer(platform::AudioQueueBuffer* buffer)
{
    // Called under "audio_mutex" with a live, unqueued buffer.
    std::lock_guard decode(decodeLock_);
    // The buffer starts empty, and a leftover oversized block goes in first.
    buffer->audioDataByteSize = 0;
    buffer->packetDescriptions.clear();
    const std::uint32_t capacity = buffer->audioDataBytesCapacity;
    int empty = 0;
    bool full = !pending_.empty() && takePending(*buffer);
    // Filling stops at a full buffer or when packet descriptions run out.
    while (!full && buffer->packetDescriptions.size() < buffer->packetDescriptionCapacity) {
        if (brokenFileCount_ > 10)
            break; // too many failed decodes: this is the end of the track
        const long n = mAudioDecoder_->decodeAudio();
        if (n < 0) {
            // The decoder dropped the failing packet; go on with the next one. The first failure
            // of a file is said, with its name; the end of the track tells the rest.
            if (brokenFileCount_++ == 0)
                platform::log(format("error decoding failed[%ld/%d] ", 0L, 10) + mPlayingFilePath());
            // The failures counted here end the filling once more than ten have accumulated.
            continue;
        }
        if (n == 0) {
            // Each empty result hands on the held block; the 101st empty result in one refill ends
            // the filling.
            mAudioDecoder_->nextPacket();
            if (empty == 100) {
                platform::log(format("timeout wait decoded data[%d/%d]", 100, 100));
                break;
            }
            ++empty;
            continue;
        }
        const std::uint32_t space = capacity - buffer->audioDataByteSize;
        if (static_cast<std::uint64_t>(n) <= space) {
            mAudioDecoder_->getAudioBuffer(static_cast<std::uint8_t*>(buffer->audioData) + buffer->audioDataByteSize, n);
            buffer->packetDescriptions.push_back({buffer->audioDataByteSize, 1, static_cast<std::uint32_t>(n)});
            buffer->audioDataByteSize += static_cast<std::uint32_t>(n);
            mAudioDecoder_->nextPacket();
            // Filling stops once the space left before this block was under four blocks: 30000
            // bytes with 8192-byte blocks stops, leaving the rest unused instead of splitting a
            // block.
            if (space < 4 * static_cast<std::uint64_t>(n))
                break;
            continue;
        }
        if (buffer->audioDataByteSize > 0)
            break; // the block waits in the decoder for the next buffer
        // A block larger than a whole buffer goes out over several buffers.
        pending_.resize(static_cast<std::size_t>(n));
        // Reached only with an empty buffer and a block bigger than it: the block is copied whole
        // into pending_ and sent out a buffer at a time.
        pendingSent_ = 0;
        mAudioDecoder_->getAudioBuffer(pending_.data(), n);
        mAudioDecoder_->nextPacket();
        full = takePending(*buffer);
    }
    // A buffer holding any data is queued; an empty one means the track has drained.
    if (!buffer->packetDescriptions.empty()) {
        playedAudio_ = true;
        mAudioQueue_->enqueueBuffer(buffer);
        return;
    }
    // A paused track keeps its pause (a stop would let the queue play on); the resume tells
    // the queue to end after its buffers.
    if (mState_ == 4) {
        mFinished_ = true;
        return;
    }
    // stop(false) lets queued buffers play out; the playing mark stays set until isRunningCallback
    // handles the end in state 7.
    mAudioQueue_->stop(false);
    mFinished_ = true;
    mState_ = 7;
    global().setIsPlaying(true);
}

void HVAudioPlayer::isRunningCallback(void* userData, platform::AudioQueue& queue)
{
    const std::shared_ptr<HVAudioPlayer> self = fromUserData(userData);
    if (!self)
        return;
    bool notifyStop = false;
    bool broken = false;
    {
        std::lock_guard audio(audioMutex());
        bool running = true;
        // Only the current queue counts, and only when its running state can be read.
        if (self->mAudioQueue_.get() != &queue || queue.isRunning(running) != platform::kAudioOk)
            return;
        // A drained queue that was paused and resumed meanwhile (state 3) ends the track too.
        const long state = self->mState_;
        // Acts once the drained queue stops running, in state 7 or 3, and not during a seek.
        if (running || !self->mFinished_ || (state != 7 && state != 3) || self->isSeeking_)
            return;
        // isNextPlay is set before the state, so a reader that sees state 8 also sees it.
        HVGlobalData& g = global();
        g.setIsPlaying(true);
        g.setIsNextPlay(true);
        self->mState_ = 8;
        broken = self->isBroken();
        platform::log(format("STOP STATUS : %d-%d-%d-%f, repeatmode=%d", 0, running ? 1 : 0, self->mStopped_ ? 1 : 0,
                             static_cast<double>(self->mSeekPos_.load()), g.repeatMode()));
        // A broken file's end is its outcome: the window takes the next step for it, also
        // without repeat.
        if (g.repeatMode() == 2 && !broken) {
            // With repeat mode 2 a file that did not break asks for the stop.
            platform::log("REPEAT_MODE_NONE : Send STOP");
            notifyStop = true;
        }
    }
    // Posted outside "audio_mutex": its observer waits for the main thread, which takes it.
    if (broken)
        post(note::brokenfile);
    if (notifyStop)
        post(note::stopaudio);
}

bool HVAudioPlayer::isBroken() const
{
    // A track that ended on failed decodes without playing anything, or gave up after too many
    // of them.
    const long failures = brokenFileCount_;
    // Three failures with nothing played is broken; three after audio played is not; eleven is
    // broken either way.
    return failures > 10 || (failures > 0 && !playedAudio_);
}

bool HVAudioPlayer::stopQueueLocked()
{
    // Called with the audio lock held; returns false when the queue never started, so callers
    // close the codec only after a started queue.
    std::lock_guard decode(decodeLock_);
    if (!mStarted_)
        return false;
    mState_ = 2;
    if (mAudioQueue_) {
        mAudioQueue_->stop(true);
        mAudioQueue_->reset();
    }
    mStartedTime_ = 0;
    // Rewinds the decoder to 0, so a later start plays from the beginning unless a start position
    // is set.
    mAudioDecoder_->seekTime(0);
    mStarted_ = false;
    mFinished_ = false;
    pending_.clear();
    pendingSent_ = 0;
    return true;
}

void HVAudioPlayer::stopAudioQueue()
{
    // The counter lets a start in progress see that the client stopped it.
    ++clientStops_;
    stopQueue();
}

void HVAudioPlayer::stopQueue()
{
    // Interrupted before the audio lock is taken, since a refill reading the input holds that
    // lock.
    mAudioDecoder_->interruptInput(); // a stream still opening or reading gives up at once
    bool stopped = false;
    {
        std::lock_guard audio(audioMutex());
        stopped = stopQueueLocked();
    }
    // The codec is closed outside the audio lock.
    if (stopped)
        mAudioDecoder_->closeCodec();
}

void HVAudioPlayer::disposeQueueLocked()
{
    if (!mAudioQueue_)
        return;
    // Buffers are freed and their slots nulled before the listener goes, so refillIfLive no longer
    // recognises them.
    for (auto& buffer : mAudioQueueBuffer_) {
        if (buffer)
            mAudioQueue_->freeBuffer(buffer);
        buffer = nullptr;
    }
    mAudioQueue_->removeIsRunningListener(isRunningCallback, reinterpret_cast<void*>(registryId_));
    mAudioQueue_->dispose();
    mAudioQueue_.reset();
}

void HVAudioPlayer::removeAudioQueue()
{
    // Set before the queue goes: a start that finds its queue disposed also sees the removal.
    removed_ = true;
    mAudioDecoder_->interruptInput();
    store(kEnd);
    releaseQueue();
}

void HVAudioPlayer::releaseQueue()
{
    bool stopped = false;
    {
        std::lock_guard audio(audioMutex());
        mState_ = 2;
        stopped = stopQueueLocked();
        // Cleared even when the queue never started, and then the queue is disposed.
        mStarted_ = false;
        disposeQueueLocked();
    }
    if (stopped)
        mAudioDecoder_->closeCodec();
}

platform::AudioStatus HVAudioPlayer::setVolumeLevel(float level)
{
    const std::shared_ptr<platform::AudioQueue> queue = mAudioQueue();
    // Without a queue the call reports kAudioErrDisposed.
    const platform::AudioStatus status = queue ? queue->setVolume(level) : platform::kAudioErrDisposed;
    if (status != platform::kAudioOk)
        platform::log(format("AudioQueueSetParameter returned %d when setting the volume.", static_cast<int>(status)));
    return status;
}

platform::AudioStatus HVAudioPlayer::setLevelMeterEnable(std::uint32_t enabled)
{
    const std::shared_ptr<platform::AudioQueue> queue = mAudioQueue();
    const platform::AudioStatus status = queue ? queue->setLevelMeteringEnabled(enabled != 0) : platform::kAudioErrDisposed;
    if (status != platform::kAudioOk) {
        platform::log("Error enabling level metering");
        return status;
    }
    // Only the first successful switch in the process posts the notice, since the mark is never
    // set back to null.
    if (lastMeteredQueue.exchange(queue.get()) == nullptr)
        post(note::levelmeterstart);
    return status;
}

platform::AudioStatus HVAudioPlayer::getCurrentTime(double& sampleTime) const
{
    std::lock_guard audio(audioMutex());
    if (!mAudioQueue_)
        return platform::kAudioErrDisposed;
    double t = 0;
    const platform::AudioStatus status = mAudioQueue_->getCurrentTime(t);
    if (status == platform::kAudioOk)
        sampleTime = t + (mAudioDecoder_->isAudioCD() ? diffTimeStampe_.load() : 0.0);
    return status;
}

// --- properties ---

std::shared_ptr<platform::AudioQueue> HVAudioPlayer::mAudioQueue() const
{
    // The returned copy keeps the queue alive for a caller working outside the lock.
    std::lock_guard audio(audioMutex());
    return mAudioQueue_;
}

platform::AudioFormat HVAudioPlayer::mAudioStreamBasicDesc() const
{
    std::lock_guard audio(audioMutex());
    return mAudioStreamBasicDesc_;
}

void HVAudioPlayer::setPlayingFilePath(std::string path)
{
    std::lock_guard lock(mutex_);
    mPlayingFilePath_ = std::move(path);
}

std::string HVAudioPlayer::mPlayingFilePath() const
{
    std::lock_guard lock(mutex_);
    return mPlayingFilePath_;
}

nlohmann::json HVAudioPlayer::cueTracks() const
{
    std::lock_guard lock(mutex_);
    return cueTracks_;
}

// Each getter copies the member of the same name with a trailing underscore, under mutex_.
#define VORN_LOCKED_GETTER(type, name) \
    type HVAudioPlayer::name() const   \
    {                                  \
        std::lock_guard lock(mutex_);  \
        return name##_;                \
    }
VORN_LOCKED_GETTER(std::optional<std::string>, cueTitle)
VORN_LOCKED_GETTER(std::optional<std::string>, cueArtist)
VORN_LOCKED_GETTER(std::optional<std::string>, cueAlbum)
VORN_LOCKED_GETTER(std::optional<std::string>, cueAlbumArtist)
VORN_LOCKED_GETTER(std::optional<std::string>, cueFilename)
VORN_LOCKED_GETTER(std::string, cueFilePath)
#undef VORN_LOCKED_GETTER
