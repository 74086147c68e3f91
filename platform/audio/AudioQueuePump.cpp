/*
 * Runs the pump thread's loop: each pass does at most one unit of work, in priority order: a
 * played buffer's callback, a running report, a sink close, drop or pause, one chunk of audio,
 * then the drain of a deferred stop. When there is nothing to do it waits on `wake`. Around sink
 * I/O and callbacks each step releases `mutex`, takes `sinkMutex` for the sink and keeps
 * `generation`, so results overtaken by a stop, reset or dispose are thrown away. On disposal the
 * loop ends and the sink is dropped and released.
 */
#include "platform/audio/AudioQueueState.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

using Lock = std::unique_lock<std::mutex>;
using State = AudioQueue::State;

class Pump {
public:
    // A chunk is a hundredth of a second, rounded and at least one frame: 44100 Hz gives 441
    // frames, 48000 Hz gives 480, and rates below 50 give 1.
    Pump(std::shared_ptr<State> state, std::weak_ptr<AudioQueue> queue)
        : s_(std::move(state)), queue_(std::move(queue)),
          chunkFrames_(std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(s_->format.sampleRate / 100))))
    {
    }

    void run();

private:
    bool deliverCallback(Lock& lk);
    bool deliverReport(Lock& lk);
    bool manageSink(Lock& lk);
    bool playChunk(Lock& lk);
    bool drain(Lock& lk);

    std::shared_ptr<State> s_;
    std::weak_ptr<AudioQueue> queue_;
    const std::size_t chunkFrames_;
    // Volume is applied to this reused copy, so the owner's buffer is never changed.
    std::vector<unsigned char> scratch_;
};

void Pump::run()
{
    Lock lk(s_->mutex);
    while (!s_->disposed) {
        // Each step returns true if it did something, and the pass restarts from the top, so
        // callbacks and reports always come before further playing.
        if (deliverCallback(lk) || deliverReport(lk) || manageSink(lk) || playChunk(lk) || drain(lk))
            continue;
        // Levels are cleared before the thread sleeps, so an idle queue meters zero.
        s_->levels = {};
        s_->wake.wait(lk);
    }
    // `mutex` is released before taking sinkMutex, keeping the lock order sinkMutex then mutex.
    lk.unlock();
    std::lock_guard sinkLock(s_->sinkMutex);
    if (s_->sink)
        s_->sink->drop();
    s_->sink.reset();
}

// The slot is marked not queued before the callback, so the callback may enqueue or free it again.
// inCallback lets freeBuffer and dispose defer erasing it, and delivering tells dispose not to
// join. If the queue is already gone, no callback runs but the slot is still released.
bool Pump::deliverCallback(Lock& lk)
{
    if (s_->played.empty())
        return false;
    State::Slot* slot = s_->played.front();
    s_->played.pop_front();
    slot->queued = false;
    s_->inCallback = slot;
    s_->delivering = true;
    lk.unlock();
    if (auto queue = queue_.lock())
        s_->callback(s_->userData, *queue, slot->buffer.get());
    // The queue's last owner may have let go during the callback: `queue` is gone here.
    lk.lock();
    s_->inCallback = nullptr;
    s_->delivering = false;
    if (slot->freePending)
        s_->slots.erase(slot->buffer.get());
    return true;
}

// The listeners are copied, so adding or removing one during delivery does not disturb the loop.
// The popped value itself is not passed to them.
bool Pump::deliverReport(Lock& lk)
{
    if (s_->runningReports.empty())
        return false;
    s_->runningReports.pop_front();
    const auto listeners = s_->listeners;
    s_->delivering = true;
    lk.unlock();
    if (auto queue = queue_.lock()) {
        for (const auto& [listener, user] : listeners)
            listener(user, *queue);
    }
    lk.lock();
    s_->delivering = false;
    return true;
}

