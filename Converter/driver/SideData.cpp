/*
 * Carries a stream's side data onto another stream or onto a packet, optionally leaving out the
 * display matrix. Copying between streams takes every entry. Adding to a packet skips types the
 * packet already has, so the packet's own values win. Both stop at the first failed allocation
 * with ENOMEM, keeping the entries already added.
 */
#include "Converter/driver/SideData.h"

#include <cstring>

namespace driver {

int copy_stream_side_data(const AVStream* from, AVStream* to, bool keepDisplayMatrix)
{
    for (int i = 0; i < from->nb_side_data; i++) {
        const AVPacketSideData& sd = from->side_data[i];
        if (sd.type == AV_PKT_DATA_DISPLAYMATRIX && !keepDisplayMatrix)
            continue;
        uint8_t* dst = av_stream_new_side_data(to, sd.type, sd.size);
        if (!dst)
            return AVERROR(ENOMEM);
        memcpy(dst, sd.data, sd.size);
    }
    return 0;
}

int add_stream_side_data(const AVStream* st, AVPacket* pkt, bool keepDisplayMatrix)
{
    for (int i = 0; i < st->nb_side_data; i++) {
        const AVPacketSideData& sd = st->side_data[i];
        // The packet's own entry of this type takes precedence over the stream's.
        if (av_packet_get_side_data(pkt, sd.type, nullptr))
            continue;
        if (sd.type == AV_PKT_DATA_DISPLAYMATRIX && !keepDisplayMatrix)
            continue;
        uint8_t* dst = av_packet_new_side_data(pkt, sd.type, sd.size);
        if (!dst)
            return AVERROR(ENOMEM);
        memcpy(dst, sd.data, sd.size);
    }
    return 0;
}

} // namespace driver
