#include "core/StreamOpen.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <string_view>

bool isStreamAddress(const std::string& path)
{
    static constexpr std::array<std::string_view, 7> kSchemes = {"http://", "https://", "ftp://", "rtp://",
                                                                 "rtps://", "rtsp://", "udp://"};
    std::string lower(path.substr(0, 8));
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::any_of(kSchemes.begin(), kSchemes.end(), [&](std::string_view s) { return lower.starts_with(s); });
}

int openInput(AVFormatContext** context, const std::string& path)
{
    const bool stream = isStreamAddress(path);
    if (stream) {
        static std::once_flag network;
        std::call_once(network, [] { avformat_network_init(); });
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", stream ? kStreamProtocols : kLocalProtocols, 0);
    const int r = avformat_open_input(context, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    return r;
}

int firstAudioStream(const AVFormatContext* context)
{
    for (unsigned i = 0; i < context->nb_streams; ++i)
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            return static_cast<int>(i);
    return -1;
}
