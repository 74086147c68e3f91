/*
 * Public side of a PCM output queue: each call locks the shared State, checks `disposed`, changes
 * flags, deques or counters, and wakes the pump thread, which does the playing, sink changes and
 * callbacks. newOutput builds the State, wraps it in the queue and starts the pump with only a
 * weak reference to the queue, so the pump keeps the State alive but not the queue. Buffers live
 * in `slots`, keyed by their AudioQueueBuffer address, and move from `queued` to `played` and back
 * to not queued. stop, reset and dispose bump `generation`, so work the pump did outside the lock
 * no longer counts.
 */
#include "platform/audio/AudioQueue.h"

#include "platform/audio/AudioHardware.h"
#include "platform/audio/AudioQueueState.h"
#include "platform/audio/WavSink.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>

namespace platform {

namespace {

using Lock = std::unique_lock<std::mutex>;
using State = AudioQueue::State;

// Uses the shortest round-trip form from to_chars, so 48000.0 prints as "48000"; if to_chars fails
// it answers "?".
std::string rateText(double rate)
{
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, rate);
    return ec == std::errc() ? std::string(text, end) : std::string("?");
}

} // namespace

// Played slots are waiting for their callback, so they are cleared here too and never get one.
// Resetting frontOffset makes the next front buffer play from its byte 0.
void State::discardQueued()
{
    for (Slot* slot : queued)
        slot->queued = false;
    for (Slot* slot : played)
        slot->queued = false;
    queued.clear();
    played.clear();
    frontOffset = 0;
}

// Only the Wav sink kind keeps an event log; for every other kind this does nothing.
void State::event(const std::string& line) const
{
    if (sinkSpec.kind == SinkSpec::Kind::Wav)
        appendWavEventLog(sinkSpec.path, line);
}

// outQueue is emptied first so that any failure leaves it empty; a null callback or a rejected
// format fails before a thread is started.
AudioStatus AudioQueue::newOutput(const AudioFormat& format, AudioQueueOutputCallback callback, void* userData,
                                  std::shared_ptr<AudioQueue>& outQueue)
{
    outQueue.reset();
    if (!callback)
        return kAudioErrInvalidParameter;
    if (AudioStatus status = validateFormat(format); status != kAudioOk)
        return status;
    auto state = std::make_shared<State>(format, callback, userData, sinkSpecFromEnvironment());
    // Uses plain new because the constructor is private and make_shared cannot reach it.
    std::shared_ptr<AudioQueue> queue(new AudioQueue(state));
    // The pump shares the State but only weakly refers to the queue; a strong reference would keep
    // the queue alive forever, and its destructor's dispose would never run.
    state->pump = std::thread(runAudioQueuePump, state, std::weak_ptr<AudioQueue>(queue));
    outQueue = std::move(queue);
    return kAudioOk;
}

AudioQueue::AudioQueue(std::shared_ptr<State> state) : state_(std::move(state)) {}

// On a queue that was already disposed, dispose only answers kAudioErrDisposed, which is ignored
// here.
AudioQueue::~AudioQueue()
{
    dispose();
}

const AudioFormat& AudioQueue::format() const
{
    return state_->format;
}

// The memory is allocated before the lock is taken. If the queue was disposed meanwhile, the slot
// is destroyed on return and outBuffer stays null. The buffer points into slot->data, and its
// address becomes the key that freeBuffer and enqueueBuffer look up.
AudioStatus AudioQueue::allocateBuffer(std::uint32_t capacityBytes, std::uint32_t packetDescriptionCapacity,
                                       AudioQueueBuffer*& outBuffer)
{
    outBuffer = nullptr;
    if (capacityBytes == 0)
        return kAudioErrInvalidParameter;
    auto slot = std::make_unique<State::Slot>();
    slot->data.reset(new (std::nothrow) unsigned char[capacityBytes]);
    if (!slot->data)
        return kAudioErrNoMemory;
    slot->buffer = std::make_unique<AudioQueueBuffer>(slot->data.get(), capacityBytes, packetDescriptionCapacity);
    std::lock_guard lock(state_->mutex);
    if (state_->disposed)
        return kAudioErrDisposed;
    outBuffer = slot->buffer.get();
    state_->slots.emplace(outBuffer, std::move(slot));
    return kAudioOk;
}

