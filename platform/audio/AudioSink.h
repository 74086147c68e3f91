#pragma once

#include "platform/audio/AudioFormat.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// One opened output: the queue's pump thread is its only user once it is open.
class AudioSink {
public:
    virtual ~AudioSink() = default;

    // Plays `frames` interleaved frames of the opened format; blocks until the output took them.
    virtual AudioStatus write(const void* data, std::size_t frames) = 0;
    // Frames written but not heard yet.
    virtual std::size_t delayFrames() = 0;
    // Holds or resumes output; answers how many written frames were discarded to do it
    // (outputs that cannot hold their buffer drop it).
    virtual std::size_t pause(bool paused) = 0;
    // Plays out what was written (blocks), or discards it.
    virtual void drain() = 0;
    virtual void drop() = 0;
};

// What VORN_AUDIO_SINK selects: "alsa" (also when unset or empty), "null" or "wav:PATH".
struct SinkSpec {
    enum class Kind { Alsa, Null, Wav, Invalid };
    Kind kind = Kind::Alsa;
    std::string path; // the capture file for Wav; the rejected text for Invalid
};
SinkSpec sinkSpecFromEnvironment();
SinkSpec parseSinkSpec(const std::string& text);

// VORN_AUDIO_CLOCK=fast: the null and WAV sinks take data as fast as it comes.
bool fastAudioClock();

// Opens the sink of `spec` for `format` on `deviceUID` ("default" = the system default).
// `deviceRate` is the device rate requested through AudioHardware, if any.
struct SinkOpenRequest {
    AudioFormat format;
    std::string deviceUID;
    std::optional<double> deviceRate;
};
AudioStatus openSink(const SinkSpec& spec, const SinkOpenRequest& request, std::unique_ptr<AudioSink>& out);

} // namespace platform
