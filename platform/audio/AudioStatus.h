#pragma once

#include <cstdint>

namespace platform {

// Result of an audio-layer call: 0 for success, a negative code otherwise.
using AudioStatus = std::int32_t;

inline constexpr AudioStatus kAudioOk = 0;
inline constexpr AudioStatus kAudioErrInvalidParameter = -50;     // a value out of range
inline constexpr AudioStatus kAudioErrUnsupportedFormat = -61;    // rate, channels or sample format
inline constexpr AudioStatus kAudioErrInvalidBuffer = -62;        // not a buffer of this queue
inline constexpr AudioStatus kAudioErrBufferEmpty = -63;          // enqueue with a byte size of 0
inline constexpr AudioStatus kAudioErrBufferInQueue = -64;        // the buffer is already queued
inline constexpr AudioStatus kAudioErrDisposed = -65;             // the queue was disposed
inline constexpr AudioStatus kAudioErrDeviceOpenFailed = -66;     // the output device could not be opened
inline constexpr AudioStatus kAudioErrUnknownDevice = -67;        // no output device with that UID
inline constexpr AudioStatus kAudioErrMeteringDisabled = -68;     // level read with metering off
inline constexpr AudioStatus kAudioErrNoMemory = -108;            // an allocation failed
inline constexpr AudioStatus kAudioErrUnknownProperty = -69;      // the hardware object lacks the property
inline constexpr AudioStatus kAudioErrHardware = -70;             // the hardware call failed
inline constexpr AudioStatus kAudioErrNotSettable = -71;          // the property cannot be written

} // namespace platform
