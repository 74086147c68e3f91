/*
 * Turns the VORN_AUDIO_SINK text into a SinkSpec and opens the matching sink: ALSA, null or WAV
 * capture. The null and WAV sinks also take VORN_AUDIO_CLOCK=fast into account. Any text that is
 * not recognised becomes an Invalid spec, which fails to open with a logged message.
 */
#include "platform/audio/AudioSink.h"

#include "platform/audio/AlsaSink.h"
#include "platform/audio/NullSink.h"
#include "platform/audio/WavSink.h"
#include "platform/foundation/Log.h"

#include <cstdlib>

namespace platform {

SinkSpec parseSinkSpec(const std::string& text)
{
    if (text.empty() || text == "alsa")
        return {SinkSpec::Kind::Alsa, {}};
    if (text == "null")
        return {SinkSpec::Kind::Null, {}};
    // "wav:out.wav" gives Wav with the path "out.wav"; a bare "wav:" falls through to Invalid.
    if (text.rfind("wav:", 0) == 0 && text.size() > 4)
        return {SinkSpec::Kind::Wav, text.substr(4)};
    // The rejected text is kept so openSink can name it in its log line.
    return {SinkSpec::Kind::Invalid, text};
}

SinkSpec sinkSpecFromEnvironment()
{
    const char* value = std::getenv("VORN_AUDIO_SINK");
    return parseSinkSpec(value ? value : "");
}

bool fastAudioClock()
{
    const char* value = std::getenv("VORN_AUDIO_CLOCK");
    // Only the exact value "fast" counts; anything else, or unset, means false.
    return value && std::string(value) == "fast";
}

AudioStatus openSink(const SinkSpec& spec, const SinkOpenRequest& request, std::unique_ptr<AudioSink>& out)
{
    switch (spec.kind) {
    case SinkSpec::Kind::Alsa:
        return AlsaSink::open(request, out);
    case SinkSpec::Kind::Null:
        out = std::make_unique<NullSink>(request.format, fastAudioClock());
        return kAudioOk;
    case SinkSpec::Kind::Wav:
        return WavSink::open(spec.path, request.format, fastAudioClock(), out);
    // Invalid breaks out to the log line and answers kAudioErrDeviceOpenFailed.
    case SinkSpec::Kind::Invalid:
        break;
    }
    platform::log("Unknown audio sink \"" + spec.path + "\" (VORN_AUDIO_SINK takes alsa, null or wav:PATH)");
    return kAudioErrDeviceOpenFailed;
}

} // namespace platform
