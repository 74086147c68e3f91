#include "tests/support/ImageFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <memory>
#include <stdexcept>

namespace vorn::test {

namespace {

std::string encodeImage(const char* encoder, AVPixelFormat format, int width, int height)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec)
        throw std::runtime_error(std::string("no encoder ") + encoder);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> ctx(avcodec_alloc_context3(codec),
                                                                  [](AVCodecContext* c) { avcodec_free_context(&c); });
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = format;
    ctx->time_base = {1, 25};
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        throw std::runtime_error(std::string("cannot open ") + encoder);

    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    frame->width = width;
    frame->height = height;
    frame->format = format;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        throw std::runtime_error("frame buffer");
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    for (int plane = 0; plane < 3 && frame->data[plane]; ++plane) {
        const bool chroma = plane > 0 && desc->nb_components > 1 && format != AV_PIX_FMT_RGB24;
        const int w = format == AV_PIX_FMT_RGB24 ? width * 3 : (chroma ? AV_CEIL_RSHIFT(width, desc->log2_chroma_w) : width);
        const int h = chroma ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                frame->data[plane][y * frame->linesize[plane] + x] = static_cast<uint8_t>((x * 16 + y * 8 + plane * 64) & 0xff);
    }
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    if (avcodec_send_frame(ctx.get(), frame.get()) < 0 || avcodec_send_frame(ctx.get(), nullptr) < 0 ||
        avcodec_receive_packet(ctx.get(), packet.get()) < 0)
        throw std::runtime_error(std::string("cannot encode ") + encoder);
    return {reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size)};
}

} // namespace

std::string pngBytes(int width, int height)
{
    return encodeImage("png", AV_PIX_FMT_RGB24, width, height);
}

std::string jpegBytes(int width, int height)
{
    return encodeImage("mjpeg", AV_PIX_FMT_YUVJ420P, width, height);
}

} // namespace vorn::test
