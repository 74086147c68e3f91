#pragma once

#include "core/HVAudioDecoder.h"
#include "core/HVCueParser.h"
#include "platform/audio/AudioQueue.h"
#include "platform/foundation/Clock.h"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The playback engine's entry object: one decoder, one audio queue with four buffers and one
// command thread. Commands only store a code in a one-slot variable; the command thread picks
// it up at its next poll (every 0.1 s) and does the work. The queue's own thread refills the
// buffers and reports the end of the track.
//
// Lock order, the same on every thread:
//   "audio_mutex" (process-wide) → decodeLock_ (one whole refill) → mutex_ (player fields)
//   → the decoder's lock → eqMutex.
// Notifications are posted with none of the first three held.
class HVAudioPlayer : public std::enable_shared_from_this<HVAudioPlayer> {
public:
    enum Command : std::int32_t {
        kNone = -1,
        kOpen = 10,
        kStart = 20,
        kStop = 30,
        kPlay = 40,
        kPause = 50,
        kSeek = 60,
        kEnd = 100,
    };
    static constexpr int kBufferCount = 4;

    // init: makes the decoder and starts the command thread, which keeps the player alive
    // until it ends (command 100). The sleeper serves every pause of the engine (tests pass
    // their own).
    static std::shared_ptr<HVAudioPlayer> create(std::shared_ptr<platform::Sleeper> sleeper = platform::systemSleeper());
    ~HVAudioPlayer();
    HVAudioPlayer(const HVAudioPlayer&) = delete;
    HVAudioPlayer& operator=(const HVAudioPlayer&) = delete;

    // --- commands (store fields and the code; the command thread acts) ---
    void cmdOpen(const std::string& path, long track, double startPos);
    void cmdStart();
    void cmdStop();
    void cmdPlay();
    void cmdPause();
    void cmdSeek(float seconds);
    void didAudioCodecInit();

    // --- CUE tracks, on the caller's thread ---
    void cmdNext(bool follow);
    void cmdPrev();
    std::optional<std::string> getCueTitle() const;
    std::optional<std::string> getCuePerformer() const;
    // The audio file of a CUE track, relative to the sheet's folder (cuefile::findForPlayer).
    // Leaves its path in mPlayingFilePath, or the name looked up when there is none.
    std::optional<std::string> findValidCuePath(const std::string& filename, const std::string& directory);

    double getDecoderDuration() const { return mAudioDecoder_->duration(); }

    // --- output side ---
    void stopAudioQueue();
    void removeAudioQueue();
    platform::AudioStatus setVolumeLevel(float level);
    platform::AudioStatus setLevelMeterEnable(std::uint32_t enabled);
    platform::AudioStatus getCurrentTime(double& sampleTime) const;

    // --- published properties ---
    HVAudioDecoder& mAudioDecoder() const { return *mAudioDecoder_; }
    // The live queue (read under "audio_mutex" by the level meter); null when there is none.
    std::shared_ptr<platform::AudioQueue> mAudioQueue() const;
    platform::AudioFormat mAudioStreamBasicDesc() const;
    std::string mPlayingFilePath() const;
    // The command stored and not yet read by the command thread (kNone when there is none).
    std::int32_t mAudioCMD() const { return mAudioCMD_.load(); }
    long mState() const { return mState_.load(); }
    void setMState(long v) { mState_.store(v); }
    bool mLoaded() const { return mLoaded_.load(); }
    // How the start's open of the input (file or stream) went since the last cmdOpen.
    enum class InputState { Pending, Open, Failed };
    InputState inputState() const { return inputState_.load(); }
    double mDurationTime() const { return mDurationTime_.load(); }
    long mFileDurationTime() const { return mFileDurationTime_.load(); }
    double mStartedTime() const { return mStartedTime_.load(); }
    long mAudioTime() const { return mAudioTime_.load(); }
    void setMAudioTime(long v) { mAudioTime_.store(v); }
    bool isCue() const { return isCue_.load(); }
    void setIsCue(bool v) { isCue_.store(v); }
    bool isStartReady() const { return isStartReady_.load(); }
    void setIsStartReady(bool v) { isStartReady_.store(v); }
    long brokenFileCount() const { return brokenFileCount_.load(); }
    // The decoder failed on this file more than ten times, or failed and gave nothing to play:
    // the file opens but does not decode ("brokenfile-notification" at the track's end).
    bool isBroken() const;
    long cueIndex() const { return cueIndex_.load(); }
    double mStartPos() const { return mStartPos_.load(); }
    nlohmann::json cueTracks() const;
    std::optional<std::string> cueTitle() const;
    std::optional<std::string> cueArtist() const;
    std::optional<std::string> cueAlbum() const;
    std::optional<std::string> cueAlbumArtist() const;
    std::optional<std::string> cueFilename() const;
    std::string cueFilePath() const;
    bool isCommandThreadRunning() const { return threadRunning_.load(); }

    // Test seam: runs on the queue's thread at the start of every buffer refill it asks for,
    // before the refill takes any lock.
    void setRefillHook(std::function<void()> hook);

private:
    explicit HVAudioPlayer(std::shared_ptr<platform::Sleeper> sleeper);

