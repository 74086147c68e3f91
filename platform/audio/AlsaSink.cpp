/*
 * Opens an ALSA playback PCM for a queue's format. It tries the named device at its own rate first
 * and then the device's plug form with resampling, and configures hardware and software parameters
 * on each try. AlsaSink owns the opened handle and closes it when destroyed. write blocks until
 * every frame is taken, recovering from errors, while pause, drain and drop leave the PCM prepared
 * for further writes.
 */
#include "platform/audio/AlsaSink.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

// These are requests passed to the *_near setters, and the hardware may choose other values. At 48
// kHz they come to about 9600 and 960 frames.
constexpr unsigned kBufferMicroseconds = 200'000;
constexpr unsigned kPeriodMicroseconds = 20'000;

snd_pcm_format_t alsaFormat(SampleFormat f)
{
    switch (f) {
    case SampleFormat::Int16:
        return SND_PCM_FORMAT_S16;
    case SampleFormat::Int32:
        return SND_PCM_FORMAT_S32;
    case SampleFormat::Float32:
        return SND_PCM_FORMAT_FLOAT;
    }
    // An unknown format makes snd_pcm_hw_params_set_format fail, so configure returns an error.
    return SND_PCM_FORMAT_UNKNOWN;
}

// Sets up `pcm` for the format; with `exact` the rate must be the hardware's own.
int configure(snd_pcm_t* pcm, const AudioFormat& format, bool exact, bool& canPause)
{
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    int err = snd_pcm_hw_params_any(pcm, hw);
    if (err < 0)
        return err;
    // With exact, resampling is turned off before the rate is set. A rate the hardware lacks then
    // fails, and open moves on to the plug attempt.
    if ((err = snd_pcm_hw_params_set_rate_resample(pcm, hw, exact ? 0 : 1)) < 0 ||
        (err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (err = snd_pcm_hw_params_set_format(pcm, hw, alsaFormat(format.sampleFormat))) < 0 ||
        (err = snd_pcm_hw_params_set_channels(pcm, hw, format.channelsPerFrame)) < 0)
        return err;
    const auto rate = static_cast<unsigned>(std::lround(format.sampleRate));
    if ((err = snd_pcm_hw_params_set_rate(pcm, hw, rate, 0)) < 0)
        return err;
    unsigned bufferTime = kBufferMicroseconds;
    unsigned periodTime = kPeriodMicroseconds;
    int dir = 0;
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferTime, &dir);
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodTime, &dir);
    if ((err = snd_pcm_hw_params(pcm, hw)) < 0)
        return err;
    // Read from the parameters after they are installed, so it describes the configuration
    // actually chosen.
    canPause = snd_pcm_hw_params_can_pause(hw) == 1;

    snd_pcm_uframes_t period = 0;
    snd_pcm_hw_params_get_period_size(hw, &period, &dir);
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    // Playback starts once one period is buffered rather than when the buffer is full. The max
    // keeps the threshold at least 1 if the period size reads 0.
    if ((err = snd_pcm_sw_params_current(pcm, sw)) < 0 ||
        (err = snd_pcm_sw_params_set_start_threshold(pcm, sw, std::max<snd_pcm_uframes_t>(period, 1))) < 0 ||
        (err = snd_pcm_sw_params(pcm, sw)) < 0)
        return err;
    return 0;
}

} // namespace

// "hw:1,0" becomes "plughw:1,0" and "front" becomes "plug:'front'". The quotes keep a name
// containing commas or colons together as one slave name.
std::string alsaPlugName(const std::string& name)
{
    if (name.rfind("hw:", 0) == 0)
        return "plug" + name;
    if (name == "default" || name.rfind("plug", 0) == 0)
        return name;
    return "plug:'" + name + "'";
}

