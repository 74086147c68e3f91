/*
 * Tests how a video stream's display-matrix side data survives conversion. remuxWithRotation
 * copies a single-stream file packet by packet into a new container whose stream carries a matrix
 * for a given angle, and rotation reads the angle back. Stream copies keep the matrix unless
 * -metadata:s:v rotate=0 resets it. Re-encoding turns the pictures, so quarter turns swap width
 * and height while a half turn keeps them, and -autorotate 0 leaves the stored size alone.
 */
#include "tests/converter/DriverHarness.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cmath>

using vorn::test::DriverHarness;

namespace {

// Copies the packets of in into out and gives the video stream a display matrix of angle degrees.
bool remuxWithRotation(const std::string& in, const std::string& out, double angle)
{
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, in.c_str(), nullptr, nullptr) < 0)
        return false;
    AVFormatContext* oc = nullptr;
    // Only single-stream inputs are accepted, because packets are written with their stream_index
    // unchanged and the output has exactly one stream, index 0.
    bool ok = avformat_find_stream_info(ic, nullptr) >= 0 && ic->nb_streams == 1
        && avformat_alloc_output_context2(&oc, nullptr, nullptr, out.c_str()) >= 0;
    AVStream* st = ok ? avformat_new_stream(oc, nullptr) : nullptr;
    ok = st && avcodec_parameters_copy(st->codecpar, ic->streams[0]->codecpar) >= 0;
    if (ok) {
        st->time_base = ic->streams[0]->time_base;
        // 36 bytes are nine int32 values, the 3x3 matrix that av_display_rotation_set fills.
        auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, 36));
        ok = matrix != nullptr;
        if (ok)
            av_display_rotation_set(matrix, angle);
    }
    // ok short-circuits each later step once one fails, while the cleanup below runs in every
    // case.
    ok = ok && avio_open(&oc->pb, out.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(oc, nullptr) >= 0;
    AVPacket* pkt = av_packet_alloc();
    while (ok && pkt && av_read_frame(ic, pkt) >= 0) {
        // The muxer may change the stream time base when the header is written, so timestamps are
        // rescaled into the base the output stream finally has.
        av_packet_rescale_ts(pkt, ic->streams[0]->time_base, st->time_base);
        ok = av_interleaved_write_frame(oc, pkt) >= 0;
    }
    ok = ok && pkt && av_write_trailer(oc) >= 0;
    av_packet_free(&pkt);
    if (oc)
        avio_closep(&oc->pb);
    avformat_free_context(oc);
    avformat_close_input(&ic);
    return ok;
}

// The rotation of the first stream's display matrix; 0 without one, NaN when unreadable.
double rotation(const std::string& path)
{
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return NAN;
    double angle = NAN;
    if (avformat_find_stream_info(ic, nullptr) >= 0 && ic->nb_streams > 0) {
        size_t size = 0;
        const uint8_t* m = av_stream_get_side_data(ic->streams[0], AV_PKT_DATA_DISPLAYMATRIX, &size);
        // A matrix shorter than nine values is treated as absent and reads as 0.
        angle = m && size >= 36 ? av_display_rotation_get(reinterpret_cast<const int32_t*>(m)) : 0.0;
    }
    avformat_close_input(&ic);
    return angle;
}

} // namespace

TEST(SideData, StreamCopiesKeepTheDisplayMatrixUnlessARotationIsGiven)
{
    vorn::test::TempDir dir;
    const std::string png = dir.file("p.png");
    vorn::test::writeFile(png, vorn::test::makePng(16, 16));
    DriverHarness h(vorn::test::Open::Everything);
    const std::string plain = dir.file("plain.mp4");
    ASSERT_EQ(h.run({"halvoran", "-y", "-loop", "1", "-framerate", "10", "-i", png, "-t", "0.5", "-c:v", "mpeg4", plain}),
              0);
    const std::string rotated = dir.file("rotated.mp4");
    ASSERT_TRUE(remuxWithRotation(plain, rotated, 90));
    // The expected copy angle is taken from this file as read, so only its magnitude is asserted
    // here and the copy is compared with the exact stored value.
    const double angle = rotation(rotated); // the muxer's sign convention
    ASSERT_NEAR(std::abs(angle), 90, 0.01);

    struct Case {
        std::vector<std::string> options;
        double angle;
    };
    // With no options the copy must keep the source angle; with rotate=0 it must read back 0.
    const std::vector<Case> cases = {
        {{}, angle},
        {{"-metadata:s:v", "rotate=0"}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string out = dir.file("copy" + std::to_string(n++) + ".mp4");
        std::vector<std::string> args = {"halvoran", "-y", "-i", rotated, "-c", "copy"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(out);
        ASSERT_EQ(h.run(args), 0) << out;
        EXPECT_NEAR(rotation(out), c.angle, 0.01) << out;
    }
}

TEST(SideData, EncodedPicturesAreTurnedByTheDisplayMatrixUnlessAutorotateIsOff)
{
    vorn::test::TempDir dir;
    const std::string png = dir.file("wide.png");
    vorn::test::writeFile(png, vorn::test::makePng(32, 16));
    DriverHarness h(vorn::test::Open::Everything);
    const std::string plain = dir.file("plain.mp4");
    ASSERT_EQ(h.run({"halvoran", "-y", "-loop", "1", "-framerate", "10", "-i", png, "-t", "0.3", "-c:v", "mpeg4", plain}),
              0);
    struct Case {
        double angle;
        std::vector<std::string> inputOptions;
        int width, height;
    };
    const std::vector<Case> cases = {
        {90, {}, 16, 32},
        {270, {}, 16, 32},
        {180, {}, 32, 16},
        {90, {"-autorotate", "0"}, 32, 16},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case needs its own rotated source because the angle differs per case; n advances
        // only after the output name is built, so both files share a number.
        const std::string rotated = dir.file("r" + std::to_string(n) + ".mp4");
        ASSERT_TRUE(remuxWithRotation(plain, rotated, c.angle));
        const std::string out = dir.file("turned" + std::to_string(n++) + ".mp4");
        std::vector<std::string> args = {"halvoran", "-y"};
        // Input options go before -i so they apply to the input that follows.
        args.insert(args.end(), c.inputOptions.begin(), c.inputOptions.end());
        args.insert(args.end(), {"-i", rotated, "-c:v", "mpeg4", out});
        ASSERT_EQ(h.run(args), 0) << out;
        AVFormatContext* ic = nullptr;
        ASSERT_EQ(avformat_open_input(&ic, out.c_str(), nullptr, nullptr), 0) << out;
        ASSERT_GE(avformat_find_stream_info(ic, nullptr), 0) << out;
        EXPECT_EQ(ic->streams[0]->codecpar->width, c.width) << out;
        EXPECT_EQ(ic->streams[0]->codecpar->height, c.height) << out;
        avformat_close_input(&ic);
    }
}
