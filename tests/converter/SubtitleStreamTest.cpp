/*
 * Runs the converter through DriverHarness on a Matroska input and reopens each output with
 * libavformat to check which streams came through, in what order, and how many packets each
 * carries. The input holds one MJPEG picture, FLAC audio and two SubRip cues. The streams helper
 * lists each stream's type, codec and packet count in stream order, and whole entries are compared
 * with the defaulted equality of StreamInfo. A last test checks, from the log alone, which audio
 * stream the default selection picks when a silent six-channel stream sits beside a one-channel
 * one.
 */
#include "tests/converter/DriverHarness.h"
#include "tests/support/AvFixture.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

using vorn::test::DriverHarness;

namespace {

struct StreamInfo {
    AVMediaType type;
    AVCodecID codec;
    int packets;
    bool operator==(const StreamInfo&) const = default;
};

// Returns an empty vector when the file cannot be opened, so a caller's size check or at() fails
// instead of reading nothing. No stream-info probe runs, so type and codec are what the container
// header declares. Packets are counted by reading the file to its end.
std::vector<StreamInfo> streams(const std::string& path)
{
    std::vector<StreamInfo> out;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return out;
    for (unsigned i = 0; i < ic->nb_streams; i++)
        out.push_back({ic->streams[i]->codecpar->codec_type, ic->streams[i]->codecpar->codec_id, 0});
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(ic, pkt) >= 0) {
        // stream_index is used directly as an index, since out was filled with one entry per
        // stream, in stream order.
        out[pkt->stream_index].packets++;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ic);
    return out;
}

// A picture (stream 0), audio (stream 1) and two subtitle cues (stream 2).
class SubtitleStreams : public testing::Test {
protected:
    void SetUp() override
    {
        vorn::test::AvSpec spec;
        spec.format = "matroska";
        spec.codec = "flac";
        // Two seconds of audio at 44100 frames a second.
        spec.pcm.frames = 44100 * 2;
        spec.picture = vorn::test::jpegBytes();
        spec.videoFirst = true;
        // Each cue becomes one packet, which is why the subtitle stream below is expected to hold
        // 2 packets.
        spec.subtitles = {"Hello", "World"};
        vorn::test::writeAvFile(input, spec);
    }

    vorn::test::TempDir dir;
    std::string input = dir.file("in.mkv");
};

TEST_F(SubtitleStreams, MappedSubtitlesAreCopied)
{
    const StreamInfo video{AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MJPEG, 1};
    const StreamInfo subtitle{AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_SUBRIP, 2};
    // Checks the fixture first: the third input stream is SubRip with both cues, so the copies
    // below can be compared with it.
    ASSERT_EQ(streams(input).at(2), subtitle);
    struct Case {
        std::vector<std::string> maps;
        std::vector<AVMediaType> types;
    };
    const std::vector<Case> cases = {
        {{"-map", "0:v", "-map", "0:s"}, {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_SUBTITLE}},
        {{"-map", "0"}, {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE}},
    };
    // Gives each case its own output name, copy0.mkv and copy1.mkv, so no case overwrites another.
    int n = 0;
    for (const Case& c : cases) {
        DriverHarness h(vorn::test::Open::Everything);
        const std::string out = dir.file("copy" + std::to_string(n++) + ".mkv");
        std::vector<std::string> args = {"halvoran", "-y", "-i", input};
        args.insert(args.end(), c.maps.begin(), c.maps.end());
        args.insert(args.end(), {"-c", "copy", out});
        ASSERT_EQ(h.run(args), 0) << out;
        const std::vector<StreamInfo> got = streams(out);
        // The stream count must match the mapping: two streams for 0:v plus 0:s, three for the
        // whole input.
        ASSERT_EQ(got.size(), c.types.size()) << out;
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_EQ(got[i].type, c.types[i]) << out << " stream " << i;
        // The first and last streams must equal the input's in codec and packet count, so -c copy
        // changed neither the picture nor the cues.
        EXPECT_EQ(got.front(), video) << out;
        EXPECT_EQ(got.back(), subtitle) << out;
    }
}

TEST_F(SubtitleStreams, MappedSubtitlesAreEncoded)
{
    DriverHarness h(vorn::test::Open::Everything);
    const std::string out = dir.file("text.mkv");
    // Only the subtitle stream is mapped, and it is re-encoded as ASS rather than copied.
    ASSERT_EQ(h.run({"halvoran", "-y", "-i", input, "-map", "0:s", "-c:s", "ass", out}), 0);
    const std::vector<StreamInfo> got = streams(out);
    ASSERT_EQ(got.size(), 1u);
    // Re-encoding keeps one packet per cue: the two cues come out as two ASS packets.
    EXPECT_EQ(got[0], (StreamInfo{AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_ASS, 2}));
}

TEST(StreamSelection, AStreamTheProbeReadPacketsOfWinsOverALargerEmptyOne)
{
    vorn::test::TempDir dir;
    const std::string in = dir.file("in.mkv");
    vorn::test::AvSpec spec;
    spec.format = "matroska";
    spec.codec = "flac";
    spec.pcm.channels = 1;
    // Beside the one-channel FLAC audio, the spec asks for a six-channel stream, and no output
    // mapping is given, so the converter must choose.
    spec.silentStreamChannels = 6;
    vorn::test::writeAvFile(in, spec);
    DriverHarness h(vorn::test::Open::Everything);
    const std::string out = dir.file("o.wav");
    ASSERT_EQ(h.run({"halvoran", "-y", "-i", in, out}), 0);
    // Input stream 1 is expected to win over the six-channel silent stream, decoded from FLAC and
    // encoded as pcm_s16le for the WAV output.
    EXPECT_TRUE(h.logged("  Stream #0:1 -> #0:0 (flac (native) -> pcm_s16le (native))\n", AV_LOG_INFO));
}

} // namespace
