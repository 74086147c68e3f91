#pragma once

#include "platform/audio/AudioStatus.h"

#include <cstddef>
#include <cstdint>

namespace platform {

enum class SampleFormat : std::uint8_t {
    Int16,   // signed 16-bit integer, native endian
    Int32,   // signed 32-bit integer, native endian
    Float32, // 32-bit float, full scale = 1.0
};

// Interleaved linear PCM, one frame per packet.
struct AudioFormat {
    double sampleRate = 0;
    std::uint32_t channelsPerFrame = 2;
    SampleFormat sampleFormat = SampleFormat::Int16;

    std::uint32_t bitsPerChannel() const;
    std::uint32_t bytesPerFrame() const { return channelsPerFrame * bitsPerChannel() / 8; }
    bool operator==(const AudioFormat&) const = default;
};

// Highest rate the layer accepts (four times the highest rate the player produces).
inline constexpr double kMaxSampleRate = 3'072'000.0;

// kAudioOk for a format the queue can play: a rate in (0, kMaxSampleRate], 2 channels and
// one of the three sample formats.
AudioStatus validateFormat(const AudioFormat& format);

} // namespace platform
