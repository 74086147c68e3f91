/*
 * Runs the converter on a Matroska input that holds one 16 x 16 JPEG picture ahead of FLAC audio,
 * and checks how video streams are set up. The tests cover sample aspect and pixel format choices
 * with their warnings, the time base of a copied stream, the field order given to the muxer, an
 * MPEG-2 pixel format notice, and where a cut copy starts. Outputs are read back either through
 * videoOf or by counting packets, or as framecrc listings. In those listings, '#' header lines
 * name the time bases and each other line is one packet. Each run gets its own DriverHarness,
 * whose log is searched for messages at a given level.
 */
#include "tests/converter/DriverHarness.h"
#include "tests/support/AvFixture.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

using vorn::test::DriverHarness;

namespace {

struct VideoInfo {
    bool ok = false;
    AVRational sampleAspect{0, 1};
    std::string pixelFormat;
};

// Runs the stream-info probe so the pixel format is filled in, then takes the best video stream.
// The stream's sample aspect ratio is preferred when its numerator is nonzero, and the codec's is
// used otherwise. ok stays false when the file cannot be opened, the probe fails, or there is no
// video stream, and an unnamed pixel format gives an empty string.
VideoInfo videoOf(const std::string& path)
{
    VideoInfo v;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return v;
    if (avformat_find_stream_info(ic, nullptr) >= 0) {
        const int i = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (i >= 0) {
            const AVStream* st = ic->streams[i];
            v.ok = true;
            v.sampleAspect = st->sample_aspect_ratio.num ? st->sample_aspect_ratio : st->codecpar->sample_aspect_ratio;
            const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(st->codecpar->format));
            v.pixelFormat = name ? name : "";
        }
    }
    avformat_close_input(&ic);
    return v;
}

// A one-picture video stream (16 x 16) before an audio stream.
class VideoSetup : public testing::Test {
protected:
    void SetUp() override
    {
        vorn::test::AvSpec spec;
        spec.format = "matroska";
        spec.codec = "flac";
        spec.picture = vorn::test::jpegBytes();
        spec.videoFirst = true;
        vorn::test::writeAvFile(input, spec);
    }

    vorn::test::TempDir dir;
    std::string input = dir.file("in.mkv");
};

TEST_F(VideoSetup, StreamAndEncoderSettings)
{
    struct Case {
        std::vector<std::string> options;
        std::string out;
        int result;
        std::string warning; // empty: none expected
        AVRational sampleAspect; // 0/1: not checked
        std::string pixelFormat; // empty: not checked
    };
    // -aspect 16:9 on a square 16 x 16 frame means a sample aspect of 16/9 x 16/16 = 16/9. The -r
    // 2000 case expects a warning about a frame rate too high for the muxer. -frames with -vn
    // reaches only the audio stream, so the converter suggests -vframes.
    const std::vector<Case> cases = {
        {{"-c", "copy", "-aspect", "16:9"}, "aspect.mkv", 0,
         "Overriding aspect ratio with stream copy may produce invalid files\n", {16, 9}, ""},
        {{"-an", "-c:v", "mpeg4", "-pix_fmt", "yuv444p"}, "fallback.mkv", 0,
         "Incompatible pixel format 'yuv444p' for codec 'mpeg4', auto-selecting format 'yuv420p'\n", {0, 1}, "yuv420p"},
        // the encoder option strict reaches the context before the format is chosen: with it the
        // JPEG encoder's list is its non-standard one, without yuv444p
        {{"-an", "-c:v", "mjpeg", "-pix_fmt", "yuv444p", "-strict", "-1"}, "strict.mkv", 0,
         "Incompatible pixel format 'yuv444p' for codec 'mjpeg', auto-selecting format 'yuvj420p'\n", {0, 1},
         "yuvj420p"},
        {{"-an", "-c:v", "png", "-pix_fmt", "gray"}, "gray.mkv", 0, "", {0, 1}, "gray"},
        // '+' keeps the decoded format: no conversion to gray is inserted, so the graph fails
        {{"-an", "-c:v", "png", "-pix_fmt", "+gray"}, "kept.mkv", -1, "", {0, 1}, ""},
        {{"-an", "-c:v", "mpeg4", "-vsync", "1", "-r", "2000"}, "fast.mkv", 0,
         "Frame rate very high for a muxer not efficiently supporting it.\nPlease consider specifying a lower "
         "framerate, a different muxer or -vsync 2\n",
         {0, 1}, ""},
        {{"-vn", "-c:a", "flac", "-frames", "3"}, "frames.mkv", 0,
         "Applying unspecific -frames to non video streams, maybe you meant -vframes ?\n", {0, 1}, ""},
    };
    for (const Case& c : cases) {
        DriverHarness h(vorn::test::Open::Everything);
        std::vector<std::string> args = {"halvoran", "-y", "-i", input};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const std::string out = dir.file(c.out);
        args.push_back(out);
        // ASSERT stops the whole test at the first case whose result differs, because later checks
        // would read a wrong output.
        ASSERT_EQ(h.run(args), c.result) << c.out;
        if (!c.warning.empty()) {
            EXPECT_TRUE(h.logged(c.warning, AV_LOG_WARNING)) << c.out;
        }
        // Failed runs, here the +gray case, leave nothing to inspect.
        if (c.result != 0)
            continue;
        const VideoInfo v = videoOf(out);
        // A numerator of 0 means the aspect is not checked.
        if (c.sampleAspect.num) {
            ASSERT_TRUE(v.ok) << c.out;
            EXPECT_EQ(av_cmp_q(v.sampleAspect, c.sampleAspect), 0)
                << c.out << ": " << v.sampleAspect.num << "/" << v.sampleAspect.den;
        }
        if (!c.pixelFormat.empty()) {
            EXPECT_EQ(v.pixelFormat, c.pixelFormat) << c.out;
        }
    }
}

