// Bitmap subtitles reaching a filter graph as pictures, and the timestamp-debugging lines.
#include "tests/converter/DriverHarness.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstring>
#include <string>
#include <vector>

using vorn::test::DriverHarness;

namespace {

// Opaque red in ARGB, the form Picture::pixel returns. The box lies well inside the 720x576
// subtitle canvas.
constexpr uint32_t kRed = 0xffff0000; // ARGB
constexpr int kRectX = 100, kRectY = 50, kRectW = 16, kRectH = 8;

// A cue with x < 0 encodes a subtitle with no rectangles, which clears what is shown.
struct Cue {
    int64_t startMs;
    int x, y; // rectangle position; no rectangle when x < 0
};

// A NUT file with one DVB subtitle stream showing a red kRectW x kRectH box per cue, after
// videoFrames grey 64x48 pictures at 10 per second when asked for.
bool writeBitmapSubtitles(const std::string& path, const std::vector<Cue>& cues, int videoFrames = 0)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVB_SUBTITLE);
    AVCodecContext* enc = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFormatContext* oc = nullptr;
    auto write = [&]() -> bool {
        if (!enc || avformat_alloc_output_context2(&oc, nullptr, "nut", path.c_str()) < 0)
            return false;
        // These dimensions become the subtitle stream's canvas size, the 720x576 that the first
        // test expects in its log.
        enc->width = 720;
        enc->height = 576;
        enc->time_base = AVRational{1, 1000};
        // The video stream, when present, is created first, so it takes index 0 and the subtitles
        // index 1.
        AVStream* video = videoFrames ? avformat_new_stream(oc, nullptr) : nullptr;
        if (video) {
            video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
            video->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
            video->codecpar->format = AV_PIX_FMT_GRAY8;
            video->codecpar->codec_tag = avcodec_pix_fmt_to_codec_tag(AV_PIX_FMT_GRAY8);
            video->codecpar->width = 64;
            video->codecpar->height = 48;
            video->time_base = AVRational{1, 10};
            video->avg_frame_rate = AVRational{10, 1};
        }
        AVStream* st = avformat_new_stream(oc, nullptr);
        // The parameters are copied from the opened encoder, so the stream records the 720x576
        // size set above.
        if (!st || avcodec_open2(enc, codec, nullptr) < 0 || avcodec_parameters_from_context(st->codecpar, enc) < 0
            || avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(oc, nullptr) < 0)
            return false;
        for (int i = 0; i < videoFrames; i++) {
            AVPacket* pkt = av_packet_alloc();
            if (!pkt || av_new_packet(pkt, 64 * 48) < 0) {
                av_packet_free(&pkt);
                return false;
            }
            memset(pkt->data, 0x80, 64 * 48);
            pkt->stream_index = video->index;
            // Frame i falls at i tenths of a second; rescaling keeps that right if the muxer
            // changed the time base when the header was written.
            pkt->pts = pkt->dts = av_rescale_q(i, AVRational{1, 10}, video->time_base);
            pkt->duration = av_rescale_q(1, AVRational{1, 10}, video->time_base);
            pkt->flags |= AV_PKT_FLAG_KEY;
            const int written = av_interleaved_write_frame(oc, pkt);
            av_packet_free(&pkt);
            if (written < 0)
                return false;
        }
        // Every bitmap byte is palette index 1, which is kRed; the other palette entries are
        // transparent black.
        std::vector<uint8_t> bitmap(kRectW * kRectH, 1);
        uint32_t palette[4] = {0, kRed, 0, 0};
        std::vector<uint8_t> buffer(1 << 16);
        for (const Cue& cue : cues) {
            AVSubtitleRect rect{};
            AVSubtitleRect* rects[1] = {&rect};
            rect.x = cue.x;
            rect.y = cue.y;
            rect.w = kRectW;
            rect.h = kRectH;
            rect.nb_colors = 4;
            rect.type = SUBTITLE_BITMAP;
            rect.data[0] = bitmap.data();
            rect.linesize[0] = kRectW;
            rect.data[1] = reinterpret_cast<uint8_t*>(palette);
            AVSubtitle sub{};
            // AVSubtitle pts is in microseconds, hence milliseconds times 1000; the 400 ms display
            // time matches the packet duration below.
            sub.pts = cue.startMs * 1000;
            sub.end_display_time = 400;
            sub.num_rects = cue.x >= 0 ? 1 : 0;
            sub.rects = cue.x >= 0 ? rects : nullptr;
            // Each cue is encoded into one reused 64 KiB buffer and then copied into a packet of
            // the exact size returned.
            const int size = avcodec_encode_subtitle(enc, buffer.data(), static_cast<int>(buffer.size()), &sub);
            AVPacket* pkt = size >= 0 ? av_packet_alloc() : nullptr;
            if (!pkt || av_new_packet(pkt, size) < 0) {
                av_packet_free(&pkt);
                return false;
            }
            memcpy(pkt->data, buffer.data(), size);
            pkt->stream_index = st->index;
            pkt->pts = pkt->dts = av_rescale_q(cue.startMs, AVRational{1, 1000}, st->time_base);
            pkt->duration = av_rescale_q(400, AVRational{1, 1000}, st->time_base);
            const int written = av_interleaved_write_frame(oc, pkt);
            av_packet_free(&pkt);
            if (written < 0)
                return false;
        }
        return av_write_trailer(oc) >= 0;
    };
    // Running the steps in a lambda lets every early return share the single cleanup below.
    const bool ok = write();
    if (oc) {
        avio_closep(&oc->pb);
        avformat_free_context(oc);
    }
    avcodec_free_context(&enc);
    return ok;
}