// A slot with freePending counts as already freed. A buffer freed inside its own callback is only
// marked; the pump erases it once the callback returns.
AudioStatus AudioQueue::freeBuffer(AudioQueueBuffer* buffer)
{
    std::lock_guard lock(state_->mutex);
    if (state_->disposed)
        return kAudioErrDisposed;
    auto it = state_->slots.find(buffer);
    if (it == state_->slots.end() || it->second->freePending)
        return kAudioErrInvalidBuffer;
    if (it->second->queued)
        return kAudioErrBufferInQueue;
    if (state_->inCallback == it->second.get())
        it->second->freePending = true;
    else
        state_->slots.erase(it);
    return kAudioOk;
}

// Checks run in order, so a byte size of 0 answers kAudioErrBufferEmpty before any range check.
// The size must hold whole frames: with 4-byte frames, 1000 bytes are taken and 1002 are rejected.
AudioStatus AudioQueue::enqueueBuffer(AudioQueueBuffer* buffer)
{
    std::lock_guard lock(state_->mutex);
    if (state_->disposed)
        return kAudioErrDisposed;
    auto it = state_->slots.find(buffer);
    if (it == state_->slots.end() || it->second->freePending)
        return kAudioErrInvalidBuffer;
    State::Slot& slot = *it->second;
    if (slot.queued)
        return kAudioErrBufferInQueue;
    if (buffer->audioDataByteSize == 0)
        return kAudioErrBufferEmpty;
    if (buffer->audioDataByteSize > buffer->audioDataBytesCapacity ||
        buffer->audioDataByteSize % state_->format.bytesPerFrame() != 0 ||
        buffer->packetDescriptions.size() > buffer->packetDescriptionCapacity)
        return kAudioErrInvalidParameter;
    slot.queued = true;
    // The size is copied at enqueue, so changing audioDataByteSize later does not change what
    // plays.
    slot.bytes = buffer->audioDataByteSize;
    state_->queued.push_back(&slot);
    state_->wake.notify_all();
    return kAudioOk;
}

// After dispose every remaining slot is not queued, so the answer is then false.
bool AudioQueue::isBufferQueued(const AudioQueueBuffer* buffer) const
{
    std::lock_guard lock(state_->mutex);
    auto it = state_->slots.find(buffer);
    return it != state_->slots.end() && it->second->queued;
}

// sinkMutex is held for the whole call so the pump cannot use or close the sink while it is
// swapped; it is taken before `mutex`, as the lock order requires.
AudioStatus AudioQueue::start()
{
    State& s = *state_;
    // Holding sinkMutex keeps the pump away from the sink while it is replaced.
    std::unique_lock sinkLock(s.sinkMutex);
    std::string device;
    {
        Lock lk(s.mutex);
        if (s.disposed)
            return kAudioErrDisposed;
        // A running, paused or stopping queue only resumes. Setting Running also cancels a pending
        // drain, because the pump checks for Stopping again after draining. No report is queued,
        // since the queue never stopped.
        if (s.run != State::Run::Stopped) {
            s.run = State::Run::Running;
            s.paused = false;
            s.event("start");
            s.wake.notify_all();
            return kAudioOk;
        }
        // A stop the pump has not handled yet left closeSink set; start closes that sink itself
        // and clears both flags so the pump leaves the new sink alone.
        if (s.closeSink) {
            s.closeSink = false;
            s.dropSink = false;
            s.sink.reset();
        }
        device = s.device;
    }
    // The sink is opened without `mutex`, using the device copied under the lock, so other calls
    // are not held up by a slow open.
    if (!s.sink) {
        const std::optional<double> deviceRate = AudioHardware::requestedSampleRate(device);
        std::unique_ptr<AudioSink> sink;
        if (AudioStatus status = openSink(s.sinkSpec, {s.format, device, deviceRate}, sink); status != kAudioOk)
            return status;
        s.sink = std::move(sink);
        if (deviceRate)
            s.event("device rate " + rateText(*deviceRate));
    }
    // dispose may have run while `mutex` was free, so the newly opened sink is let go again.
    Lock lk(s.mutex);
    if (s.disposed) {
        s.sink.reset();
        return kAudioErrDisposed;
    }
    s.run = State::Run::Running;
    s.paused = false;
    // A new or reopened sink is not paused, and clearing writeFailed lets the next write failure
    // be logged again.
    s.sinkPaused = false;
    s.writeFailed = false;
    // One running report per Stopped-to-Running change; the pump passes it to the listeners.
    s.runningReports.push_back(true);
    s.event("start");
    s.wake.notify_all();
    return kAudioOk;
}

