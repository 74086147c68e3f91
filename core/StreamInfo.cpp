/*
 * Probes an opened input's streams with the probing decoders' logging pushed down, and pairs that
 * probe with opening a path, logging each failure.
 */
#include "core/StreamInfo.h"

#include "platform/foundation/Log.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <vector>

int findStreamInfo(AVFormatContext* ctx)
{
    // One dictionary per stream; with no streams, null is passed rather than an empty array.
    std::vector<AVDictionary*> options(ctx ? ctx->nb_streams : 0, nullptr);
    for (AVDictionary*& o : options)
        av_dict_set_int(&o, "log_level_offset", AV_LOG_TRACE, 0);
    const int r = avformat_find_stream_info(ctx, options.empty() ? nullptr : options.data());
    for (AVDictionary*& o : options)
        av_dict_free(&o);
    return r;
}

int openProbedInput(InputContext& context, const std::string& path, InputWatch& watch)
{
    AVFormatContext* raw = nullptr;
    if (openInput(&raw, path, &watch) < 0) {
        platform::log("Could not load audio info file. " + path);
        return -1;
    }
    // Owned before probing, so a failed probe still closes the input.
    context.reset(raw);
    if (findStreamInfo(context.get()) < 0) {
        platform::log("The file format was not supported. (avformat_find_stream_info)");
        return -2;
    }
    return 0;
}
