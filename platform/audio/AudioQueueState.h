#pragma once

// Internal to the audio queue: the state its API and its pump thread share.

#include "platform/audio/AudioQueue.h"
#include "platform/audio/AudioSink.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

struct AudioQueue::State {
    struct Slot {
        std::unique_ptr<unsigned char[]> data;
        std::unique_ptr<AudioQueueBuffer> buffer;
        bool queued = false;
        bool freePending = false;  // freed inside its own callback
        std::uint32_t bytes = 0;   // byte size taken at enqueue
    };
    enum class Run { Stopped, Running, Stopping };

    State(const AudioFormat& f, AudioQueueOutputCallback cb, void* user, SinkSpec spec)
        : format(f), callback(cb), userData(user), sinkSpec(std::move(spec))
    {
    }

    const AudioFormat format;
    const AudioQueueOutputCallback callback;
    void* const userData;
    const SinkSpec sinkSpec;

    // Lock order: sinkMutex, then mutex. Neither is held while a callback runs.
    std::mutex sinkMutex;
    std::unique_ptr<AudioSink> sink; // guarded by sinkMutex

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::unordered_map<const AudioQueueBuffer*, std::unique_ptr<Slot>> slots;
    std::deque<Slot*> queued;   // waiting to play, front first
    std::size_t frontOffset = 0; // bytes of the front buffer already played
    std::deque<Slot*> played;   // played, callback not started yet (still queued)
    const Slot* inCallback = nullptr;
    bool delivering = false;    // a callback or listener runs now
    std::deque<bool> runningReports;
    std::vector<std::pair<AudioQueueIsRunningListener, void*>> listeners;

    Run run = Run::Stopped;
    bool paused = false;
    bool sinkPaused = false;
    bool disposed = false;
    bool closeSink = false;  // the pump (or the next start) closes the sink
    bool dropSink = false;   // the pump discards what the sink holds
    bool writeFailed = false;
    std::uint64_t generation = 0; // bumped by stop, reset and dispose
    std::uint64_t framesWritten = 0;
    std::uint64_t framesPlayed = 0;

    std::string device = "default";
    float volume = 1.0f;
    bool metering = false;
    ChannelLevels levels{};

    std::thread pump;

    // Hands every queued buffer back without callbacks.
    void discardQueued();
    // Appends a line to the WAV sink's event log (nothing for other sinks).
    void event(const std::string& line) const;
};

// The pump thread's body.
void runAudioQueuePump(std::shared_ptr<AudioQueue::State> state, std::weak_ptr<AudioQueue> queue);

} // namespace platform
