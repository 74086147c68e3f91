/*
 * Decodes image bytes with libavcodec to confirm they form a PNG, JPEG, GIF or BMP picture and to
 * learn its size. fromFile reads the whole file and hands it to fromData. fromData picks a decoder
 * from the leading signature, sends one packet and takes one frame, flushing once if the decoder
 * asks for more input. Any failure gives nullptr.
 */
#include "core/HVImage.h"

#include "platform/foundation/AtomicFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include <cstring>

namespace {

// Only the leading signature is checked; input shorter than a signature, or empty input, gives
// AV_CODEC_ID_NONE.
AVCodecID codecFor(const std::string& b)
{
    auto starts = [&](const char* magic, std::size_t n) { return b.size() >= n && std::memcmp(b.data(), magic, n) == 0; };
    if (starts("\x89PNG\r\n\x1a\n", 8))
        return AV_CODEC_ID_PNG;
    if (starts("\xff\xd8\xff", 3))
        return AV_CODEC_ID_MJPEG;
    if (starts("GIF87a", 6) || starts("GIF89a", 6))
        return AV_CODEC_ID_GIF;
    if (starts("BM", 2))
        return AV_CODEC_ID_BMP;
    return AV_CODEC_ID_NONE;
}

// The unique_ptrs in fromData use these deleters, so every early return frees what was allocated.
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

} // namespace

std::shared_ptr<const HVImage> HVImage::fromData(std::string bytes)
{
    AVCodecID id = codecFor(bytes);
    const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
    // Refusing more than 256 MiB also keeps the size within the int that av_new_packet takes.
    if (!codec || bytes.size() > 256u * 1024 * 1024)
        return nullptr;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> ctx(avcodec_alloc_context3(codec));
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!ctx || !packet || !frame || avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return nullptr;
    if (av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0)
        return nullptr;
    std::memcpy(packet->data, bytes.data(), bytes.size());
    if (avcodec_send_packet(ctx.get(), packet.get()) < 0)
        return nullptr;
    int res = avcodec_receive_frame(ctx.get(), frame.get());
    // EAGAIN means the decoder held the packet back; sending nullptr starts draining so the single
    // frame comes out.
    if (res == AVERROR(EAGAIN)) {
        avcodec_send_packet(ctx.get(), nullptr);
        res = avcodec_receive_frame(ctx.get(), frame.get());
    }
    if (res < 0 || frame->width <= 0 || frame->height <= 0)
        return nullptr;
    auto image = std::make_shared<HVImage>();
    image->width = frame->width;
    image->height = frame->height;
    // The encoded bytes are kept, not the decoded pixels; only the width and height come from the
    // frame.
    image->bytes = std::move(bytes);
    return image;
}

std::shared_ptr<const HVImage> HVImage::fromFile(const std::string& path)
{
    auto bytes = platform::readWholeFile(path);
    if (!bytes)
        return nullptr;
    return fromData(std::move(*bytes));
}
