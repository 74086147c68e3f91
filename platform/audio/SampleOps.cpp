/*
 * Scales and meters interleaved sample buffers in three sample formats. Both public functions
 * switch on the format to templates that copy each sample in and out with memcpy, so the buffer
 * needs no particular alignment. Integer scaling rounds to nearest and clamps to the type's range.
 * Levels are divided by the format's full scale.
 */
#include "platform/audio/SampleOps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace platform {

namespace {

template <typename Int>
void scaleIntegers(void* data, std::size_t count, double volume)
{
    constexpr double lo = std::numeric_limits<Int>::min();
    constexpr double hi = std::numeric_limits<Int>::max();
    auto* bytes = static_cast<unsigned char*>(data);
    for (std::size_t i = 0; i < count; ++i) {
        Int v;
        std::memcpy(&v, bytes + i * sizeof(Int), sizeof(Int));
        // Clamping in double before the cast keeps the conversion in range. For example, Int16
        // -32768 at volume 0.5 gives -16384.
        const double scaled = std::clamp(std::nearbyint(static_cast<double>(v) * volume), lo, hi);
        v = static_cast<Int>(scaled);
        std::memcpy(bytes + i * sizeof(Int), &v, sizeof(Int));
    }
}

void scaleFloats(void* data, std::size_t count, float volume)
{
    auto* bytes = static_cast<unsigned char*>(data);
    for (std::size_t i = 0; i < count; ++i) {
        float v;
        std::memcpy(&v, bytes + i * sizeof(float), sizeof(float));
        v *= volume;
        std::memcpy(bytes + i * sizeof(float), &v, sizeof(float));
    }
}

template <typename Sample>
ChannelLevels levelsOf(const void* data, std::size_t frames, double fullScale)
{
    ChannelLevels out{};
    if (frames == 0)
        return out;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t ch = 0; ch < out.size(); ++ch) {
        double sumSquares = 0;
        double peak = 0;
        for (std::size_t f = 0; f < frames; ++f) {
            Sample v;
            // Levels are taken for two channels, with the sample of frame f and channel ch at
            // index f·2 + ch.
            std::memcpy(&v, bytes + (f * out.size() + ch) * sizeof(Sample), sizeof(Sample));
            // Int16 -32768 gives 32768/32767, just over 1; the min calls below cap the result at
            // 1.
            const double x = std::fabs(static_cast<double>(v)) / fullScale;
            sumSquares += x * x;
            peak = std::max(peak, x);
        }
        const double rms = std::sqrt(sumSquares / static_cast<double>(frames));
        out[ch].averagePower = static_cast<float>(std::min(rms, 1.0));
        out[ch].peakPower = static_cast<float>(std::min(peak, 1.0));
    }
    return out;
}

} // namespace

void applyVolume(void* data, std::size_t frames, const AudioFormat& format, float volume)
{
    // After the clamp a negative volume scales to silence, and a volume at or above 1 returns
    // before touching the data.
    volume = std::clamp(volume, 0.0f, 1.0f);
    if (volume >= 1.0f)
        return;
    // The scaling loops count samples, not frames: 256 stereo frames are 512 samples.
    const std::size_t count = frames * format.channelsPerFrame;
    switch (format.sampleFormat) {
    case SampleFormat::Int16:
        scaleIntegers<std::int16_t>(data, count, volume);
        break;
    case SampleFormat::Int32:
        scaleIntegers<std::int32_t>(data, count, volume);
        break;
    case SampleFormat::Float32:
        scaleFloats(data, count, volume);
        break;
    }
}

ChannelLevels measureLevels(const void* data, std::size_t frames, const AudioFormat& format)
{
    switch (format.sampleFormat) {
    case SampleFormat::Int16:
        return levelsOf<std::int16_t>(data, frames, std::numeric_limits<std::int16_t>::max());
    case SampleFormat::Int32:
        return levelsOf<std::int32_t>(data, frames, std::numeric_limits<std::int32_t>::max());
    case SampleFormat::Float32:
        return levelsOf<float>(data, frames, 1.0);
    }
    // This line is reached only for a sampleFormat value outside the three enumerators, and it
    // reports silence.
    return {};
}

} // namespace platform
