/*
 * Decides whether a written file holds audio by opening and probing it, then reading packets until
 * one from its first audio stream carries data.
 */
#include "Converter/encoder/OutputAudio.h"

#include "core/StreamOpen.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <memory>

namespace converter {

bool holdsAudio(const std::string& path)
{
    AVFormatContext* raw = nullptr;
    if (openInput(&raw, path) < 0)
        return false;
    const InputContext context(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0)
        return false;
    const int audio = firstAudioStream(raw);
    if (audio < 0)
        return false;
    const std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    while (packet && av_read_frame(raw, packet.get()) >= 0) {
        // Each packet is released before the result is checked, so its data never outlives the
        // loop step.
        const bool found = packet->stream_index == audio && packet->size > 0;
        av_packet_unref(packet.get());
        if (found)
            return true;
    }
    return false;
}

} // namespace converter