// Only sets the flag; the pump sees paused differ from sinkPaused and pauses the sink. On a
// stopped queue this does nothing.
AudioStatus AudioQueue::pause()
{
    std::lock_guard lock(state_->mutex);
    if (state_->disposed)
        return kAudioErrDisposed;
    if (state_->run != State::Run::Stopped && !state_->paused) {
        state_->paused = true;
        state_->event("pause");
        state_->wake.notify_all();
    }
    return kAudioOk;
}

AudioStatus AudioQueue::stop(bool immediate)
{
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (s.disposed)
        return kAudioErrDisposed;
    // A deferred stop applies only to a running queue; Stopping lets the pump play the rest,
    // deliver the callbacks and drain. paused is cleared so the remaining buffers actually play.
    if (!immediate) {
        if (s.run == State::Run::Running) {
            s.run = State::Run::Stopping;
            s.paused = false;
            s.event("stop queued");
            s.wake.notify_all();
        }
        return kAudioOk;
    }
    // Stopping also counts as running, so listeners hear exactly one change. The generation bump
    // voids any chunk in flight and makes a pending drain do nothing, and closeSink leaves the
    // close to the pump or the next start.
    const bool wasRunning = s.run != State::Run::Stopped;
    s.discardQueued();
    s.run = State::Run::Stopped;
    s.paused = false;
    ++s.generation;
    s.closeSink = true;
    s.levels = {};
    if (wasRunning)
        s.runningReports.push_back(false);
    s.event("stop");
    s.wake.notify_all();
    return kAudioOk;
}

// The run state is kept. The sink is told to discard its buffered frames only while the queue
// runs.
AudioStatus AudioQueue::reset()
{
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (s.disposed)
        return kAudioErrDisposed;
    s.discardQueued();
    ++s.generation;
    s.framesWritten = 0;
    s.framesPlayed = 0;
    s.levels = {};
    if (s.run != State::Run::Stopped)
        s.dropSink = true;
    s.event("reset");
    s.wake.notify_all();
    return kAudioOk;
}

// The slot in a running callback is kept, marked freePending, and the pump erases it afterwards.
// Listeners and pending reports are cleared, so none are delivered again.
AudioStatus AudioQueue::dispose()
{
    State& s = *state_;
    bool waitForPump = false;
    {
        std::lock_guard lock(s.mutex);
        if (s.disposed)
            return kAudioErrDisposed;
        s.disposed = true;
        s.discardQueued();
        ++s.generation;
        s.runningReports.clear();
        s.listeners.clear();
        for (auto it = s.slots.begin(); it != s.slots.end();) {
            if (it->second.get() == s.inCallback) {
                it->second->freePending = true;
                ++it;
            } else {
                it = s.slots.erase(it);
            }
        }
        // A running callback may be waiting for a lock the caller holds: never wait for it.
        waitForPump = !s.delivering && s.pump.get_id() != std::this_thread::get_id();
        s.wake.notify_all();
    }
    // The pump is detached instead of joined while a callback or listener runs, or when dispose
    // runs on the pump thread itself, for example when the last reference goes inside a callback.
    // A detached pump leaves its loop on `disposed` and holds the State until then.
    if (s.pump.joinable()) {
        if (waitForPump)
            s.pump.join();
        else
            s.pump.detach();
    }
    return kAudioOk;
}

