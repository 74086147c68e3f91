/*
 * Reads and changes the output devices through the platform audio hardware backend. The device
 * list is built as JSON entries that hold the id as decimal text together with UID, name and
 * manufacturer, and lookups by name or default device list the devices again on each call. The
 * system-wide calls first resolve the default output device and do nothing, or return 0, when it
 * is 0, which default_output_device_id() gives on any failure. Volumes are kept between 0 and 1.
 */
#include "core/HVSystemSound.h"

#include "core/OutputDeviceEntry.h"
#include "platform/audio/AudioHardware.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

using platform::AudioDeviceID;
using platform::AudioStatus;
using platform::kAudioOk;

namespace {

constexpr float kMuteBelow = 0.005f;

void logStatus(const char* what, AudioStatus status)
{
    platform::log(std::string(what) + " failed: " + std::to_string(status));
}

bool parseDeviceID(const nlohmann::json& entry, AudioDeviceID& id)
{
    auto it = entry.find(OutputDeviceEntry::deviceID);
    if (it == entry.end() || !it->is_string())
        return false;
    const std::string& text = it->get_ref<const std::string&>();
    // The whole text must be the number: "42" parses, while "42a" or "" gives false.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    return ec == std::errc() && end == text.data() + text.size();
}

// "deviceUID" of the last entry of the list for which `match` holds.
template <typename Match>
std::optional<std::string> lastUIDWhere(Match match)
{
    // Every entry is visited, so where two devices match, the UID of the later one is returned; a
    // matching entry without a UID gives "".
    std::optional<std::string> uid;
    for (const auto& entry : HVSystemSound::getOutputAudioDeviceList()) {
        if (match(entry))
            uid = entry.value(OutputDeviceEntry::deviceUID, std::string());
    }
    return uid;
}

bool settable(AudioStatus (platform::IAudioHardwareBackend::*query)(AudioDeviceID, bool&),
              platform::IAudioHardwareBackend& hw, AudioDeviceID device)
{
    bool yes = false;
    // False both when the query fails and when it reports the property fixed.
    return (hw.*query)(device, yes) == kAudioOk && yes;
}

} // namespace

AudioDeviceID default_output_device_id()
{
    AudioDeviceID id = 0;
    const AudioStatus status = platform::AudioHardware::backend()->defaultOutputDevice(id);
    // Both failures give 0, which callers take as no device.
    if (status == platform::kAudioErrUnknownProperty) {
        platform::log("Unable to get default audio device");
        return 0;
    }
    if (status != kAudioOk) {
        platform::log("Unable to get output audio device");
        return 0;
    }
    return id;
}

std::optional<nlohmann::json> copy_output_device_list()
{
    auto hw = platform::AudioHardware::backend();
    std::vector<AudioDeviceID> ids;
    if (AudioStatus status = hw->devices(ids); status != kAudioOk) {
        logStatus("AudioObjectGetPropertyDataSize (kAudioHardwarePropertyDevices)", status);
        return std::nullopt;
    }
    nlohmann::json list = nlohmann::json::array();
    for (AudioDeviceID id : ids) {
        std::string uid, name, manufacturer;
        // A device whose UID, name or manufacturer cannot be read is left out, not the whole list;
        // only failing to list the ids gives nullopt.
        if (AudioStatus s = hw->deviceUID(id, uid); s != kAudioOk) {
            logStatus("AudioObjectGetPropertyData (kAudioDevicePropertyDeviceUID)", s);
            continue;
        }
        if (AudioStatus s = hw->deviceName(id, name); s != kAudioOk) {
            logStatus("AudioObjectGetPropertyData (kAudioDevicePropertyDeviceNameCFString)", s);
            continue;
        }
        if (AudioStatus s = hw->deviceManufacturer(id, manufacturer); s != kAudioOk) {
            logStatus("AudioObjectGetPropertyData (kAudioDevicePropertyDeviceManufacturerCFString)", s);
            continue;
        }
        // Only devices that can play: an input-only device has no output stream.
        std::uint32_t streams = 0;
        if (hw->outputStreams(id, streams) != kAudioOk || streams == 0)
            continue;
        list.push_back({{OutputDeviceEntry::deviceID, std::to_string(id)},
                        {OutputDeviceEntry::deviceUID, uid},
                        {OutputDeviceEntry::deviceName, name},
                        {OutputDeviceEntry::deviceManufacturer, manufacturer}});
    }
    return list;
}

AudioDeviceID HVSystemSound::defaultOutputDevice()
{
    return default_output_device_id();
}

nlohmann::json HVSystemSound::getOutputAudioDeviceList()
{
    // A failed listing reads as no devices.
    return copy_output_device_list().value_or(nlohmann::json::array());
}

std::optional<std::string> HVSystemSound::getDeviceUIDFromDeviceName(const std::string& name)
{
    return lastUIDWhere([&](const nlohmann::json& e) { return e.value(OutputDeviceEntry::deviceName, std::string()) == name; });
}

