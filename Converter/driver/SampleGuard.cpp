/*
 * Keeps floating-point audio samples within a magnitude an encoder can take. guard_samples picks
 * float or double from the packed format, and guardFrame scans every plane with anyOutside. Only
 * when a sample is out of range does guardFrame make the frame writable and rewrite it with
 * guardPlane, counting replacements in GuardedSamples. encoder_sample_limit gives the limit for
 * each encoder.
 */
#include "Converter/driver/SampleGuard.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <cmath>
#include <limits>
#include <type_traits>

namespace driver {

namespace {

// 60 dB above full scale.
constexpr double kLoudestEncodedSample = 1000.0;

// Whether a sample needs the guard: NaN fails every comparison.
template <typename T>
bool outside(T sample, T limit)
{
    // For a finite limit, infinity is outside; with a limit of double's maximum, infinity still
    // exceeds it.
    return !(std::fabs(sample) <= limit);
}

// Looks at blocks of a fixed length, their samples side by side (the compiler compares them a
// vector at a time), and stops at the first block that holds one.
template <typename T>
bool anyOutside(const uint8_t* data, int count, T limit)
{
    constexpr int kBlock = 16;
    const T* samples = reinterpret_cast<const T*>(data);
    int i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        // The OR without an early exit keeps each block free of branches; the accumulator has the
        // sample's width.
        std::conditional_t<sizeof(T) == 8, int64_t, int32_t> found = 0;
        for (int k = 0; k < kBlock; k++)
            found |= outside(samples[i + k], limit);
        if (found)
            return true;
    }
    // The tail shorter than a block: 1030 samples run 64 blocks over 1024, then 6 here.
    bool found = false;
    for (; i < count; i++)
        found |= outside(samples[i], limit);
    return found;
}

template <typename T>
void guardPlane(uint8_t* data, int count, T limit, GuardedSamples& guarded)
{
    T* samples = reinterpret_cast<T*>(data);
    for (int i = 0; i < count; i++) {
        if (!outside(samples[i], limit))
            continue;
        // Finite samples keep their sign at the limit (1500.0 becomes 1000, -2e7 becomes -1000);
        // NaN and infinity become 0.
        if (std::isfinite(samples[i])) {
            samples[i] = std::copysign(limit, samples[i]);
            guarded.limited++;
        } else {
            samples[i] = 0;
            guarded.silenced++;
        }
    }
}

template <typename T>
GuardedSamples guardFrame(AVFrame* frame, int planes, int perPlane, double limit)
{
    // A limit at or above T's maximum becomes that maximum, because double's maximum lies outside
    // float's range. For float PCM, then, only non-finite samples change.
    const T bound = limit >= static_cast<double>(std::numeric_limits<T>::max()) ? std::numeric_limits<T>::max()
                                                                                 : static_cast<T>(limit);
    // Most frames are clean: look before making a shared frame writable.
    bool found = false;
    for (int p = 0; p < planes && !found; p++)
        found = anyOutside<T>(frame->extended_data[p], perPlane, bound);
    GuardedSamples guarded;
    if (!found)
        return guarded;
    // When the frame cannot be made writable, its samples are left untouched and only the error is
    // returned.
    if ((guarded.error = av_frame_make_writable(frame)) < 0)
        return guarded;
    for (int p = 0; p < planes; p++)
        guardPlane<T>(frame->extended_data[p], perPlane, bound, guarded);
    return guarded;
}

} // namespace

GuardedSamples guard_samples(AVFrame* frame, double limit)
{
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    // Integer formats return an all-zero result: nothing to guard.
    if (packed != AV_SAMPLE_FMT_FLT && packed != AV_SAMPLE_FMT_DBL)
        return {};
    const bool planar = av_sample_fmt_is_planar(format);
    const int channels = frame->ch_layout.nb_channels;
    const int planes = planar ? channels : 1;
    // Stereo with 1024 samples: planar gives 2 planes of 1024, packed gives 1 plane of 2048.
    const int perPlane = frame->nb_samples * (planar ? 1 : channels);
    return packed == AV_SAMPLE_FMT_DBL ? guardFrame<double>(frame, planes, perPlane, limit)
                                       : guardFrame<float>(frame, planes, perPlane, limit);
}

double encoder_sample_limit(AVCodecID encoder)
{
    switch (encoder) {
    case AV_CODEC_ID_PCM_F16LE:
    case AV_CODEC_ID_PCM_F24LE:
    case AV_CODEC_ID_PCM_F32BE:
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F64BE:
    case AV_CODEC_ID_PCM_F64LE:
        return std::numeric_limits<double>::max();
    default:
        return kLoudestEncodedSample;
    }
}

} // namespace driver
