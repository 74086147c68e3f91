#include "core/PacketGrid.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

namespace {

// The frame length of WMA version 1 to 3 (3 = WMA Pro, whose decode flags may halve or double it).
int wmaFrameBits(int sampleRate, int version, int decodeFlags)
{
    int bits = sampleRate <= 16000                                              ? 9
               : sampleRate <= 22050 || (sampleRate <= 32000 && version == 1) ? 10
               : sampleRate <= 48000 || version < 3                           ? 11
               : sampleRate <= 96000                                          ? 12
                                                                              : 13;
    if (version == 3) {
        const int scale = decodeFlags & 0x6;
        bits += scale == 0x2 ? 1 : scale == 0x4 ? -1 : scale == 0x6 ? -2 : 0;
    }
    return bits;
}

constexpr int kMusepackFrame = 1152;

} // namespace

std::optional<PacketGrid> packetGrid(const AVCodecParameters* par)
{
    if (!par || par->sample_rate <= 0)
        return std::nullopt;
    switch (par->codec_id) {
    case AV_CODEC_ID_WMAV1:
        return PacketGrid{1 << wmaFrameBits(par->sample_rate, 1, 0), 4};
    case AV_CODEC_ID_WMAV2:
        return PacketGrid{1 << wmaFrameBits(par->sample_rate, 2, 0), 4};
    case AV_CODEC_ID_WMAPRO:
        // The decode flags stand at offset 14 of the 18 bytes of WMA Pro's codec data.
        if (par->extradata_size < 18)
            return std::nullopt;
        return PacketGrid{1 << wmaFrameBits(par->sample_rate, 3, AV_RL16(par->extradata + 14)), 4};
    case AV_CODEC_ID_MUSEPACK7:
    case AV_CODEC_ID_MUSEPACK8:
        return PacketGrid{kMusepackFrame, 33};
    default:
        return std::nullopt;
    }
}
