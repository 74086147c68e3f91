/*
 * Loads a PNG or JPEG, scales it with libswscale and re-encodes it with libavcodec into a new file
 * beside the source. It returns that file's path, or the source path when nothing needs to change.
 * resize_image decodes one frame and works out the target size. It draws the picture in RGBA for
 * PNG or YUV 4:4:4 for JPEG, then encodes it, lowering JPEG quality while the result is over the
 * byte limit. Codec objects are held in unique_ptr with deleters that call the matching FFmpeg
 * free functions.
 */
#include "tagging/mp4_tool/ImageResize.h"

#include "tagging/mp4_tool/Helpers.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

namespace vorn::mp4_tool {

namespace {

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;

Frame decode_image(const std::string& bytes, AVCodecID codecId)
{
    const AVCodec* codec = avcodec_find_decoder(codecId);
    CodecContext ctx(codec ? avcodec_alloc_context3(codec) : nullptr);
    Packet packet(av_packet_alloc());
    Frame frame(av_frame_alloc());
    if (!ctx || !packet || !frame || avcodec_open2(ctx.get(), codec, nullptr) < 0 || av_new_packet(packet.get(), int(bytes.size())) < 0)
        return nullptr;
    std::copy(bytes.begin(), bytes.end(), packet->data);
    // Sending a null packet after the data flushes the decoder, so a single-image codec hands its
    // one frame to the receive call.
    if (avcodec_send_packet(ctx.get(), packet.get()) < 0 || avcodec_send_packet(ctx.get(), nullptr) < 0
        || avcodec_receive_frame(ctx.get(), frame.get()) < 0)
        return nullptr;
    return frame;
}

// The full-range JPEG formats as their plain form, the range then given to the scaler.
AVPixelFormat plain_format(AVPixelFormat f, int& fullRange)
{
    fullRange = 1;
    switch (f) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    default: fullRange = 0; return f;
    }
}

Frame scaled(const AVFrame& source, int width, int height, AVPixelFormat format)
{
    Frame out(av_frame_alloc());
    if (!out) return nullptr;
    out->width = width;
    out->height = height;
    out->format = format;
    int sourceFull = 0, outFull = 0;
    const AVPixelFormat from = plain_format(AVPixelFormat(source.format), sourceFull);
    const AVPixelFormat to = plain_format(format, outFull);
    SwsContext* sws = sws_getContext(source.width, source.height, from, width, height, to, SWS_LANCZOS, nullptr, nullptr, nullptr);
    const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
    // The range flags come from plain_format. Brightness 0 and contrast and saturation 1<<16 (1.0
    // in 16.16 fixed point) leave colours unchanged. sws_scale returns the rows written, so a full
    // picture gives exactly `height`.
    const bool ok = sws && sws_setColorspaceDetails(sws, coefficients, sourceFull, coefficients, outFull, 0, 1 << 16, 1 << 16) >= 0
        && av_frame_get_buffer(out.get(), 0) >= 0
        && sws_scale(sws, source.data, source.linesize, 0, source.height, out->data, out->linesize) == height;
    sws_freeContext(sws);
    return ok ? std::move(out) : nullptr;
}

// The picture encoded as JPEG at a compression factor (1 best, 0 smallest) or as PNG.
std::string encode(const AVFrame& picture, bool png, double compression)
{
    const AVCodec* codec = avcodec_find_encoder(png ? AV_CODEC_ID_PNG : AV_CODEC_ID_MJPEG);
    CodecContext ctx(codec ? avcodec_alloc_context3(codec) : nullptr);
    Packet packet(av_packet_alloc());
    if (!ctx || !packet) return {};
    ctx->width = picture.width;
    ctx->height = picture.height;
    ctx->pix_fmt = AVPixelFormat(picture.format);
    ctx->time_base = {1, 25};
    if (!png) {
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        // With QSCALE the quality is a quantiser times FF_QP2LAMBDA. Compression 0.7 gives
        // quantiser 1 + 0.3 × 30 = 10, and 0.2 gives 25, a smaller and coarser JPEG.
        ctx->global_quality = int(FF_QP2LAMBDA * (1.0 + (1.0 - compression) * 30.0));
        ctx->color_range = AVCOL_RANGE_JPEG;
    }
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return {};
    Frame frame(av_frame_clone(&picture));
    if (!frame) return {};
    frame->quality = ctx->global_quality;
    frame->pts = 0;
    if (avcodec_send_frame(ctx.get(), frame.get()) < 0 || avcodec_send_frame(ctx.get(), nullptr) < 0
        || avcodec_receive_packet(ctx.get(), packet.get()) < 0)
        return {};
    return std::string(reinterpret_cast<const char*>(packet->data), size_t(packet->size));
}

// The size the picture is drawn at; the source size when nothing asks for another.
std::pair<int, int> target_size(int width, int height, const PictureOptions& o)
{
    // An explicit width and height both win over square and the size limit. For example, 3000×2000
    // with a maximum of 600 scales by 0.2 to 600×400; with square it first becomes 2000×2000, then
    // 600×600.
    if (o.width > 0 && o.height > 0) return {int(o.width), int(o.height)};
    if (o.square) width = height = std::min(width, height);
    if (o.maxDimension > 0 && std::max(width, height) > int(o.maxDimension)) {
        const double scale = double(o.maxDimension) / double(std::max(width, height));
        width = std::max(1, int(width * scale + 0.5));
        height = std::max(1, int(height * scale + 0.5));
    }
    return {width, height};
}

bool write_new(const std::string& path, const std::string& bytes)
{
    // Mode "x" makes the open fail when the file exists, so no earlier file is overwritten; a
    // failed write removes the partial file.
    std::FILE* f = std::fopen(path.c_str(), "wbx");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}

} // namespace

