#include "core/ScaledDuration.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
}

#include <cmath>
#include <cstdint>

namespace {

constexpr std::int64_t kMaxScaledBitRate = 9999;
// How far the ratio of the two lengths may be from the factor: the stream's own length counts
// whole frames (the encoder's delay and the last frame's padding included), which on a short
// file is a few percent more than its audio.
constexpr double kTolerance = 0.25;

// Samples per frame; ALAC keeps it in its cookie (frame length after size, type and version).
std::int64_t frameSize(const AVCodecParameters* par)
{
    if (par->frame_size > 0)
        return par->frame_size;
    if (par->codec_id == AV_CODEC_ID_ALAC && par->extradata && par->extradata_size >= 16)
        return static_cast<std::int64_t>(AV_RB32(par->extradata + 12));
    return 0;
}

} // namespace

double streamOwnLength(const AVFormatContext* context, int audioStream)
{
    if (!context || audioStream < 0 || static_cast<unsigned>(audioStream) >= context->nb_streams)
        return 0.0;
    const AVStream* stream = context->streams[audioStream];
    const AVCodecParameters* par = stream->codecpar;
    const std::int64_t size = frameSize(par);
    if (stream->nb_frames <= 0 || size <= 0 || par->sample_rate <= 0)
        return 0.0;
    return static_cast<double>(stream->nb_frames) * static_cast<double>(size) / par->sample_rate;
}

bool hasScaledDuration(const AVFormatContext* context, int audioStream)
{
    if (!context || context->bit_rate > kMaxScaledBitRate || context->duration == AV_NOPTS_VALUE || context->duration <= 0)
        return false;
    const double own = streamOwnLength(context, audioStream);
    if (own <= 0)
        return false;
    const double stated = static_cast<double>(context->duration) / AV_TIME_BASE;
    return std::fabs(stated / own / kAltTimeBase - 1.0) < kTolerance;
}
