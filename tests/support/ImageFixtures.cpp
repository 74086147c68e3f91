/*
 * Encodes one still picture with libavcodec. encodePicture opens the encoder for a codec and pixel
 * format, fills one frame with grey (every byte 128) or seeded pseudo-random bytes, sends it and
 * then a flush, and joins every packet received into the returned bytes. The public makers only
 * choose the codec, the pixel format and the noise.
 */
#include "tests/support/ImageFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <memory>
#include <stdexcept>

namespace vorn::test {

namespace {

std::string encodePicture(AVCodecID id, AVPixelFormat format, int width, int height, bool noise = false)
{
    // Throws std::runtime_error when the encoder is missing, cannot be opened, has no frame buffer
    // or gives no output. The unique_ptrs free the context, frame and packet on every exit.
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec)
        throw std::runtime_error("no picture encoder");
    auto freeCtx = [](AVCodecContext* c) { avcodec_free_context(&c); };
    auto freeFrame = [](AVFrame* f) { av_frame_free(&f); };
    auto freePacket = [](AVPacket* p) { av_packet_free(&p); };
    std::unique_ptr<AVCodecContext, decltype(freeCtx)> ctx(avcodec_alloc_context3(codec), freeCtx);
    std::unique_ptr<AVFrame, decltype(freeFrame)> frame(av_frame_alloc(), freeFrame);
    std::unique_ptr<AVPacket, decltype(freePacket)> packet(av_packet_alloc(), freePacket);
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = format;
    ctx->time_base = {1, 25};
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        throw std::runtime_error("cannot open picture encoder");
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        throw std::runtime_error("no frame buffer");
    uint32_t random = 12345;
    for (int plane = 0; plane < 3 && frame->data[plane]; ++plane) {
        // Packed RGB24 and BGR24 have one plane of full height. YUVJ420P chroma planes have half
        // the rows rounded up, so height 15 gives 8. The loop stops at the first null plane.
        int rows = plane == 0 || format == AV_PIX_FMT_RGB24 || format == AV_PIX_FMT_BGR24 ? height : (height + 1) / 2;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < frame->linesize[plane]; ++x) {
                // The linear congruential generator starts from a fixed seed, so the noise is the
                // same on every run. Its top byte is used.
                random = random * 1664525u + 1013904223u;
                frame->data[plane][y * frame->linesize[plane] + x] = noise ? static_cast<uint8_t>(random >> 24) : 128;
            }
    }
    frame->pts = 0;
    std::string out;
    avcodec_send_frame(ctx.get(), frame.get());
    // A null frame puts the encoder in draining mode. The receive loop then gets every packet and
    // ends once the encoder reports it is drained.
    avcodec_send_frame(ctx.get(), nullptr);
    while (avcodec_receive_packet(ctx.get(), packet.get()) == 0) {
        out.append(reinterpret_cast<const char*>(packet->data), static_cast<std::size_t>(packet->size));
        av_packet_unref(packet.get());
    }
    if (out.empty())
        throw std::runtime_error("picture encoder gave nothing");
    return out;
}

} // namespace

std::string makePng(int width, int height)
{
    return encodePicture(AV_CODEC_ID_PNG, AV_PIX_FMT_RGB24, width, height);
}

std::string makeJpeg(int width, int height)
{
    return encodePicture(AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, width, height);
}

std::string makeNoisyJpeg(int width, int height)
{
    return encodePicture(AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, width, height, true);
}

std::string makeNoisyBmp(int width, int height)
{
    return encodePicture(AV_CODEC_ID_BMP, AV_PIX_FMT_BGR24, width, height, true);
}

} // namespace vorn::test
