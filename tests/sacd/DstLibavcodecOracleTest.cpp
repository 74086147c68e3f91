// Our encoder's frames decoded by libavcodec's own DST decoder must give the PCM that its plain
// DSD decoder gives for the source: an oracle that shares no code with ours.
#include "DstTestFrames.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace vorn::test;
using namespace dsttest;

namespace {

// One libavcodec decoder, fed packet by packet; returns each frame's samples interleaved.
class AvDecoder {
public:
    AvDecoder(AVCodecID id, int channels) : channels_(channels)
    {
        const AVCodec* codec = avcodec_find_decoder(id);
        if (!codec)
            return;
        ctx_.reset(avcodec_alloc_context3(codec));
        av_channel_layout_default(&ctx_->ch_layout, channels);
        ctx_->sample_rate = 352800;   // bytes per second per channel of DSD64
        if (avcodec_open2(ctx_.get(), codec, nullptr) < 0)
            ctx_.reset();
    }
    bool ok() const { return ctx_ != nullptr; }

    std::vector<float> decode(const std::vector<uint8_t>& data)
    {
        std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
        std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
        std::vector<float> samples;
        if (av_new_packet(packet.get(), static_cast<int>(data.size())) < 0)
            return samples;
        std::memcpy(packet->data, data.data(), data.size());
        if (avcodec_send_packet(ctx_.get(), packet.get()) < 0)
            return samples;
        while (avcodec_receive_frame(ctx_.get(), frame.get()) == 0) {
            const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
            for (int i = 0; i < frame->nb_samples; ++i)
                for (int c = 0; c < channels_; ++c)
                    samples.push_back(planar ? reinterpret_cast<const float*>(frame->data[c])[i]
                                             : reinterpret_cast<const float*>(frame->data[0])[i * channels_ + c]);
        }
        return samples;
    }

private:
    struct Free {
        void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    };
    std::unique_ptr<AVCodecContext, Free> ctx_;
    int channels_;
};

// Designs within what libavcodec's decoder reads: coded frames with one segment, one
// segmentation for all channels, probability tables longer than 1.
const DstDesign kDesigns[] = {
    {32, 32, 1, 2, false, false},
    {16, 8, -1, -1, true, false},
    {64, 48, 2, 0, false, true},
    {9, 64, 0, 1, true, true},
    {40, 16, 2, 2, false, false},
};
const DstDesign kLongest{128, 24, 2, 1, false, false};

} // namespace

TEST(DstLibavcodecOracle, EncodedFramesDecodeToTheSourcePcm)
{
    constexpr int channels = 2;
    constexpr int frames = 200;
    AvDecoder dst(AV_CODEC_ID_DST, channels);
    AvDecoder plain(AV_CODEC_ID_DSD_MSBF, channels);
    if (!dst.ok() || !plain.ok())
        GTEST_SKIP() << "libavcodec lacks the dst or dsd_msbf decoder";

    const auto signal = dsdTestSignal(channels, frames, 11);
    FrameDecoder ours(channels);
    for (int i = 0; i < frames; ++i) {
        const auto source = frameOf(signal, channels, i);
        const auto frame =
            dstEncodeFrame(dstDesignFrame(source, channels, i % 25 == 7 ? kLongest : kDesigns[i % std::size(kDesigns)]), source)
                .bytes;
        const auto expected = plain.decode(source);
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(dst.decode(frame), expected) << "frame " << i;
        ASSERT_EQ(ours.decode(frame, i), 0) << "frame " << i;
        ASSERT_EQ(ours.out, source) << "frame " << i;
    }
}
