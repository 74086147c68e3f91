/*
 * Opens FFmpeg inputs under a protocol whitelist chosen by whether the path is a stream address,
 * and refuses udp or rtp addresses that would listen for any sender. InputWatch feeds FFmpeg's
 * interrupt callback: its stop flag and, for a stream's open, a steady-clock deadline from the
 * shared time-out end any wait. InputContext's deleter closes inputs through closeInputContext.
 */
#include "core/StreamOpen.h"

#include "core/HVGlobalData.h"
#include "platform/foundation/DescriptorIo.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <mutex>


bool isStreamAddress(const std::string& path)
{
    return HVGlobalData::checkInternetUrl(path);
}

void closeInputContext(AVFormatContext** context)
{
    platform::closeDemuxer(context);
}

void CloseInput::operator()(AVFormatContext* context) const
{
    closeInputContext(&context);
}

namespace {

// Milliseconds, atomic so it can be set and read from different threads without a lock.
std::atomic<std::chrono::milliseconds::rep> gStreamTimeoutMs{5000};

int stopRequested(void* watch)
{
    // Nonzero tells FFmpeg to abandon the blocking call in progress.
    return static_cast<const InputWatch*>(watch)->ended() ? 1 : 0;
}

std::int64_t steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void InputWatch::reset()
{
    stop_.store(false);
    deadline_.store(kNone);
}

void InputWatch::startOpen()
{
    // A 5000 ms time-out puts the deadline 5,000,000,000 ns after now.
    deadline_.store(steadyNow() + std::chrono::duration_cast<std::chrono::nanoseconds>(streamTimeout()).count());
}

bool InputWatch::ended() const
{
    // While the deadline is kNone (INT64_MAX) the clock never exceeds it, so only the stop flag
    // ends waits.
    return stop_.load() || steadyNow() > deadline_.load();
}

void setStreamTimeout(std::chrono::milliseconds timeout)
{
    gStreamTimeoutMs = timeout.count();
}

std::chrono::milliseconds streamTimeout()
{
    return std::chrono::milliseconds(gStreamTimeoutMs.load());
}

int openInput(AVFormatContext** context, const std::string& path, InputWatch* watch)
{
    const bool stream = isStreamAddress(path);
    // Refused before any network setup, so nothing is bound.
    if (stream && listensForAnyone(path))
        return AVERROR(EPERM);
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
    // A stream opened without a watch keeps a null context for the open call; a local path or a
    // watch needs the context now to set io_open or the interrupt callback.
    if ((watch || !stream) && !*context && !(*context = avformat_alloc_context())) {
        av_dict_free(&options);
        return AVERROR(ENOMEM);
    }
    if (!stream)
        (*context)->io_open = platform::openHeldOrNamed;
    if (watch) {
        if (stream)
            watch->startOpen();
        (*context)->interrupt_callback = {stopRequested, watch};
    }
    // A local file is read through the descriptor its check was made on (a name this process
    // holds, through the file it holds), never opened again by its name.
    const int r = stream ? platform::openDemuxer(context, path.c_str(), nullptr, &options)
                         : platform::openLocalDemuxer(context, path, nullptr, &options);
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