    void playLoop();
    void loadAudio();
    // Resolves the sheet at mPlayingFilePath into its track's audio file; false (after
    // "fileinvaild-notification") when there is none.
    bool loadCue();
    void initAudio();
    void playAudio();
    void pauseAudio();
    void seekAudio(float t);
    bool startAudioQueue();
    bool createAudioQueue();
    int startQueue();
    // Starts the started queue again (after a pause or a seek) and gives state 3; a track that
    // drained meanwhile is told again to end after its buffers.
    platform::AudioStatus resumeQueue(platform::AudioQueue& queue);
    // Stops and resets a started queue and closes the decoder (stopAudioQueue without counting
    // as the client's stop).
    void stopQueue();
    // Stops and disposes of the queue; the thread goes on (removeAudioQueue without the end).
    void releaseQueue();
    // Under "audio_mutex": stops and resets a started queue, rewinds the decoder; true when
    // it did, and the caller then closes the decoder (after releasing the lock).
    bool stopQueueLocked();
    // Under "audio_mutex": frees the buffers and disposes of the queue.
    void disposeQueueLocked();
    // Under "audio_mutex": refills and enqueues the buffer unless the queue was replaced or
    // stopped, or the buffer is gone or still queued.
    void refillIfLive(const platform::AudioQueue& queue, platform::AudioQueueBuffer* buffer);
    void enqueueBuffer(platform::AudioQueueBuffer* buffer);
    // Copies what it can of the pending block into the buffer; true when some stays pending.
    bool takePending(platform::AudioQueueBuffer& buffer);
    void appendBlock(platform::AudioQueueBuffer& buffer, const std::uint8_t* data, std::uint32_t n);
    double itemDuration() const;
    // Start of CUE track i in seconds, exact to the sample; mutex_ held, i within cueTracks_.
    double cueStart(long i) const;
    void setPlayingFilePath(std::string path);
    void sleep(double seconds) const;
    void store(Command c) { mAudioCMD_.store(c); }

    static void outputCallback(void* userData, platform::AudioQueue& queue, platform::AudioQueueBuffer* buffer);
    static void isRunningCallback(void* userData, platform::AudioQueue& queue);
    static std::shared_ptr<HVAudioPlayer> fromUserData(void* userData);

    const std::shared_ptr<platform::Sleeper> sleeper_;
    const std::unique_ptr<HVAudioDecoder> mAudioDecoder_;
    std::uintptr_t registryId_ = 0; // the queue callbacks' user data

    std::atomic<std::int32_t> mAudioCMD_{kNone};
    std::atomic<bool> threadRunning_{false};
    std::atomic<bool> removed_{false};      // removeAudioQueue was called: the thread ends, no new queue
    std::atomic<bool> startPending_{false}; // the player's own start, run before the slot's command
    std::atomic<std::uint64_t> clientStops_{0}; // calls of stopAudioQueue
    std::atomic<double> mStartPos_{0};
    std::atomic<float> mSeekPos_{0};
    std::atomic<bool> isSeeking_{false};
    std::atomic<bool> mStarted_{false};
    std::atomic<bool> mFinished_{false};
    std::atomic<bool> mStopped_{false};
    std::atomic<bool> mLoaded_{false};
    std::atomic<InputState> inputState_{InputState::Pending};
    std::atomic<long> mState_{0};
    std::atomic<double> mDurationTime_{0};
    std::atomic<long> mFileDurationTime_{0};
    std::atomic<double> mStartedTime_{0};
    std::atomic<long> mAudioTime_{0};
    std::atomic<long> cuePlayTrack_{0};
    std::atomic<bool> isCue_{false};
    std::atomic<long> cueIndex_{0};
    std::atomic<bool> isStartReady_{false};
    std::atomic<long> brokenFileCount_{0};
    std::atomic<bool> playedAudio_{false}; // a block of this file reached the queue
    std::atomic<double> diffTimeStampe_{0};

    std::recursive_mutex decodeLock_;
    mutable std::recursive_mutex mutex_;
    // Guarded by mutex_.
    std::string mPlayingFilePath_;
    std::unique_ptr<HVCueParser> cueParser_;
    nlohmann::json cueTracks_ = nlohmann::json::array();
    std::optional<std::string> cueTitle_, cueArtist_, cueAlbum_, cueAlbumArtist_, cueFilename_;
    std::string cueFilePath_;

    // Guarded by "audio_mutex".
    std::shared_ptr<platform::AudioQueue> mAudioQueue_;
    std::array<platform::AudioQueueBuffer*, kBufferCount> mAudioQueueBuffer_{};
    platform::AudioFormat mAudioStreamBasicDesc_;

    // Guarded by decodeLock_: a decoded block that did not fit its buffer, and how much of it
    // was already sent.
    std::vector<std::uint8_t> pending_;
    std::size_t pendingSent_ = 0;

    std::mutex refillHookMutex_;
    std::function<void()> refillHook_; // guarded by refillHookMutex_
};