// One 720x576 RGBA picture of a raw video file.
struct Picture {
    std::string bytes;
    uint32_t pixel(int x, int y) const
    {
        // Raw rgba bytes come in R, G, B, A order and are repacked as ARGB; for example the bytes
        // ff 00 00 ff give 0xffff0000, which is kRed.
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + (y * 720 + x) * 4;
        return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

// The palette travels as YCbCr in the stream, so the colour comes back within a step or two.
bool nearlyRed(uint32_t argb)
{
    // Needs full opacity, red at least 0xf0, and green and blue below 0x10.
    return (argb >> 24) == 0xff && ((argb >> 16) & 0xff) >= 0xf0 && ((argb >> 8) & 0xff) < 0x10 && (argb & 0xff) < 0x10;
}

std::vector<Picture> pictures(const std::string& raw)
{
    const std::string all = vorn::test::readFile(raw);
    std::vector<Picture> out;
    // Cuts the file into whole 720x576x4 pictures; a trailing partial picture is dropped.
    for (size_t at = 0; at + 720 * 576 * 4 <= all.size(); at += 720 * 576 * 4)
        out.push_back({all.substr(at, 720 * 576 * 4)});
    return out;
}

} // namespace

TEST(Sub2Video, BitmapSubtitlesArePaintedOntoACanvasForTheGraph)
{
    vorn::test::TempDir dir;
    const std::string mkv = dir.file("subs.nut");
    // Cues: a box at (100,50) at 200 ms; at 800 ms a box at (710,570), whose 16x8 size runs past
    // the 720x576 canvas and must log the overflow warning; at 1400 ms a clearing cue.
    ASSERT_TRUE(writeBitmapSubtitles(mkv, {{200, kRectX, kRectY}, {800, 710, 570}, {1400, -1, -1}}));
    DriverHarness h(vorn::test::Open::Everything);
    const std::string raw = dir.file("canvas.rgba");
    // -vsync 0 writes the pictures as the graph produces them, with none duplicated or dropped.
    ASSERT_EQ(h.run({"halvoran", "-y", "-i", mkv, "-filter_complex", "[0:s]null[v]", "-map", "[v]", "-vsync", "0",
                     "-c:v", "rawvideo", "-pix_fmt", "rgba", "-f", "rawvideo", raw}),
              0);
    EXPECT_TRUE(h.logged("sub2video: using 720x576 canvas\n", AV_LOG_INFO));
    EXPECT_TRUE(h.logged("sub2video: rectangle (710 570 16 8) overflowing 720 576\n", AV_LOG_WARNING));
    const std::vector<Picture> shown = pictures(raw);
    ASSERT_GE(shown.size(), 2u);
    int painted = 0;
    for (const Picture& p : shown) {
        // Pictures without red at the box corner, such as the overflow cue's or the cleared ones,
        // are skipped.
        if (!nearlyRed(p.pixel(kRectX, kRectY)))
            continue;
        painted++;
        EXPECT_TRUE(nearlyRed(p.pixel(kRectX + kRectW - 1, kRectY + kRectH - 1)));
        EXPECT_EQ(p.pixel(kRectX + kRectW, kRectY), 0u); // transparent black around it
        EXPECT_EQ(p.pixel(0, 0), 0u);
    }
    EXPECT_GE(painted, 1);
    // The last picture follows the clearing cue at 1400 ms, so the box position must be
    // transparent again.
    EXPECT_EQ(shown.back().pixel(kRectX, kRectY), 0u); // cleared at the end
}

TEST(DebugTimestamps, EveryStageLogsItsTimes)
{
    vorn::test::TempDir dir;
    const std::string wav = dir.file("in.wav");
    vorn::test::writeWav(wav, 44100, 2, 0.5);
    DriverHarness h(vorn::test::Open::Everything);
    ASSERT_EQ(h.run({"halvoran", "-y", "-av_0_debug_ts", "-i", wav, "-c:a", "flac", dir.file("out.flac")}), 0);
    std::vector<std::string> lines;
    for (const auto& [level, text] : h.messages) {
        if (level == AV_LOG_INFO)
            lines.push_back(text);
    }
    // Returns the first INFO line that starts with prefix, or an empty string if there is none.
    auto first = [&](const std::string& prefix) {
        for (const std::string& l : lines) {
            if (l.rfind(prefix, 0) == 0)
                return l;
        }
        return std::string();
    };
    // The first packet of a WAV input has pts and dts 0, while the next_* fields print as NOPTS
    // because no packet has been handled yet.
    EXPECT_EQ(first("demuxer -> "),
              "demuxer -> ist_index:0 type:audio next_dts:NOPTS next_dts_time:NOPTS next_pts:NOPTS next_pts_time:NOPTS "
              "pkt_pts:0 pkt_pts_time:0 pkt_dts:0 pkt_dts_time:0 off:0 off_time:0\n");
    EXPECT_EQ(first("demuxer+driver -> "),
              "demuxer+driver -> ist_index:0 type:audio pkt_pts:0 pkt_pts_time:0 pkt_dts:0 pkt_dts_time:0 off:0 "
              "off_time:0\n");
    EXPECT_EQ(first("encoder <- "), "encoder <- type:audio frame_pts:0 frame_pts_time:0 time_base:1/44100\n");
    EXPECT_EQ(first("encoder -> "), "encoder -> type:audio pkt_pts:0 pkt_pts_time:0 pkt_dts:0 pkt_dts_time:0\n");
    // Only the prefix is compared, because the packet size that follows it depends on the
    // encoder's output.
    EXPECT_EQ(first("muxer <- ").rfind("muxer <- type:audio pkt_pts:0 pkt_pts_time:0 pkt_dts:0 pkt_dts_time:0 size:", 0),
              0u);

    // A fresh harness without the debug option must log no "muxer <- " line.
    DriverHarness quiet(vorn::test::Open::Everything);
    ASSERT_EQ(quiet.run({"halvoran", "-y", "-i", wav, "-c:a", "flac", dir.file("quiet.flac")}), 0);
    for (const auto& m : quiet.messages)
        EXPECT_EQ(m.second.find("muxer <- "), std::string::npos);
}

TEST(Sub2Video, SubtitlesOverlayAVideoOfTheSameFileAndFollowItsPictures)
{
    vorn::test::TempDir dir;
    const std::string mkv = dir.file("video.nut");
    // Shown from 0.3 to 0.7 s; the canvas takes the video's size.
    ASSERT_TRUE(writeBitmapSubtitles(mkv, {{300, 10, 10}, {700, -1, -1}}, 10));
    DriverHarness h(vorn::test::Open::Everything);
    const std::string raw = dir.file("overlay.rgb");
    ASSERT_EQ(h.run({"halvoran", "-y", "-i", mkv, "-filter_complex", "[0:v][0:s]overlay=shortest=1[v]", "-map", "[v]", "-c:v",
                     "rawvideo", "-pix_fmt", "rgb24", "-f", "rawvideo", raw}),
              0);
    // The canvas takes the video's size, so the default 720x576 message must not appear.
    EXPECT_FALSE(h.logged("sub2video: using 720x576 canvas\n"));
    const std::string all = vorn::test::readFile(raw);
    const size_t frameSize = 64 * 48 * 3;
    // shortest=1 ends the output with the video, so there are exactly ten rgb24 pictures of
    // 64x48x3 bytes.
    ASSERT_EQ(all.size(), 10 * frameSize);
    auto red = [&](int frame) {
        // The offset (10 * 64 + 10) * 3 is the box's top-left pixel at (10,10) in a 64-pixel-wide
        // picture.
        const auto* p = reinterpret_cast<const unsigned char*>(all.data()) + frame * frameSize + (10 * 64 + 10) * 3;
        return p[0] >= 0xf0 && p[1] < 0x10 && p[2] < 0x10;
    };
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(red(i), i >= 3 && i < 7) << "picture " << i;
}
