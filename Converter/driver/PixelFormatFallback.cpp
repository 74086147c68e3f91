/*
 * Picks the pixel format an encoder is given. encoder_pixel_formats lists what the codec takes,
 * and pixel_format_fallback keeps the wanted format when it is in that list, or else folds the
 * list down to its nearest format and logs the swap.
 */
#include "Converter/driver/PixelFormatFallback.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>

namespace driver {

std::vector<AVPixelFormat> encoder_pixel_formats(const AVCodecContext* enc, const AVCodec* codec)
{
    if (!codec || !codec->pix_fmts)
        return {};
    // Below normal compliance, the two JPEG encoders get these fixed lists instead of the codec's
    // own.
    if (enc->strict_std_compliance < FF_COMPLIANCE_NORMAL) {
        if (codec->id == AV_CODEC_ID_MJPEG)
            return {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P};
        if (codec->id == AV_CODEC_ID_LJPEG)
            return {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV420P,
                    AV_PIX_FMT_YUV422P,  AV_PIX_FMT_YUV444P,  AV_PIX_FMT_BGRA};
    }
    std::vector<AVPixelFormat> list;
    for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; p++)
        list.push_back(*p);
    return list;
}

AVPixelFormat pixel_format_fallback(DriverRunState& state, const AVCodecContext* enc, const AVCodec* codec,
                                    AVPixelFormat wanted)
{
    const std::vector<AVPixelFormat> list = encoder_pixel_formats(enc, codec);
    if (list.empty() || wanted == AV_PIX_FMT_NONE
        || std::find(list.begin(), list.end(), wanted) != list.end())
        return wanted;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(wanted);
    // An even component count is taken as carrying alpha. RGBA's 4 or gray with alpha's 2 give 1,
    // and YUV's 3 gives 0.
    const int alpha = desc && desc->nb_components % 2 == 0;
    AVPixelFormat best = AV_PIX_FMT_NONE;
    // Starting from none, each pass keeps whichever of the running pick and the next format is
    // better to convert wanted into.
    for (const AVPixelFormat f : list)
        best = av_find_best_pix_fmt_of_2(best, f, wanted, alpha, nullptr);
    state.log(AV_LOG_WARNING, "Incompatible pixel format '%s' for codec '%s', auto-selecting format '%s'\n",
              av_get_pix_fmt_name(wanted), codec->name, av_get_pix_fmt_name(best));
    return best;
}

} // namespace driver
