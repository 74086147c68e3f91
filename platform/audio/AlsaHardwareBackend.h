#pragma once

#include "platform/audio/IAudioHardwareBackend.h"

#include <map>
#include <mutex>

namespace platform {

// ALSA cards and their playback PCMs. A device is one playback PCM of a card:
// id = (card + 1) * 100 + device, UID = "hw:CARD=<card id>,DEV=<device>", name =
// "<card name>: <PCM name>", manufacturer = the card's mixer name (else its driver).
// Volume and mute go through the card's mixer; a requested rate is recorded for the
// queue, which opens the PCM at it.
class AlsaHardwareBackend final : public IAudioHardwareBackend {
public:
    AudioStatus defaultOutputDevice(AudioDeviceID& id) override;
    AudioStatus devices(std::vector<AudioDeviceID>& ids) override;
    AudioStatus deviceUID(AudioDeviceID id, std::string& uid) override;
    AudioStatus deviceName(AudioDeviceID id, std::string& name) override;
    AudioStatus deviceManufacturer(AudioDeviceID id, std::string& manufacturer) override;
    AudioStatus deviceDriver(AudioDeviceID id, std::string& driver) override;
    AudioStatus outputStreams(AudioDeviceID id, std::uint32_t& count) override;
    AudioStatus bitsPerChannel(AudioDeviceID id, std::uint32_t& bits) override;
    AudioStatus sampleRate(AudioDeviceID id, double& rate) override;
    AudioStatus setSampleRate(AudioDeviceID id, double rate) override;
    std::optional<double> requestedSampleRate(AudioDeviceID id) override;
    AudioStatus volume(AudioDeviceID id, float& volume) override;
    AudioStatus isVolumeSettable(AudioDeviceID id, bool& settable) override;
    AudioStatus setVolume(AudioDeviceID id, float volume) override;
    AudioStatus isMuteSettable(AudioDeviceID id, bool& settable) override;
    AudioStatus setMute(AudioDeviceID id, bool mute) override;
    bool isOtherOutputName(const std::string& uid) override;

private:
    std::mutex mutex_;
    std::map<AudioDeviceID, double> requestedRates_;
};

} // namespace platform