AudioStatus AlsaSink::open(const SinkOpenRequest& request, std::unique_ptr<AudioSink>& out)
{
    const std::string device = request.deviceUID.empty() ? std::string("default") : request.deviceUID;
    // When a different device rate was requested, the exact attempt is skipped, so only the plug
    // layer, which converts, is tried.
    const bool otherDeviceRate = request.deviceRate && *request.deviceRate != request.format.sampleRate;
    struct Attempt {
        std::string name;
        bool exact;
    };
    std::vector<Attempt> attempts;
    if (!otherDeviceRate)
        attempts.push_back({device, true});
    attempts.push_back({alsaPlugName(device), false});

    // Keeps the last failure for the log when every attempt fails.
    int err = 0;
    for (const Attempt& a : attempts) {
        snd_pcm_t* pcm = nullptr;
        // Opened in blocking mode, so snd_pcm_writei waits for room instead of returning early.
        err = snd_pcm_open(&pcm, a.name.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
        if (err < 0)
            continue;
        bool canPause = false;
        err = configure(pcm, request.format, a.exact, canPause);
        if (err < 0) {
            snd_pcm_close(pcm);
            continue;
        }
        // Ownership of pcm passes to the sink, whose destructor closes it.
        out.reset(new AlsaSink(pcm, a.name, request.format, canPause));
        return kAudioOk;
    }
    platform::log("Could not open the audio device " + device + ": " + snd_strerror(err));
    return kAudioErrDeviceOpenFailed;
}

AlsaSink::AlsaSink(snd_pcm_t* pcm, std::string name, const AudioFormat& format, bool canPause)
    : pcm_(pcm), name_(std::move(name)), format_(format), canPause_(canPause)
{
}

AlsaSink::~AlsaSink()
{
    snd_pcm_close(pcm_);
}

AudioStatus AlsaSink::write(const void* data, std::size_t frames)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    const std::size_t frameBytes = format_.bytesPerFrame();
    // snd_pcm_writei may take fewer frames than offered. With 4-byte frames, 600 of 1024 accepted
    // advances 2400 bytes and leaves 424.
    while (frames > 0) {
        snd_pcm_sframes_t n = snd_pcm_writei(pcm_, bytes, frames);
        if (n < 0) {
            // Recovers silently from an underrun or suspend and retries the same frames. Only an
            // unrecoverable error ends the write.
            n = snd_pcm_recover(pcm_, static_cast<int>(n), 1);
            if (n < 0) {
                platform::log("Audio output to " + name_ + " failed: " + snd_strerror(static_cast<int>(n)));
                return kAudioErrHardware;
            }
            continue;
        }
        bytes += static_cast<std::size_t>(n) * frameBytes;
        frames -= static_cast<std::size_t>(n);
    }
    return kAudioOk;
}

std::size_t AlsaSink::delayFrames()
{
    snd_pcm_sframes_t delay = 0;
    // An error or a negative delay is reported as 0 frames queued.
    if (snd_pcm_delay(pcm_, &delay) < 0 || delay < 0)
        return 0;
    return static_cast<std::size_t>(delay);
}

std::size_t AlsaSink::pause(bool paused)
{
    // With hardware pause nothing is lost, so it returns 0.
    if (canPause_ && snd_pcm_pause(pcm_, paused ? 1 : 0) == 0)
        return 0;
    if (!paused) {
        snd_pcm_prepare(pcm_);
        return 0;
    }
    // Without hardware pause, the queued frames are counted before the drop discards them, and
    // that count is returned.
    const std::size_t lost = delayFrames();
    snd_pcm_drop(pcm_);
    return lost;
}

void AlsaSink::drain()
{
    // Blocks until the queued frames have played. Preparing afterwards lets writes start again,
    // because drain leaves the PCM stopped.
    snd_pcm_drain(pcm_);
    snd_pcm_prepare(pcm_);
}

void AlsaSink::drop()
{
    // Discards queued frames at once, then prepares the PCM for new writes.
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
}

} // namespace platform
