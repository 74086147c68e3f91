/*
 * Encodes ten raw 64 x 64 RGB pictures to MPEG-2 in AVI under many encoder options, then reads
 * each output back with libavformat to count its packets, key frames and bytes. Malformed option
 * values must fail the run with a given log message. The cases run in order and share one
 * directory, which the two-pass cases depend on. A second test checks the per-packet lines that
 * -vstats_file writes when -psnr is on.
 */
#include "tests/converter/DriverHarness.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>

extern "C" {
#include <libavformat/avformat.h>
}

using vorn::test::DriverHarness;

namespace {

struct Packets {
    // A count of -1 marks an output that could not be opened, and it is also what the default
    // Packets{} holds for a failed run.
    int count = -1;
    int keys = 0;
    int64_t bytes = 0;
};

Packets videoPackets(const std::string& path)
{
    Packets p;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return p;
    p.count = 0;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(ic, pkt) >= 0) {
        p.count++;
        p.keys += (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        p.bytes += pkt->size;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ic);
    return p;
}

// Builds a comma-separated list holding value count times. The default of 64 fills an 8 x 8
// quantiser matrix, so matrix(8, 10) is a list that is too short.
std::string matrix(int value, int count = 64)
{
    std::string text;
    for (int i = 0; i < count; i++)
        text += (i ? "," : "") + std::to_string(value);
    return text;
}

} // namespace

TEST(VideoEncoderOptions, QuantiserRateAndKeyFrameSettings)
{
    vorn::test::TempDir dir;
    // Ten copies of one picture of noise, so that the quantiser settings change what is coded.
    const std::string raw = dir.file("noise.rgb");
    std::string picture(64 * 64 * 3, '\0');
    uint32_t seed = 1;
    for (char& c : picture)
        c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    std::string pixels;
    for (int i = 0; i < 10; i++)
        pixels += picture;
    vorn::test::writeFile(raw, pixels);
    struct Case {
        std::vector<std::string> options;
        int result;
        std::string message;
        int keys; // -1: not checked
    };
    // At 10 pictures a second, frames fall at 0.0 to 0.9 s. The default gives one key frame, and
    // -intra makes all 10 key frames. Forcing key frames at 0.5 and 0.2 adds two to the first, for
    // 3. The expression gte(t,n_forced*0.3) fires at 0, 0.3, 0.6 and 0.9, for 4. The pass 2 case
    // reads the log that the pass 1 case before it wrote, so the order matters.
    const std::vector<Case> cases = {
        {{}, 0, "", 1},
        {{"-intra"}, 0, "", 10},
        {{"-intra_matrix", matrix(8), "-inter_matrix", matrix(200)}, 0, "", 1},
        {{"-rc_override", "0,4,2/5,9,-50"}, 0, "", 1},
        {{"-force_key_frames", "0.5,0.2"}, 0, "", 3},
        {{"-force_key_frames", "expr:gte(t,n_forced*0.3)"}, 0, "", 4},
        {{"-intra_matrix", matrix(8, 10)}, -1, "Syntax error in matrix \"" + matrix(8, 10) + "\" at coeff 9\n", -1},
        {{"-rc_override", "0,4"}, -1, "error parsing rc_override\n", -1},
        {{"-rc_override", "0,4,2/x"}, -1, "error parsing rc_override\n", -1},
        {{"-pass", "1", "-passlogfile", dir.file("log"), "-b:v", "100k"}, 0, "", 1},
        {{"-pass", "2", "-passlogfile", dir.file("log"), "-b:v", "100k"}, 0, "", 1},
        {{"-pass", "2", "-passlogfile", dir.file("none"), "-b:v", "100k"}, -1,
         "Error reading log file '" + dir.file("none") + "-0.log' for pass-2 encoding\n", -1},
        {{"-force_key_frames", "expr:gte(t"}, -1, "Invalid force_key_frames expression 'gte(t'\n", -1},
    };
    std::vector<Packets> made;
    int n = 0;
    for (const Case& c : cases) {
        DriverHarness h(vorn::test::Open::Everything);
        const std::string out = dir.file("v" + std::to_string(n++) + ".avi");
        std::vector<std::string> args = {"halvoran", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "64x64",
                                         "-framerate", "10", "-i", raw, "-c:v", "mpeg2video"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(out);
        EXPECT_EQ(h.run(args), c.result) << out;
        if (!c.message.empty()) {
            EXPECT_TRUE(h.logged(c.message)) << c.message;
        }
        // A failed run still pushes an entry, so made stays indexed like cases, which the byte
        // comparisons at the end rely on.
        made.push_back(c.result == 0 ? videoPackets(out) : Packets{});
        if (c.keys >= 0) {
            EXPECT_EQ(made.back().count, 10) << out;
            EXPECT_EQ(made.back().keys, c.keys) << out;
        }
    }
    // Pass 1 must have written its log, named from the -passlogfile prefix plus -0.log.
    EXPECT_FALSE(vorn::test::readFile(dir.file("log-0.log")).empty());
    // The quantiser settings change what is coded.
    EXPECT_NE(made[2].bytes, made[0].bytes);
    EXPECT_NE(made[3].bytes, made[0].bytes);
}

TEST(VideoEncoderOptions, VideoStatsGiveOneLinePerPacket)
{
    vorn::test::TempDir dir;
    const std::string raw = dir.file("grey.rgb");
    // Five flat grey 32 x 32 pictures.
    vorn::test::writeFile(raw, std::string(5 * 32 * 32 * 3, '\x80'));
    const std::string log = dir.file("v.log");
    DriverHarness h(vorn::test::Open::Everything);
    ASSERT_EQ(h.run({"halvoran", "-y", "-vstats_file", log, "-psnr", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                     "32x32", "-framerate", "5", "-i", raw, "-c:v", "mpeg2video", dir.file("v.avi")}),
              0);
    std::istringstream lines(vorn::test::readFile(log));
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        n++;
        // A line must start with the packet number right-aligned in five columns after "frame= ".
        // For n = 3 that prefix is "frame=     3 q= ". rfind with a start of 0 tests for a prefix
        // only.
        EXPECT_EQ(line.rfind("frame= " + std::string(5 - std::to_string(n).size(), ' ') + std::to_string(n) + " q= ", 0),
                  0u)
            << line;
        EXPECT_NE(line.find(" PSNR= "), std::string::npos) << line;
        EXPECT_NE(line.find(" f_size= "), std::string::npos) << line;
        EXPECT_NE(line.find(n == 1 ? "type= I" : "type= P"), std::string::npos) << line;
    }
    // Five pictures, so five lines: one per packet.
    EXPECT_EQ(n, 5);
}
