/*
 * Turns an encoded video packet's quality side data into fields of its output stream, and writes
 * those fields as one -vstats line. write_video_stats reads the quality, picture type and first
 * error sum that read_quality_stats stored, so the latter runs on the packet first. The stats file
 * is opened on first use and kept in the run state; after a failed open nothing is written.
 */
#include "Converter/driver/VideoStats.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
}

#include <cerrno>
#include <cmath>
#include <cstring>

namespace driver {

void read_quality_stats(DriverOutputStream& ost, const AVPacket* pkt)
{
    size_t size = 0;
    const uint8_t* sd = av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &size);
    ost.quality = sd && size >= 4 ? static_cast<int>(AV_RL32(sd)) : -1;
    ost.picture_type = sd && size >= 5 ? sd[4] : static_cast<int>(AV_PICTURE_TYPE_NONE);
    // Error i is taken only when the data reaches its 8 bytes at offset 8+8i and i is below the
    // count in byte 5. For example, 24 bytes with count 2 give errors 0 and 1, and the rest become
    // -1.
    for (int i = 0; i < 4; i++)
        ost.errors[i] = sd && size >= 8 + 8 * static_cast<size_t>(i + 1) && i < sd[5]
            ? static_cast<int64_t>(AV_RL64(sd + 8 + 8 * i))
            : -1;
}

void write_video_stats(DriverRunState& state, DriverOutputStream& ost, int frameSize)
{
    if (!state.vstats_file) {
        state.vstats_file = fopen(state.opts.vstats_filename.c_str(), "w");
        if (!state.vstats_file) {
            state.log(AV_LOG_ERROR, "fopen: %s\n", strerror(errno));
            return;
        }
    }
    const AVCodecContext* enc = ost.encoder_context;
    FILE* f = state.vstats_file;
    fprintf(f, "frame= %5d q= %2.1f ", static_cast<int>(ost.packets_written), ost.quality / 118.0);
    if (ost.errors[0] >= 0 && (enc->flags & AV_CODEC_FLAG_PSNR))
        fprintf(f, "PSNR= %6.2f ",
                -10.0 * log10(static_cast<double>(ost.errors[0]) / (enc->width * enc->height * 255.0 * 255.0)));
    fprintf(f, "f_size= %6d ", frameSize);
    double seconds = static_cast<double>(av_stream_get_end_pts(ost.stream)) * av_q2d(ost.stream->time_base);
    if (seconds < 0.01)
        seconds = 0.01;
    // One frame's bits over the time base in seconds: 5000 bytes at 1/25 give 1000 kbit/s.
    const double bitrate = frameSize * 8 / av_q2d(enc->time_base) / 1000.0;
    const double average = static_cast<double>(ost.bytes_written) * 8 / seconds / 1000.0;
    fprintf(f, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
            static_cast<double>(ost.bytes_written) / 1024, seconds, bitrate, average);
    fprintf(f, "type= %c\n", av_get_picture_type_char(static_cast<AVPictureType>(ost.picture_type)));
}

} // namespace driver