TEST_F(VideoSetup, ACopiedStreamTakesTheInputRateAsItsTimeBase)
{
    struct Case {
        std::vector<std::string> inputOptions;
        AVRational timeBase;
    };
    const std::vector<Case> cases = {
        {{}, {1, 1000}},          // the demuxer's
        {{"-r", "10"}, {1, 10}},  // the input's -r
        {{"-r", "50/2"}, {1, 25}}, // reduced
    };
    int n = 0;
    for (const Case& c : cases) {
        DriverHarness h(vorn::test::Open::Everything);
        const std::string out = dir.file("tb" + std::to_string(n++) + ".crc");
        std::vector<std::string> args = {"halvoran", "-y"};
        args.insert(args.end(), c.inputOptions.begin(), c.inputOptions.end());
        // -an drops the audio, so the copied video is output stream 0 and its line in the listing
        // is "#tb 0:".
        args.insert(args.end(), {"-i", input, "-an", "-c:v", "copy", "-f", "framecrc", out});
        ASSERT_EQ(h.run(args), 0) << out;
        // the frame checksum list names each stream's time base
        const std::string expected = "#tb 0: " + std::to_string(c.timeBase.num) + "/" + std::to_string(c.timeBase.den);
        const std::string text = vorn::test::readFile(out);
        EXPECT_NE(text.find(expected + "\n"), std::string::npos) << out << ":\n" << text;
    }
}

