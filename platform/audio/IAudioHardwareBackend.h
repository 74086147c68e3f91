#pragma once

#include "platform/audio/AudioStatus.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using AudioDeviceID = std::uint32_t; // 0 = no device

// The host's audio-device objects, asked one property at a time. Every query answers a
// status; kAudioErrUnknownProperty means the object lacks the property.
class IAudioHardwareBackend {
public:
    virtual ~IAudioHardwareBackend() = default;

    virtual AudioStatus defaultOutputDevice(AudioDeviceID& id) = 0;
    virtual AudioStatus devices(std::vector<AudioDeviceID>& ids) = 0;
    virtual AudioStatus deviceUID(AudioDeviceID id, std::string& uid) = 0;
    virtual AudioStatus deviceName(AudioDeviceID id, std::string& name) = 0;
    virtual AudioStatus deviceManufacturer(AudioDeviceID id, std::string& manufacturer) = 0;
    virtual AudioStatus deviceDriver(AudioDeviceID id, std::string& driver) = 0;
    // Number of output streams (playback PCMs); an input-only device has none.
    virtual AudioStatus outputStreams(AudioDeviceID id, std::uint32_t& count) = 0;
    virtual AudioStatus bitsPerChannel(AudioDeviceID id, std::uint32_t& bits) = 0;
    // The device's output rate; NaN when it is not known.
    virtual AudioStatus sampleRate(AudioDeviceID id, double& rate) = 0;
    virtual AudioStatus setSampleRate(AudioDeviceID id, double rate) = 0;
    // The rate last written through setSampleRate, if any: the queue opens the device at it.
    virtual std::optional<double> requestedSampleRate(AudioDeviceID id) = 0;
    virtual AudioStatus volume(AudioDeviceID id, float& volume) = 0;
    virtual AudioStatus isVolumeSettable(AudioDeviceID id, bool& settable) = 0;
    virtual AudioStatus setVolume(AudioDeviceID id, float volume) = 0;
    virtual AudioStatus isMuteSettable(AudioDeviceID id, bool& settable) = 0;
    virtual AudioStatus setMute(AudioDeviceID id, bool mute) = 0;
    // Output names the host accepts besides the listed devices' UIDs (ALSA's "null", "pulse", …).
    virtual bool isOtherOutputName(const std::string& uid) = 0;
};

} // namespace platform
