#pragma once

#include "platform/audio/IAudioHardwareBackend.h"

#include <mutex>

namespace platform {

// One scripted device of the fake backend. A status field other than kAudioOk makes the
// matching query fail with it.
struct FakeAudioDevice {
    AudioDeviceID id = 0;
    std::string uid, name, manufacturer, driver;
    AudioStatus uidStatus = kAudioOk;
    AudioStatus nameStatus = kAudioOk;
    AudioStatus manufacturerStatus = kAudioOk;
    AudioStatus streamsStatus = kAudioOk;
    std::uint32_t outputStreams = 1;
    AudioStatus bitsStatus = kAudioOk;
    std::uint32_t bitsPerChannel = 24;
    AudioStatus rateStatus = kAudioOk;
    double sampleRate = 44100;
    bool hasVolume = true;
    float volume = 0.5f;
    bool hasMute = true;
    bool mute = false;
    // Counters of writes, for "nothing was written" checks.
    int rateWrites = 0;
    int volumeWrites = 0;
    int muteWrites = 0;
    std::optional<double> requestedRate;
};

// A backend of scripted devices for tests. Fields may be changed while no other thread uses
// the backend; the queries themselves are serialised.
class FakeAudioHardwareBackend final : public IAudioHardwareBackend {
public:
    std::vector<FakeAudioDevice> deviceList;
    AudioStatus devicesStatus = kAudioOk;
    AudioStatus defaultStatus = kAudioOk; // kAudioErrUnknownProperty: no default device
    AudioDeviceID defaultDevice = 0;
    std::vector<std::string> otherOutputNames;

    // The device with `id` (tests inspect it after a call); throws when there is none.
    FakeAudioDevice& device(AudioDeviceID id);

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
    FakeAudioDevice* find(AudioDeviceID id);
    // use(device) under the lock; kAudioErrHardware when there is no device `id`.
    template <typename Use>
    AudioStatus withDevice(AudioDeviceID id, Use use);
    // Copies `field` out unless the device's `status` (when given) is an error.
    template <typename T>
    AudioStatus readField(AudioDeviceID id, AudioStatus FakeAudioDevice::*status, T FakeAudioDevice::*field, T& out);
    // Sets `field` and counts the write, or kAudioErrNotSettable when the device lacks `has`.
    template <typename T>
    AudioStatus writeSwitchable(AudioDeviceID id, bool FakeAudioDevice::*has, T FakeAudioDevice::*field, T value,
                                int FakeAudioDevice::*writes);
    std::recursive_mutex mutex_;
};

} // namespace platform
