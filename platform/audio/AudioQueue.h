#pragma once

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioQueueBuffer.h"
#include "platform/audio/SampleOps.h"

#include <memory>
#include <string>

namespace platform {

class AudioQueue;

// Called on the queue's own thread, never while the queue holds its lock.
using AudioQueueOutputCallback = void (*)(void* userData, AudioQueue& queue, AudioQueueBuffer* buffer);
using AudioQueueIsRunningListener = void (*)(void* userData, AudioQueue& queue);

// An output queue of PCM buffers played in order on one sink (ALSA, null or WAV capture, as
// VORN_AUDIO_SINK selects when the queue is made). A thread owned by the queue plays the
// buffers, hands each back through the output callback and reports running-state changes.
//
// A buffer counts as queued from enqueueBuffer until its callback starts (or a stop or reset
// hands it back); its owner touches it only while it is not queued.
class AudioQueue : public std::enable_shared_from_this<AudioQueue> {
public:
    // A queue for `format` (validateFormat), stopped, on the default device.
    static AudioStatus newOutput(const AudioFormat& format, AudioQueueOutputCallback callback, void* userData,
                                 std::shared_ptr<AudioQueue>& outQueue);
    ~AudioQueue();
    AudioQueue(const AudioQueue&) = delete;
    AudioQueue& operator=(const AudioQueue&) = delete;

    const AudioFormat& format() const;

    AudioStatus allocateBuffer(std::uint32_t capacityBytes, std::uint32_t packetDescriptionCapacity,
                               AudioQueueBuffer*& outBuffer);
    // Fails for a queued buffer; inside the buffer's own callback the buffer goes when it returns.
    AudioStatus freeBuffer(AudioQueueBuffer* buffer);
    // Fails for a byte size of 0, more bytes than the capacity or not whole frames, a queued
    // buffer and after dispose.
    AudioStatus enqueueBuffer(AudioQueueBuffer* buffer);
    bool isBufferQueued(const AudioQueueBuffer* buffer) const;

    // Opens the device (at the first start and after a stop) and plays; resumes after pause.
    AudioStatus start();
    // Holds output; keeps the queued buffers and the position.
    AudioStatus pause();
    // immediate: discards the queued buffers without callbacks, hands them back as not queued
    // and never waits for a running callback. Otherwise the queued buffers play out, their
    // callbacks come, the device drains, and then the listeners hear that the queue stopped.
    AudioStatus stop(bool immediate);
    // Discards the queued buffers (no callbacks) and sets the sample time back to 0.
    AudioStatus reset();
    // Ends the queue at once: no callback starts after it. Later calls answer kAudioErrDisposed.
    AudioStatus dispose();

    // Frames played since the queue was made or last reset; frozen while paused.
    AudioStatus getCurrentTime(double& sampleTime) const;
    // Running from start until a stop takes effect; a paused queue is running.
    AudioStatus isRunning(bool& running) const;
    AudioStatus addIsRunningListener(AudioQueueIsRunningListener listener, void* userData);
    AudioStatus removeIsRunningListener(AudioQueueIsRunningListener listener, void* userData);

    // Software volume 0..1 applied to what is played.
    AudioStatus setVolume(float volume);
    float volume() const;

    AudioStatus setLevelMeteringEnabled(bool enabled);
    bool isLevelMeteringEnabled() const;
    // Per channel RMS and peak of the frames played last; kAudioErrMeteringDisabled when off.
    AudioStatus getCurrentLevelMeter(ChannelLevels& levels) const;

    // The device the next start opens: "default" or a UID that AudioHardware knows.
    // An unknown UID answers kAudioErrUnknownDevice and keeps the previous device.
    AudioStatus setCurrentDevice(const std::string& uid);
    std::string currentDevice() const;

    struct State;

private:
    explicit AudioQueue(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

} // namespace platform
