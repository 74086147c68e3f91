#include "tests/converter/DriverHarness.h"
#include "tests/support/AvFixture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <filesystem>

using vorn::test::DriverHarness;

namespace {

struct Packets {
    bool ok = false;
    std::vector<int64_t> durations; // of the first audio stream, in its time base
};

Packets audioPackets(const std::string& path)
{
    Packets p;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return p;
    const int index = avformat_find_stream_info(ic, nullptr) >= 0
        ? av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)
        : -1;
    AVPacket* pkt = av_packet_alloc();
    while (index >= 0 && av_read_frame(ic, pkt) >= 0) {
        if (pkt->stream_index == index)
            p.durations.push_back(pkt->duration);
        av_packet_unref(pkt);
    }
    p.ok = index >= 0;
    av_packet_free(&pkt);
    avformat_close_input(&ic);
    return p;
}

// Samples per channel of the first audio stream, decoded.
int64_t decodedSamples(const std::string& path)
{
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    const int index = avformat_find_stream_info(ic, nullptr) >= 0
        ? av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)
        : -1;
    const AVCodec* codec = index >= 0 ? avcodec_find_decoder(ic->streams[index]->codecpar->codec_id) : nullptr;
    AVCodecContext* dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int64_t samples = -1;
    if (dec && avcodec_parameters_to_context(dec, ic->streams[index]->codecpar) >= 0
        && avcodec_open2(dec, codec, nullptr) >= 0) {
        samples = 0;
        auto drain = [&] {
            while (avcodec_receive_frame(dec, frame) >= 0) {
                samples += frame->nb_samples;
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(ic, pkt) >= 0) {
            if (pkt->stream_index == index && avcodec_send_packet(dec, pkt) >= 0)
                drain();
            av_packet_unref(pkt);
        }
        avcodec_send_packet(dec, nullptr);
        drain();
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&ic);
    return samples;
}

bool loggedPart(const DriverHarness& h, const std::string& part)
{
    return std::any_of(h.messages.begin(), h.messages.end(),
                       [&](const auto& m) { return m.second.find(part) != std::string::npos; });
}

// Sources whose packets hold several frames, or whose time base is coarser than a sample.
struct Source {
    std::string name;
    std::string path; // empty: written from spec
    vorn::test::AvSpec spec;
};
void PrintTo(const Source& s, std::ostream* os)
{
    *os << s.name;
}

class AudioTiming : public testing::TestWithParam<Source> {
protected:
    std::string source()
    {
        const Source& s = GetParam();
        if (!s.path.empty())
            return s.path;
        const std::string path = dir.file(s.name);
        vorn::test::writeAvFile(path, s.spec);
        return path;
    }
    void SetUp() override
    {
        if (!GetParam().path.empty() && !std::filesystem::exists(GetParam().path))
            GTEST_SKIP() << "shared fixture missing: " << GetParam().path;
    }

    vorn::test::TempDir dir;
};

vorn::test::AvSpec spec(const std::string& format, const std::string& codec, int framesPerPacket)
{
    vorn::test::AvSpec s;
    s.format = format;
    s.codec = codec;
    s.pcm.frames = 44100 * 3;
    s.framesPerPacket = framesPerPacket;
    return s;
}

TEST_P(AudioTiming, ACutHasExactlyItsLength)
{
    const std::string in = source();
    DriverHarness h(vorn::test::Open::Everything);
    const std::string out = dir.file("cut.wav");
    ASSERT_EQ(h.run({"halvoran", "-y", "-i", in, "-ss", "1", "-t", "1.5", "-c:a", "pcm_s16le", out}), 0);
    EXPECT_EQ(decodedSamples(out), 66150);
}

TEST_P(AudioTiming, EncodedPacketsFollowEachOtherWithoutGaps)
{
    const std::string in = source();
    const int64_t total = decodedSamples(in);
    ASSERT_GT(total, 0);
    DriverHarness h(vorn::test::Open::Everything);
    const std::string out = dir.file("o.m4a");
    ASSERT_EQ(h.run({"halvoran", "-y", "-i", in, "-vn", "-c:a", "alac", out}), 0);
    EXPECT_FALSE(loggedPart(h, "Non-monotonous DTS"));
    const Packets p = audioPackets(out);
    ASSERT_TRUE(p.ok);
    ASSERT_FALSE(p.durations.empty());
    for (size_t i = 0; i + 1 < p.durations.size(); i++)
        ASSERT_EQ(p.durations[i], 4096) << "packet " << i;
    EXPECT_EQ(decodedSamples(out), total);
}

TEST(AudioCopyTiming, CopiedPacketsFromACoarseTimeBaseFollowEachOtherWithoutGaps)
{
    vorn::test::TempDir dir;
    const std::string in = dir.file("in.mkv");
    vorn::test::writeAvFile(in, spec("matroska", "libmp3lame", 1));
    DriverHarness h(vorn::test::Open::Everything);
    const std::string out = dir.file("copy.mp4");
    ASSERT_EQ(h.run({"halvoran", "-y", "-i", in, "-c:a", "copy", out}), 0);
    const Packets p = audioPackets(out);
    ASSERT_TRUE(p.ok);
    ASSERT_FALSE(p.durations.empty());
    for (size_t i = 0; i + 1 < p.durations.size(); i++)
        ASSERT_EQ(p.durations[i], 1152) << "packet " << i;
    EXPECT_EQ(p.durations.size(), audioPackets(in).durations.size());
}

INSTANTIATE_TEST_SUITE_P(Sources, AudioTiming,
                         testing::Values(Source{"flac.mkv", "", spec("matroska", "flac", 1)},
                                         Source{"mp3x3.nut", "", spec("nut", "libmp3lame", 3)},
                                         Source{"wma.asf", "", spec("asf", "wmav2", 1)},
                                         Source{"ape", vorn::test::realFixture("mac-399.ape"), {}}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), '.', '_');
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

} // namespace