std::optional<std::string> resize_image(const std::string& path, const PictureOptions& o)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int type = image_signature_type(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // Signature type 14 is decoded as PNG and any other nonzero type as JPEG; with 0, neither is
    // tried.
    Frame picture = type ? decode_image(bytes, type == 14 ? AV_CODEC_ID_PNG : AV_CODEC_ID_MJPEG) : nullptr;
    if (!picture) {
        std::printf("Image '%s' could not be loaded.\n", path.c_str());
        return std::nullopt;
    }
    const auto [width, height] = target_size(picture->width, picture->height, o);
    const bool tooLarge = o.maxBytes > 0 && bytes.size() > o.maxBytes;
    const bool png = o.output == PictureOptions::Output::Png || (type == 14 && o.output != PictureOptions::Output::Jpeg);
    // An image already at the target size, within the byte limit and with no output format asked
    // for is used in place.
    if (width == picture->width && height == picture->height && !tooLarge && o.output == PictureOptions::Output::Same)
        return path;
    Frame drawn = scaled(*picture, width, height, png ? AV_PIX_FMT_RGBA : AV_PIX_FMT_YUV444P);
    std::string encoded;
    // A JPEG over the byte limit is made again at a lower quality, at most ten more times.
    for (int attempt = 0; drawn && attempt <= (png ? 0 : 10); ++attempt) {
        encoded = encode(*drawn, png, 0.7 - 0.05 * attempt);
        // PNG gets one attempt, while JPEG goes from compression 0.7 down to 0.2. When even the
        // last attempt is over the limit, that result is still used.
        if (encoded.empty() || o.maxBytes == 0 || encoded.size() <= o.maxBytes) break;
    }
    if (encoded.empty()) {
        std::printf("Image '%s' could not be loaded.\n", path.c_str());
        return std::nullopt;
    }
    const size_t slash = path.rfind('/'), dot = path.rfind('.');
    // The extension is cut only when the last dot follows the last slash, so "/a.b/c" keeps its
    // whole path as the stem.
    const std::string stem = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path : path.substr(0, dot);
    // A random suffix of up to four digits picks the name. A taken name fails in write_new and
    // another number is tried, up to 100 times.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string resized = stem + "-resized-" + std::to_string(random_u64() % 10000) + (png ? ".png" : ".jpg");
        if (write_new(resized, encoded)) return resized;
    }
    std::printf("VornMP4 error: the resized image of '%s' could not be written.\n", path.c_str());
    return std::nullopt;
}

} // namespace vorn::mp4_tool
