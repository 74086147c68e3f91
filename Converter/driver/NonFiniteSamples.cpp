/*
 * Finds NaN or infinite samples in a float or double audio frame and sets them to zero. A
 * read-only counting pass runs first, so a frame without such samples is never made writable. Only
 * when something is found does av_frame_make_writable run, followed by a second pass that replaces
 * the samples. Planar layouts are walked as one plane per channel of nb_samples values, packed
 * layouts as a single plane of nb_samples × channels values.
 */
#include "Converter/driver/NonFiniteSamples.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <cmath>

namespace driver {

namespace {

template <typename T>
int64_t silencePlane(uint8_t* data, int count)
{
    T* samples = reinterpret_cast<T*>(data);
    int64_t replaced = 0;
    for (int i = 0; i < count; i++) {
        if (!std::isfinite(samples[i])) {
            samples[i] = 0;
            replaced++;
        }
    }
    return replaced;
}

template <typename T>
int64_t countPlane(const uint8_t* data, int count)
{
    const T* samples = reinterpret_cast<const T*>(data);
    int64_t found = 0;
    for (int i = 0; i < count; i++)
        found += !std::isfinite(samples[i]);
    return found;
}

} // namespace

int64_t silence_non_finite_samples(AVFrame* frame)
{
    const auto format = static_cast<AVSampleFormat>(frame->format);
    // Mapping to the packed form lets FLTP and DBLP pass the same check as FLT and DBL.
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    if (packed != AV_SAMPLE_FMT_FLT && packed != AV_SAMPLE_FMT_DBL)
        return 0;
    const bool isDouble = packed == AV_SAMPLE_FMT_DBL;
    const int channels = frame->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(format);
    const int planes = planar ? channels : 1;
    // Example: packed stereo with 1024 samples gives one plane of 2048 values; planar stereo gives
    // two planes of 1024.
    const int perPlane = frame->nb_samples * (planar ? 1 : channels);
    // Most frames are clean: look before making a shared frame writable.
    int64_t found = 0;
    for (int p = 0; p < planes; p++)
        found += isDouble ? countPlane<double>(frame->extended_data[p], perPlane)
                          : countPlane<float>(frame->extended_data[p], perPlane);
    if (!found)
        return 0;
    const int ret = av_frame_make_writable(frame);
    // On failure the counting pass has left every sample unchanged.
    if (ret < 0)
        return ret;
    int64_t replaced = 0;
    for (int p = 0; p < planes; p++)
        replaced += isDouble ? silencePlane<double>(frame->extended_data[p], perPlane)
                             : silencePlane<float>(frame->extended_data[p], perPlane);
    return replaced;
}

} // namespace driver
