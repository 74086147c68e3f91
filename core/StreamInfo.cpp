#include "core/StreamInfo.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <vector>

int findStreamInfo(AVFormatContext* ctx)
{
    std::vector<AVDictionary*> options(ctx ? ctx->nb_streams : 0, nullptr);
    for (AVDictionary*& o : options)
        av_dict_set_int(&o, "log_level_offset", AV_LOG_TRACE, 0);
    const int r = avformat_find_stream_info(ctx, options.empty() ? nullptr : options.data());
    for (AVDictionary*& o : options)
        av_dict_free(&o);
    return r;
}