AudioStatus AudioQueue::getCurrentTime(double& sampleTime) const
{
    std::lock_guard lock(state_->mutex);
    if (state_->disposed)
        return kAudioErrDisposed;
    // framesPlayed is the frames written minus the sink's delay, as updated after each chunk. No
    // chunk plays while paused, so the time stands still.
    sampleTime = static_cast<double>(state_->framesPlayed);
    return kAudioOk;
}

AudioStatus AudioQueue::isRunning(bool& running) const
{
    std::lock_guard lock(state_->mutex);
    if (state_->disposed)
        return kAudioErrDisposed;
    // Stopping counts as running until the pump finishes the drain.
    running = state_->run != State::Run::Stopped;
    return kAudioOk;
}

AudioStatus AudioQueue::addIsRunningListener(AudioQueueIsRunningListener listener, void* userData)
{
    if (!listener)
        return kAudioErrInvalidParameter;
    std::lock_guard lock(state_->mutex);
    if (state_->disposed)
        return kAudioErrDisposed;
    // Duplicates are kept, and each copy is called once per report.
    state_->listeners.emplace_back(listener, userData);
    return kAudioOk;
}

AudioStatus AudioQueue::removeIsRunningListener(AudioQueueIsRunningListener listener, void* userData)
{
    std::lock_guard lock(state_->mutex);
    if (state_->disposed)
        return kAudioErrDisposed;
    auto& l = state_->listeners;
    // Matches both the function and userData, and removes only the first matching pair.
    auto it = std::find(l.begin(), l.end(), std::make_pair(listener, userData));
    if (it == l.end())
        return kAudioErrInvalidParameter;
    l.erase(it);
    return kAudioOk;
}

AudioStatus AudioQueue::setVolume(float volume)
{
    // std::clamp would pass NaN through unchanged, so it is rejected first. Other values are
    // clamped: 1.5 becomes 1.0 and -0.2 becomes 0.0. The pump reads the volume before each chunk.
    if (std::isnan(volume))
        return kAudioErrInvalidParameter;
    std::lock_guard lock(state_->mutex);
    if (state_->disposed)
        return kAudioErrDisposed;
    state_->volume = std::clamp(volume, 0.0f, 1.0f);
    return kAudioOk;
}

float AudioQueue::volume() const
{
    std::lock_guard lock(state_->mutex);
    return state_->volume;
}

AudioStatus AudioQueue::setLevelMeteringEnabled(bool enabled)
{
    std::lock_guard lock(state_->mutex);
    if (state_->disposed)
        return kAudioErrDisposed;
    state_->metering = enabled;
    // Levels are cleared both on and off, so no reading from before the change is reported.
    state_->levels = {};
    return kAudioOk;
}

bool AudioQueue::isLevelMeteringEnabled() const
{
    std::lock_guard lock(state_->mutex);
    return state_->metering;
}

AudioStatus AudioQueue::getCurrentLevelMeter(ChannelLevels& levels) const
{
    std::lock_guard lock(state_->mutex);
    if (state_->disposed)
        return kAudioErrDisposed;
    if (!state_->metering)
        return kAudioErrMeteringDisabled;
    levels = state_->levels;
    return kAudioOk;
}

AudioStatus AudioQueue::setCurrentDevice(const std::string& uid)
{
    {
        std::lock_guard lock(state_->mutex);
        if (state_->disposed)
            return kAudioErrDisposed;
    }
    // The hardware query runs without the lock, so disposed is checked again afterwards.
    if (!AudioHardware::isOutputDevice(uid))
        return kAudioErrUnknownDevice;
    std::lock_guard lock(state_->mutex);
    if (state_->disposed)
        return kAudioErrDisposed;
    // Only the next start opens this device; a sink that is already open stays on its device.
    state_->device = uid.empty() ? std::string("default") : uid;
    state_->event("device " + state_->device);
    return kAudioOk;
}

std::string AudioQueue::currentDevice() const
{
    std::lock_guard lock(state_->mutex);
    return state_->device;
}

} // namespace platform
