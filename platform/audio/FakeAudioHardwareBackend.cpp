/*
 * Serves hardware queries from an in-memory list of FakeAudioDevice records guarded by one mutex.
 * Each read can be made to fail through a per-device status field, which is returned in place of
 * the value. Settable properties count their writes, so callers can check how often each was
 * written. The readField, writeSwitchable and withDevice templates carry the shared lookup,
 * locking and error handling, so most methods are one-line calls to them.
 */
#include "platform/audio/FakeAudioHardwareBackend.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

// A linear search that takes no lock, so callers must already hold mutex_. With duplicate ids the
// first match wins.
FakeAudioDevice* FakeAudioHardwareBackend::find(AudioDeviceID id)
{
    auto it = std::find_if(deviceList.begin(), deviceList.end(), [&](const FakeAudioDevice& d) { return d.id == id; });
    return it == deviceList.end() ? nullptr : &*it;
}

// Throws out_of_range for an unknown id. The reference it returns is used after the lock is
// released.
FakeAudioDevice& FakeAudioHardwareBackend::device(AudioDeviceID id)
{
    std::lock_guard lock(mutex_);
    FakeAudioDevice* d = find(id);
    if (!d)
        throw std::out_of_range("no fake audio device " + std::to_string(id));
    return *d;
}

AudioStatus FakeAudioHardwareBackend::defaultOutputDevice(AudioDeviceID& id)
{
    std::lock_guard lock(mutex_);
    // A failure status set for the default device is returned, and id is left untouched.
    if (defaultStatus != kAudioOk)
        return defaultStatus;
    id = defaultDevice;
    return kAudioOk;
}

AudioStatus FakeAudioHardwareBackend::devices(std::vector<AudioDeviceID>& ids)
{
    std::lock_guard lock(mutex_);
    if (devicesStatus != kAudioOk)
        return devicesStatus;
    // ids is cleared only on success; a failure status leaves it as it was.
    ids.clear();
    for (const FakeAudioDevice& d : deviceList)
        ids.push_back(d.id);
    return kAudioOk;
}

// The lambda runs with mutex_ held; an unknown id answers kAudioErrHardware without calling it.
template <typename Use>
AudioStatus FakeAudioHardwareBackend::withDevice(AudioDeviceID id, Use use)
{
    std::lock_guard lock(mutex_);
    FakeAudioDevice* d = find(id);
    return d ? use(*d) : kAudioErrHardware;
}

// A null status member means the read never fails, as for the driver and the settable queries. out
// is written only on success.
template <typename T>
AudioStatus FakeAudioHardwareBackend::readField(AudioDeviceID id, AudioStatus FakeAudioDevice::*status,
                                                T FakeAudioDevice::*field, T& out)
{
    return withDevice(id, [&](const FakeAudioDevice& d) {
        if (status && d.*status != kAudioOk)
            return d.*status;
        out = d.*field;
        return kAudioOk;
    });
}

// A device without the property answers kAudioErrNotSettable, and the write is not counted.
template <typename T>
AudioStatus FakeAudioHardwareBackend::writeSwitchable(AudioDeviceID id, bool FakeAudioDevice::*has,
                                                      T FakeAudioDevice::*field, T value, int FakeAudioDevice::*writes)
{
    return withDevice(id, [&](FakeAudioDevice& d) {
        if (!(d.*has))
            return kAudioErrNotSettable;
        d.*field = value;
        ++(d.*writes);
        return kAudioOk;
    });
}

AudioStatus FakeAudioHardwareBackend::deviceUID(AudioDeviceID id, std::string& uid)
{
    return readField(id, &FakeAudioDevice::uidStatus, &FakeAudioDevice::uid, uid);
}
AudioStatus FakeAudioHardwareBackend::deviceName(AudioDeviceID id, std::string& name)
{
    return readField(id, &FakeAudioDevice::nameStatus, &FakeAudioDevice::name, name);
}
AudioStatus FakeAudioHardwareBackend::deviceManufacturer(AudioDeviceID id, std::string& manufacturer)
{
    return readField(id, &FakeAudioDevice::manufacturerStatus, &FakeAudioDevice::manufacturer, manufacturer);
}
AudioStatus FakeAudioHardwareBackend::deviceDriver(AudioDeviceID id, std::string& driver)
{
    return readField(id, nullptr, &FakeAudioDevice::driver, driver);
}
AudioStatus FakeAudioHardwareBackend::outputStreams(AudioDeviceID id, std::uint32_t& count)
{
    return readField(id, &FakeAudioDevice::streamsStatus, &FakeAudioDevice::outputStreams, count);
}
AudioStatus FakeAudioHardwareBackend::bitsPerChannel(AudioDeviceID id, std::uint32_t& bits)
{
    return readField(id, &FakeAudioDevice::bitsStatus, &FakeAudioDevice::bitsPerChannel, bits);
}
AudioStatus FakeAudioHardwareBackend::sampleRate(AudioDeviceID id, double& rate)
{
    return readField(id, &FakeAudioDevice::rateStatus, &FakeAudioDevice::sampleRate, rate);
}

// A failing rateStatus makes writes fail as well. On success the rate is stored as both current
// and requested, so requestedSampleRate reports it afterwards.
AudioStatus FakeAudioHardwareBackend::setSampleRate(AudioDeviceID id, double rate)
{
    return withDevice(id, [&](FakeAudioDevice& d) {
        if (d.rateStatus != kAudioOk)
            return d.rateStatus;
        d.sampleRate = rate;
        d.requestedRate = rate;
        ++d.rateWrites;
        return kAudioOk;
    });
}

// An unknown id gives nullopt rather than an error.
std::optional<double> FakeAudioHardwareBackend::requestedSampleRate(AudioDeviceID id)
{
    std::lock_guard lock(mutex_);
    FakeAudioDevice* d = find(id);
    return d ? d->requestedRate : std::nullopt;
}

// A device without volume answers kAudioErrUnknownProperty, and volume is left untouched.
AudioStatus FakeAudioHardwareBackend::volume(AudioDeviceID id, float& volume)
{
    return withDevice(id, [&](const FakeAudioDevice& d) {
        if (!d.hasVolume)
            return kAudioErrUnknownProperty;
        volume = d.volume;
        return kAudioOk;
    });
}

AudioStatus FakeAudioHardwareBackend::isVolumeSettable(AudioDeviceID id, bool& settable)
{
    return readField(id, nullptr, &FakeAudioDevice::hasVolume, settable);
}

AudioStatus FakeAudioHardwareBackend::setVolume(AudioDeviceID id, float volume)
{
    return writeSwitchable(id, &FakeAudioDevice::hasVolume, &FakeAudioDevice::volume, volume,
                           &FakeAudioDevice::volumeWrites);
}

AudioStatus FakeAudioHardwareBackend::isMuteSettable(AudioDeviceID id, bool& settable)
{
    return readField(id, nullptr, &FakeAudioDevice::hasMute, settable);
}

AudioStatus FakeAudioHardwareBackend::setMute(AudioDeviceID id, bool mute)
{
    return writeSwitchable(id, &FakeAudioDevice::hasMute, &FakeAudioDevice::mute, mute, &FakeAudioDevice::muteWrites);
}

// The uid must equal one of otherOutputNames exactly.
bool FakeAudioHardwareBackend::isOtherOutputName(const std::string& uid)
{
    std::lock_guard lock(mutex_);
    return std::find(otherOutputNames.begin(), otherOutputNames.end(), uid) != otherOutputNames.end();
}

} // namespace platform
