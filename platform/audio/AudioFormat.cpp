/*
 * Derives the sample width from the sample format and checks a format against the limits the queue
 * accepts.
 */
#include "platform/audio/AudioFormat.h"

#include <cmath>

namespace platform {

std::uint32_t AudioFormat::bitsPerChannel() const
{
    switch (sampleFormat) {
    case SampleFormat::Int16:
        return 16;
    case SampleFormat::Int32:
    case SampleFormat::Float32:
        return 32;
    }
    // 0 for a value outside the enum, which validateFormat then refuses.
    return 0;
}

AudioStatus validateFormat(const AudioFormat& format)
{
    // NaN fails isfinite. 3,072,000 is accepted, and any rate above it is refused.
    if (!std::isfinite(format.sampleRate) || format.sampleRate <= 0 || format.sampleRate > kMaxSampleRate)
        return kAudioErrUnsupportedFormat;
    if (format.channelsPerFrame != 2 || format.bitsPerChannel() == 0)
        return kAudioErrUnsupportedFormat;
    return kAudioOk;
}

} // namespace platform
