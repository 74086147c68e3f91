#pragma once

#include "platform/audio/IAudioHardwareBackend.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

// The process's audio hardware: ALSA unless a test put another backend in place.
class AudioHardware {
public:
    static std::shared_ptr<IAudioHardwareBackend> backend();
    // Replaces the backend (tests); nullptr restores ALSA. Answers the previous one.
    static std::shared_ptr<IAudioHardwareBackend> setBackend(std::shared_ptr<IAudioHardwareBackend> backend);

    // Whether a queue can play to `uid`: "default", a listed output device's UID, or another
    // output name of the host.
    static bool isOutputDevice(const std::string& uid);
    // The device rate requested for the device behind `uid` ("default" = the default device).
    static std::optional<double> requestedSampleRate(const std::string& uid);
};

// Puts a backend in place for the lifetime of the object (tests).
class ScopedAudioHardware {
public:
    explicit ScopedAudioHardware(std::shared_ptr<IAudioHardwareBackend> backend)
        : previous_(AudioHardware::setBackend(std::move(backend)))
    {
    }
    ~ScopedAudioHardware() { AudioHardware::setBackend(previous_); }
    ScopedAudioHardware(const ScopedAudioHardware&) = delete;
    ScopedAudioHardware& operator=(const ScopedAudioHardware&) = delete;

private:
    std::shared_ptr<IAudioHardwareBackend> previous_;
};

} // namespace platform
