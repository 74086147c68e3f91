/*
 * Unit tests for the driver's setup helpers. pick_input_decoder takes the last codec_names entry
 * whose specifier matches the stream, writes that decoder's id into the stream parameters, fails
 * with a fatal log on an unknown name, and otherwise uses the stream's own codec. The dictionary
 * helpers strip stream specifiers from keys, drop used keys and log what is left.
 * guess_channel_layout replaces an unspecified layout with the default one for its channel count,
 * but only up to guess_layout_max. Demuxer supplies a context with an audio stream at index 0 and
 * a video stream at index 1.
 */
#include "Converter/driver/SetupHelpers.h"
#include "tests/converter/DriverHarness.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace {

// Owns one format context holding a PCM S16LE audio stream and then a raw video stream; the
// destructor frees it along with its streams.
struct Demuxer {
    Demuxer()
    {
        ctx = avformat_alloc_context();
        for (AVMediaType type : {AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_VIDEO}) {
            AVStream* st = avformat_new_stream(ctx, nullptr);
            st->codecpar->codec_type = type;
            st->codecpar->codec_id = type == AVMEDIA_TYPE_AUDIO ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_RAWVIDEO;
        }
    }
    ~Demuxer() { avformat_free_context(ctx); }
    AVFormatContext* ctx;
};

} // namespace

TEST(SetupHelpers, PickInputDecoderTakesTheLastMatchingEntry)
{
    vorn::test::DriverHarness h;
    Demuxer d;
    driver::DriverOptionsContext o;
    o.codec_names.push_back({"a", "pcm_s24le"});
    o.codec_names.push_back({"v", "rawvideo"});
    // Both "a" and "a:0" match stream 0 and "v" does not; "a:0" comes last, so pcm_s16be is
    // expected and its codec id replaces PCM_S16LE on the stream.
    o.codec_names.push_back({"a:0", "pcm_s16be"});
    const AVCodec* decoder = nullptr;
    ASSERT_EQ(driver::pick_input_decoder(h.instance.state(), o, d.ctx, d.ctx->streams[0], decoder), 0);
    ASSERT_NE(decoder, nullptr);
    EXPECT_STREQ(decoder->name, "pcm_s16be");
    EXPECT_EQ(d.ctx->streams[0]->codecpar->codec_id, AV_CODEC_ID_PCM_S16BE);

    // This later "a" entry becomes the last match for stream 0, so the unknown name now decides
    // the result and the call fails.
    o.codec_names.push_back({"a", "nosuchdecoder"});
    EXPECT_LT(driver::pick_input_decoder(h.instance.state(), o, d.ctx, d.ctx->streams[0], decoder), 0);
    EXPECT_TRUE(h.logged("Unknown decoder 'nosuchdecoder'\n", AV_LOG_FATAL));

    driver::DriverOptionsContext none;
    // With no entries, the video stream keeps its own RAWVIDEO id and gets that decoder.
    ASSERT_EQ(driver::pick_input_decoder(h.instance.state(), none, d.ctx, d.ctx->streams[1], decoder), 0);
    EXPECT_STREQ(decoder->name, "rawvideo");
}

TEST(SetupHelpers, DictionaryHelpers)
{
    vorn::test::DriverHarness h;
    driver::Dict d;
    d.set("b:a", "128k");
    d.set("b:v", "1M");
    d.set("foo", "1");
    // "b:a" and "b:v" both reduce to "b", and the later value "1M" is the one kept, giving two
    // keys (b and foo); the source dictionary still holds its specified keys.
    driver::Dict stripped = driver::strip_key_specifiers(d);
    EXPECT_EQ(stripped.count(), 2);
    EXPECT_STREQ(stripped.find("b"), "1M");
    EXPECT_STREQ(d.find("b:a"), "128k");

    driver::Dict used;
    used.set("b", "x");
    // Keys present in used are removed whatever their value, so only foo remains, and the report
    // then names it.
    driver::remove_options(stripped, used);
    EXPECT_EQ(stripped.count(), 1);
    driver::report_unused_options(h.instance.state(), stripped);
    EXPECT_TRUE(h.logged("Option foo not found.\n", AV_LOG_FATAL));
}

TEST(SetupHelpers, GuessChannelLayout)
{
    vorn::test::DriverHarness h;
    driver::DriverInputStream ist;
    Demuxer d;
    ist.stream = d.ctx->streams[0];
    ist.decoder_context = avcodec_alloc_context3(nullptr);
    // An unspecified order with 6 channels is what makes the helper guess; it returns 1 and sets
    // the default 6-channel layout, logging the warning checked below.
    ist.decoder_context->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
    ist.decoder_context->ch_layout.nb_channels = 6;
    EXPECT_EQ(driver::guess_channel_layout(h.instance.state(), ist), 1);
    AVChannelLayout expected{};
    av_channel_layout_default(&expected, 6);
    EXPECT_EQ(av_channel_layout_compare(&ist.decoder_context->ch_layout, &expected), 0);
    char name[64];
    av_channel_layout_describe(&expected, name, sizeof name);
    EXPECT_TRUE(h.logged(std::string("Guessed Channel Layout for  Input Stream #0.0 : ") + name + "\n",
                         AV_LOG_WARNING));
    // A layout that is already set still returns 1.
    EXPECT_EQ(driver::guess_channel_layout(h.instance.state(), ist), 1);

    // uninit clears the layout back to an unspecified order with no channels, so the count is set
    // again to reproduce the first case.
    av_channel_layout_uninit(&ist.decoder_context->ch_layout);
    ist.decoder_context->ch_layout.nb_channels = 6;
    // A guess_layout_max of 2, below the 6 channels, makes the helper decline and return 0.
    ist.guess_layout_max = 2;
    EXPECT_EQ(driver::guess_channel_layout(h.instance.state(), ist), 0);
}
