#include "core/StreamOpen.h"

#include "core/HVGlobalData.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <mutex>

bool isStreamAddress(const std::string& path)
{
    return HVGlobalData::checkInternetUrl(path);
}

void CloseInput::operator()(AVFormatContext* context) const
{
    avformat_close_input(&context);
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
        if (const AVCodecParameters* par = context->streams[i]->codecpar;
            par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0)
            return static_cast<int>(i);
    return -1;
}