std::optional<std::string> HVSystemSound::getDefaultDeviceUID()
{
    const std::string id = std::to_string(defaultOutputDevice());
    // The id is matched as decimal text, the form copy_output_device_list() stores it in.
    return lastUIDWhere([&](const nlohmann::json& e) { return e.value(OutputDeviceEntry::deviceID, std::string()) == id; });
}

std::uint32_t HVSystemSound::systemBitPerChannelWithDevice(AudioDeviceID device)
{
    std::uint32_t bits = 0;
    // A failed query gives 0 bits.
    return platform::AudioHardware::backend()->bitsPerChannel(device, bits) == kAudioOk ? bits : 0;
}

std::uint32_t HVSystemSound::systemBitPerChannel()
{
    const AudioDeviceID device = defaultOutputDevice();
    return device ? systemBitPerChannelWithDevice(device) : 0;
}

float HVSystemSound::deviceVolume(AudioDeviceID device)
{
    float volume = 0;
    // A failed read or NaN reads as silent; other values are clamped, so a reported 1.2 gives 1.
    if (platform::AudioHardware::backend()->volume(device, volume) != kAudioOk || std::isnan(volume))
        return 0;
    return std::clamp(volume, 0.0f, 1.0f);
}

float HVSystemSound::systemVolume()
{
    const AudioDeviceID device = defaultOutputDevice();
    return device ? deviceVolume(device) : 0;
}

void HVSystemSound::setDeviceVolume(AudioDeviceID device, float volume)
{
    if (std::isnan(volume))
        return;
    // Worked: 0.003 is below kMuteBelow and only mutes, leaving the level unchanged; 1.4 is set as
    // 1.
    volume = std::clamp(volume, 0.0f, 1.0f);
    auto hw = platform::AudioHardware::backend();
    if (volume < kMuteBelow) {
        if (settable(&platform::IAudioHardwareBackend::isMuteSettable, *hw, device))
            hw->setMute(device, true);
        return;
    }
    if (!settable(&platform::IAudioHardwareBackend::isVolumeSettable, *hw, device))
        return;
    hw->setVolume(device, volume);
    hw->setMute(device, false); // an audible volume also clears mute; no mute, no matter
}

void HVSystemSound::setSystemVolume(float volume)
{
    if (const AudioDeviceID device = defaultOutputDevice())
        setDeviceVolume(device, volume);
}

void HVSystemSound::deviceVolumeUp(AudioDeviceID device, float amount)
{
    // The step is bounded by setDeviceVolume(): 0.98 up by 0.05 sets 1, and 0.01 down by 0.05
    // reaches 0 and mutes where mute is settable.
    setDeviceVolume(device, deviceVolume(device) + amount);
}

void HVSystemSound::deviceVolumeDown(AudioDeviceID device, float amount)
{
    setDeviceVolume(device, deviceVolume(device) - amount);
}

void HVSystemSound::systemVolumeUp(float amount)
{
    setSystemVolume(systemVolume() + amount);
}

void HVSystemSound::systemVolumeDown(float amount)
{
    setSystemVolume(systemVolume() - amount);
}

void HVSystemSound::setDeviceMute(AudioDeviceID device, bool isMute)
{
    auto hw = platform::AudioHardware::backend();
    if (settable(&platform::IAudioHardwareBackend::isMuteSettable, *hw, device))
        hw->setMute(device, isMute);
}

void HVSystemSound::setMute(bool isMute)
{
    if (const AudioDeviceID device = defaultOutputDevice())
        setDeviceMute(device, isMute);
}

void HVSystemSound::setDACSampleRate(AudioDeviceID device, double sampleRate, const HVGlobalData& globalData)
{
    AudioDeviceID used = device;
    // With the default device chosen in the settings, the given device is replaced, though both
    // are logged.
    if (globalData.outIsDeviceDefault()) {
        used = defaultOutputDevice();
        if (!used)
            return;
    }
    char line[160];
    std::snprintf(line, sizeof line, "setDACSampleRate[%d] device[%u]->[%u] :  %f", globalData.isDACModeOn() ? 1 : 0,
                  device, used, sampleRate);
    platform::log(line);
    auto hw = platform::AudioHardware::backend();
    double current = 0;
    // When the current rate cannot be read, nothing is written.
    if (hw->sampleRate(used, current) != kAudioOk)
        return;
    // A rate that is no rate is never written; an unknown device rate is replaced.
    if (!std::isfinite(sampleRate) || sampleRate <= 0)
        return;
    // A rate already in place is not written again, so an unchanged rate causes no device change.
    if (std::isnan(current) || current != sampleRate)
        hw->setSampleRate(used, sampleRate);
}

bool HVSystemSound::isUSBDevice(const nlohmann::json& entry)
{
    AudioDeviceID id = 0;
    std::string driver;
    // False when the id does not parse or the driver cannot be read; otherwise the driver text
    // must equal "USB-Audio" exactly.
    return parseDeviceID(entry, id) && platform::AudioHardware::backend()->deviceDriver(id, driver) == kAudioOk &&
           driver == "USB-Audio";
}
