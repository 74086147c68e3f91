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

namespace {

std::atomic<std::chrono::milliseconds::rep> gStreamTimeoutMs{5000};

int stopRequested(void* flag)
{
    return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

} // namespace

void setStreamTimeout(std::chrono::milliseconds timeout)
{
    gStreamTimeoutMs = timeout.count();
}

std::chrono::milliseconds streamTimeout()
{
    return std::chrono::milliseconds(gStreamTimeoutMs.load());
}

int openInput(AVFormatContext** context, const std::string& path, const std::atomic<bool>* stop)
{
    const bool stream = isStreamAddress(path);
    if (stream) {
        static std::once_flag network;
        std::call_once(network, [] { avformat_network_init(); });
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", stream ? kStreamProtocols : kLocalProtocols, 0);
    if (stream) {
        // Microseconds, for every protocol's waits ("rw_timeout") and the socket's own ("timeout").
        const std::string timeout = std::to_string(streamTimeout().count() * 1000);
        av_dict_set(&options, "rw_timeout", timeout.c_str(), 0);
        av_dict_set(&options, "timeout", timeout.c_str(), 0);
    }
    if (stop) {
        if (!*context && !(*context = avformat_alloc_context())) {
            av_dict_free(&options);
            return AVERROR(ENOMEM);
        }
        (*context)->interrupt_callback = {stopRequested, const_cast<std::atomic<bool>*>(stop)};
    }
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
