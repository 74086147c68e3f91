#pragma once

// Keys of an OutputDeviceEntry: one audio output device, a JSON object of four strings.
namespace OutputDeviceEntry {
inline constexpr const char* deviceID = "deviceID";                   // the device id in decimal
inline constexpr const char* deviceUID = "deviceUID";                 // the ALSA PCM name
inline constexpr const char* deviceName = "deviceName";
inline constexpr const char* deviceManufacturer = "deviceManufacturer";
} // namespace OutputDeviceEntry
