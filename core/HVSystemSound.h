#pragma once

#include "core/HVGlobalData.h"
#include "platform/audio/IAudioHardwareBackend.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

// The system's default output device; 0 (with a log line) when there is none.
platform::AudioDeviceID default_output_device_id();

// The output devices as an array of OutputDeviceEntry, in the hardware's order; none when
// the list cannot be read. Devices whose strings cannot be read are skipped with a log
// line; devices without an output stream are skipped silently.
std::optional<nlohmann::json> copy_output_device_list();

// Output devices, volume, mute and the DAC-mode sample rate over platform::AudioHardware.
// Keeps no state; every failure ends in a neutral result.
class HVSystemSound {
public:
    using AudioDeviceID = platform::AudioDeviceID;

    static AudioDeviceID defaultOutputDevice();
    // A new array of OutputDeviceEntry; empty when the list could not be made.
    static nlohmann::json getOutputAudioDeviceList();
    // "deviceUID" of the last listed device named `name`.
    static std::optional<std::string> getDeviceUIDFromDeviceName(const std::string& name);
    // "deviceUID" of the last listed device whose id is the default device's.
    static std::optional<std::string> getDefaultDeviceUID();

    // Bits per channel of the device's output format; 0 when unknown.
    static std::uint32_t systemBitPerChannelWithDevice(AudioDeviceID device);
    static std::uint32_t systemBitPerChannel();

    // The device's main output volume, 0..1; 0 when unavailable.
    static float deviceVolume(AudioDeviceID device);
    static float systemVolume();
    // Below 0.005 mutes (when mute is settable) and keeps the volume; from 0.005 on writes
    // the volume (when settable) and clears mute.
    static void setDeviceVolume(AudioDeviceID device, float volume);
    static void setSystemVolume(float volume);
    static void deviceVolumeUp(AudioDeviceID device, float amount);
    static void deviceVolumeDown(AudioDeviceID device, float amount);
    static void systemVolumeUp(float amount);
    static void systemVolumeDown(float amount);
    static void setDeviceMute(AudioDeviceID device, bool isMute);
    static void setMute(bool isMute);

    // Records the output rate the queue opens the device at (DAC mode); the default device
    // when `outIsDeviceDefault` is set. Writes nothing when the device already has the rate.
    static void setDACSampleRate(AudioDeviceID device, double sampleRate,
                                 const HVGlobalData& globalData = HVGlobalData::theGlobalData());

    // Whether the entry's device is a USB audio card (its ALSA driver is "USB-Audio").
    static bool isUSBDevice(const nlohmann::json& entry);
};
