#pragma once

#include "platform/audio/AudioSink.h"

#include <alsa/asoundlib.h>

namespace platform {

// Plays through an ALSA PCM. Opens the device at the queue's rate and format; when the
// hardware cannot take them (or another device rate was requested) it goes through ALSA's
// plug layer, which converts.
class AlsaSink final : public AudioSink {
public:
    ~AlsaSink() override;

    static AudioStatus open(const SinkOpenRequest& request, std::unique_ptr<AudioSink>& out);

    AudioStatus write(const void* data, std::size_t frames) override;
    std::size_t delayFrames() override;
    std::size_t pause(bool paused) override;
    void drain() override;
    void drop() override;

    // The PCM name that was opened in the end ("hw:…" or its plug form).
    const std::string& pcmName() const { return name_; }

private:
    AlsaSink(snd_pcm_t* pcm, std::string name, const AudioFormat& format, bool canPause);

    snd_pcm_t* pcm_;
    std::string name_;
    AudioFormat format_;
    bool canPause_;
};

// The plug-layer form of an ALSA PCM name: "hw:…" becomes "plughw:…", names that already
// convert stay, any other becomes "plug:'NAME'".
std::string alsaPlugName(const std::string& name);

} // namespace platform