// `mutex` is released to take sinkMutex first, then taken again, so the flags are read afresh
// below. The sink is moved out of the State and dropped with `mutex` free.
bool Pump::manageSink(Lock& lk)
{
    const bool pauseChange = s_->run != State::Run::Stopped && s_->paused != s_->sinkPaused;
    if (!s_->closeSink && !s_->dropSink && !pauseChange)
        return false;
    lk.unlock();
    std::lock_guard sinkLock(s_->sinkMutex);
    lk.lock();
    // start() may have taken care of it while the lock was free.
    if (s_->closeSink) {
        s_->closeSink = false;
        s_->dropSink = false;
        auto sink = std::move(s_->sink);
        lk.unlock();
        if (sink)
            sink->drop();
        sink.reset();
        lk.lock();
    } else if (s_->dropSink) {
        s_->dropSink = false;
        lk.unlock();
        if (s_->sink)
            s_->sink->drop();
        lk.lock();
    } else if (s_->run != State::Run::Stopped && s_->paused != s_->sinkPaused) {
        const bool paused = s_->paused;
        s_->sinkPaused = paused;
        const std::uint64_t generation = s_->generation;
        lk.unlock();
        const std::size_t lost = s_->sink ? s_->sink->pause(paused) : 0;
        lk.lock();
        // Frames the sink discarded to pause are taken off framesWritten unless a stop or reset
        // came meanwhile. The min stops underflow: 300 lost of 200 written gives 0.
        if (generation == s_->generation)
            s_->framesWritten -= std::min<std::uint64_t>(lost, s_->framesWritten);
    }
    return true;
}

// With 4-byte frames at 48000 Hz a chunk is 480 frames, or 1920 bytes, so a 4000-byte buffer plays
// as 1920, 1920 and 160 bytes. The slot moves to `played` after its last byte, and its callback
// comes on the next pass.
bool Pump::playChunk(Lock& lk)
{
    if (s_->run == State::Run::Stopped || s_->paused || s_->queued.empty())
        return false;
    State::Slot* slot = s_->queued.front();
    const std::size_t frameBytes = s_->format.bytesPerFrame();
    const std::size_t bytes = std::min<std::size_t>(slot->bytes - s_->frontOffset, chunkFrames_ * frameBytes);
    scratch_.resize(bytes);
    std::memcpy(scratch_.data(), static_cast<const unsigned char*>(slot->buffer->audioData) + s_->frontOffset, bytes);
    const std::uint64_t generation = s_->generation;
    const float volume = s_->volume;
    const bool metering = s_->metering;
    lk.unlock();

    const std::size_t frames = bytes / frameBytes;
    applyVolume(scratch_.data(), frames, s_->format, volume);
    const ChannelLevels levels = metering ? measureLevels(scratch_.data(), frames, s_->format) : ChannelLevels{};
    AudioStatus status = kAudioOk;
    std::size_t delay = 0;
    {
        std::lock_guard sinkLock(s_->sinkMutex);
        if (s_->sink) {
            status = s_->sink->write(scratch_.data(), frames);
            delay = s_->sink->delayFrames();
        }
    }

    lk.lock();
    if (generation != s_->generation)
        return true; // stopped or reset meanwhile: this chunk no longer counts
    // A failed write is logged once per start, and is still counted as written, so positions and
    // callbacks carry on.
    if (status != kAudioOk && !s_->writeFailed) {
        s_->writeFailed = true;
        platform::log("Audio output failed (" + std::to_string(status) + "); the queue goes on without sound.");
    }
    s_->framesWritten += frames;
    s_->framesPlayed = s_->framesWritten - std::min<std::uint64_t>(delay, s_->framesWritten);
    if (metering)
        s_->levels = levels;
    s_->frontOffset += bytes;
    if (s_->frontOffset >= slot->bytes) {
        s_->queued.pop_front();
        s_->frontOffset = 0;
        s_->played.push_back(slot);
    }
    return true;
}

// Runs only once every buffer has played and had its callback. After the blocking drain it checks
// again, since a stop, reset, start or new enqueue may have come while the lock was free.
bool Pump::drain(Lock& lk)
{
    if (s_->run != State::Run::Stopping || !s_->queued.empty() || !s_->played.empty())
        return false;
    const std::uint64_t generation = s_->generation;
    lk.unlock();
    {
        std::lock_guard sinkLock(s_->sinkMutex);
        if (s_->sink)
            s_->sink->drain();
    }
    lk.lock();
    if (generation != s_->generation || s_->run != State::Run::Stopping)
        return true; // a stop, reset or start came first
    if (!s_->queued.empty() || !s_->played.empty())
        return true; // enqueued while draining: play that too
    s_->run = State::Run::Stopped;
    s_->closeSink = true;
    s_->levels = {};
    s_->runningReports.push_back(false);
    s_->event("stopped");
    return true;
}

} // namespace

// Builds the Pump on this thread and runs it until the queue is disposed.
void runAudioQueuePump(std::shared_ptr<AudioQueue::State> state, std::weak_ptr<AudioQueue> queue)
{
    Pump(std::move(state), std::move(queue)).run();
}

} // namespace platform