TEST_F(VideoSetup, TheMuxerStreamTakesThePicturesFieldOrder)
{
    struct Case {
        std::vector<std::string> options;
        AVFieldOrder order;
    };
    const std::vector<Case> cases = {
        {{}, AV_FIELD_PROGRESSIVE},
        {{"-vf", "setfield=tff", "-flags", "+ildct", "-top", "1"}, AV_FIELD_TB},
        {{"-vf", "setfield=tff", "-flags", "+ildct", "-top", "0"}, AV_FIELD_BT},
    };
    int n = 0;
    for (const Case& c : cases) {
        DriverHarness h(vorn::test::Open::Everything);
        const std::string out = dir.file("fields" + std::to_string(n++) + ".mov");
        std::vector<std::string> args = {"halvoran", "-y", "-i", input, "-an", "-c:v", "mpeg2video"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(out);
        ASSERT_EQ(h.run(args), 0) << out;
        AVFormatContext* ic = nullptr;
        ASSERT_EQ(avformat_open_input(&ic, out.c_str(), nullptr, nullptr), 0) << out;
        ASSERT_EQ(ic->nb_streams, 1u) << out;
        // The field order is read from the codec parameters the demuxer filled in when the file
        // was opened, without a stream-info probe.
        EXPECT_EQ(ic->streams[0]->codecpar->field_order, c.order) << out;
        avformat_close_input(&ic);
    }
}

TEST_F(VideoSetup, AnUnchosenPixelFormatOtherThanYuv420pIsPointedOut)
{
    const std::string yuv422 = dir.file("422.mkv");
    DriverHarness make(vorn::test::Open::Everything);
    // First makes a yuv422p source with FFV1, so the MPEG-2 encoder sees a format other than
    // yuv420p.
    ASSERT_EQ(make.run({"halvoran", "-y", "-i", input, "-an", "-c:v", "ffv1", "-pix_fmt", "yuv422p", yuv422}), 0);
    const std::string warning = "No pixel format specified, yuv422p for MPEG-2 encoding chosen.\nUse -pix_fmt yuv420p "
                                "for compatibility with outdated media players.\n";
    for (const bool chosen : {false, true}) {
        DriverHarness h(vorn::test::Open::Everything);
        std::vector<std::string> args = {"halvoran", "-y", "-i", yuv422, "-c:v", "mpeg2video"};
        if (chosen)
            args.insert(args.end(), {"-pix_fmt", "yuv422p"});
        args.push_back(dir.file(chosen ? "chosen.mpg" : "unchosen.mpg"));
        ASSERT_EQ(h.run(args), 0);
        // The notice must appear only when -pix_fmt was not given.
        EXPECT_EQ(h.logged(warning, AV_LOG_WARNING), !chosen);
    }
}

TEST_F(VideoSetup, ACopyStartsAtAKeyFrameUnlessToldOtherwise)
{
    // Two seconds at 10 pictures a second with a single key frame, at the start.
    const std::string still = dir.file("still.png");
    const std::string video = dir.file("video.mkv");
    DriverHarness make(vorn::test::Open::Everything);
    // Turns the input picture into a PNG still, which is then looped as video.
    ASSERT_EQ(make.run({"halvoran", "-y", "-i", input, "-an", "-c:v", "png", "-pix_fmt", "rgb24", still}), 0);
    // Looping the still at 10 pictures a second for 2 s gives 20 pictures. -g 100 is longer than
    // that, so only the first picture is a key frame.
    ASSERT_EQ(make.run({"halvoran", "-y", "-loop", "1", "-framerate", "10", "-i", still, "-t", "2", "-c:v", "mpeg4",
                        "-g", "100", video}),
              0);
    // Returns -1 when the file cannot be opened, otherwise the number of packets read to the end.
    auto packets = [](const std::string& path) {
        AVFormatContext* ic = nullptr;
        if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
            return -1;
        AVPacket* pkt = av_packet_alloc();
        int n = 0;
        while (av_read_frame(ic, pkt) >= 0) {
            n++;
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        avformat_close_input(&ic);
        return n;
    };
    ASSERT_EQ(packets(video), 20);
    for (const bool keepNonKey : {false, true}) {
        DriverHarness h(vorn::test::Open::Everything);
        const std::string out = dir.file(keepNonKey ? "inkf.crc" : "key.crc");
        // -ss 1 after -i is an output option: packets before 1 s are dropped.
        std::vector<std::string> args = {"halvoran", "-y", "-i", video, "-ss", "1", "-c:v", "copy"};
        if (keepNonKey)
            args.push_back("-copyinkf");
        args.insert(args.end(), {"-f", "framecrc", out});
        ASSERT_EQ(h.run(args), 0) << out;
        // one line per packet after the '#' header lines
        std::istringstream lines(vorn::test::readFile(out));
        int n = 0;
        for (std::string line; std::getline(lines, line);)
            n += !line.empty() && line[0] != '#';
        // Without -copyinkf, the copy waits for a key frame, and none follows 1 s, so nothing is
        // listed. With -copyinkf, the roughly ten packets from 1 s onward are kept, and at least 9
        // are expected.
        if (keepNonKey) {
            EXPECT_GE(n, 9) << out;
        } else {
            EXPECT_EQ(n, 0) << out;
        }
    }
}

} // namespace
