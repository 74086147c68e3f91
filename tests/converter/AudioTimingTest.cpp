/*
 * Runs the converter driver end to end on audio sources whose packets hold several frames or whose
 * time base is coarser than a sample, and checks the timing of its outputs through decodedSamples
 * and audioPackets. A parameterised fixture either writes each source from an AvSpec into a
 * temporary directory or uses a shared real file. Standalone tests cover stream copy from
 * Matroska, stalled decode times with and without -xerror, deep cuts in raw AC3 and cuts on a
 * shifted timeline. Each run gets a fresh DriverHarness, whose logged messages the tests search
 * for warnings.
 */
#include "tests/support/AudioProbe.h"
#include "tests/converter/DriverHarness.h"
#include "tests/support/AvFixture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using vorn::test::audioPackets;
using vorn::test::decodedSamples;
using vorn::test::DriverHarness;
using vorn::test::Packets;

namespace {

// True when any logged message's text, the pair's second member, contains part anywhere.
bool loggedPart(const DriverHarness& h, const std::string& part)
{
    return std::any_of(h.messages.begin(), h.messages.end(),
                       [&](const auto& m) { return m.second.find(part) != std::string::npos; });
}

// Sources whose packets hold several frames, or whose time base is coarser than a sample.
struct Source {
    std::string name;
    std::string real; // a shared real file; empty: written from spec
    vorn::test::AvSpec spec;
};
void PrintTo(const Source& s, std::ostream* os)
{
    *os << s.name;
}

class AudioTiming : public testing::TestWithParam<Source> {
protected:
    // Written sources take the parameter's name as their file name in the test's own temporary
    // directory, so parameters do not share files.
    std::string source()
    {
        const Source& s = GetParam();
        if (!s.real.empty())
            return vorn::test::realFixture(s.real);
        const std::string path = dir.file(s.name);
        vorn::test::writeAvFile(path, s.spec);
        return path;
    }
    void SetUp() override
    {
        if (!GetParam().real.empty())
            vorn::test::realFixture(GetParam().real); // skips when the shared files are absent
    }

    vorn::test::TempDir dir;
};

// Three seconds at 44100 Hz, so 132300 frames per channel, with framesPerPacket codec frames
// grouped in each packet.
vorn::test::AvSpec spec(const std::string& format, const std::string& codec, int framesPerPacket)
{
    vorn::test::AvSpec s;
    s.format = format;
    s.codec = codec;
    s.pcm.frames = 44100 * 3;
    s.framesPerPacket = framesPerPacket;
    return s;
}

// Starting at 1 s for 1.5 s must give exactly 1.5 × 44100 = 66150 samples, whatever the source's
// packet sizes or time base.
TEST_P(AudioTiming, ACutHasExactlyItsLength)
{
    const std::string in = source();
    DriverHarness h(vorn::test::Open::Everything);
    const std::string out = dir.file("cut.wav");
    ASSERT_EQ(h.run({"halvoran", "-y", "-i", in, "-ss", "1", "-t", "1.5", "-c:a", "pcm_s16le", out}), 0);
    EXPECT_EQ(decodedSamples(out), 66150);
}

// ALAC into M4A must come out in packets of 4096 samples each, apart from the shorter last one,
// with no muxer complaint about decode times and the same decoded length as the source.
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

// MP3 frames of 1152 samples whose Matroska times are rounded to milliseconds must, when copied
// into MP4, get durations of exactly 1152 each except the last, with no packet dropped or added.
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

// setts=ts=0 sets every copied packet's time to zero, so from the second packet on the decode
// times stop moving forward; at least three packets make sure more than one is affected.
TEST(TimestampRepair, BackwardDecodeTimesAreMovedOnOrWithXerrorDropped)
{
    vorn::test::TempDir dir;
    const std::string in = dir.file("in.mkv");
    vorn::test::writeAvFile(in, spec("matroska", "libmp3lame", 1));
    const size_t packets = audioPackets(in).durations.size();
    ASSERT_GT(packets, 2u);
    // Without -xerror the muxer moves the times on, warns and keeps every packet; with it the run
    // aborts with exit code 1.
    for (const bool xerror : {false, true}) {
        DriverHarness h(vorn::test::Open::Everything);
        const std::string out = dir.file(xerror ? "dropped.mp4" : "moved.mp4");
        std::vector<std::string> args = {"halvoran", "-y", "-i", in, "-c:a", "copy", "-bsf:a", "setts=ts=0"};
        if (xerror)
            args.push_back("-xerror");
        args.push_back(out);
        // Packets dropped by -xerror fail the run, which leaves no output of its own.
        ASSERT_EQ(h.run(args), xerror ? 1 : 0) << out;
        EXPECT_EQ(loggedPart(h, "; aborting.\n"), xerror) << out;
        EXPECT_EQ(loggedPart(h, "This may result in incorrect timestamps in the output file.\n"), !xerror) << out;
        if (xerror) {
            EXPECT_FALSE(std::filesystem::exists(out));
        } else {
            EXPECT_EQ(audioPackets(out).durations.size(), packets) << out;
        }
    }
}

// Raw AC3 times its packets in 1/90000 with each frame's length cut to whole ticks, so the
// container's clock falls behind the samples by about ten a second; minutes into the file a cut
// still starts and ends on the very samples of the decoded source.
TEST(RawAc3Timing, ACutDeepIntoTheFileHoldsTheSourceSamples)
{
    vorn::test::TempDir dir;
    const std::string in = dir.file("long.ac3");
    vorn::test::AvSpec s = spec("ac3", "ac3", 1);
    s.pcm.channels = 1;
    s.pcm.frames = 44100 * 180;
    s.bitRate = 64000;
    vorn::test::writeAvFile(in, s);
    DriverHarness h(vorn::test::Open::Everything);
    const std::string whole = dir.file("whole.flac");
    ASSERT_EQ(h.run({"halvoran", "-y", "-i", in, "-c:a", "flac", whole}), 0);
    const vorn::test::DecodedPcm source = vorn::test::decodedPcm(whole);
    ASSERT_EQ(source.frames(), decodedSamples(in));
    const std::string cut = dir.file("cut.flac");
    ASSERT_EQ(h.run({"halvoran", "-y", "-i", in, "-ss", "170", "-t", "5", "-c:a", "flac", cut}), 0);
    EXPECT_EQ(vorn::test::pcmDifference(vorn::test::decodedPcm(cut), vorn::test::pcmSlice(source, 44100 * 170, 44100 * 5)),
              "");
}

// A length counts from the first frame, also where the timeline does not start at zero; a copy
// ends with the packet that holds the last sample.
TEST(ShiftedTimeline, ALengthCountsFromTheFirstFrame)
{
    // Four seconds of a counter WAV, whose samples counterSample maps to their index, so the first
    // and last samples of a cut show exactly where it starts and ends.
    vorn::test::TempDir dir;
    const std::string in = dir.file("counter.wav");
    vorn::test::writeCounterWav(in, 44100, 44100 * 4);
    struct Case {
        std::string name;
        std::vector<std::string> inputOptions;
        uint64_t first; // the source sample the cut starts on
    };
    // -itsoffset shifts the timeline but the cut still starts at source sample 0; -copyts with -ss
    // 2 starts it at sample 88200.
    const std::vector<Case> cases = {
        {"itsoffset", {"-itsoffset", "1.5"}, 0},
        {"copyts", {"-copyts", "-ss", "2"}, 44100 * 2},
    };
    // The first packet's duration, taken here as the packet length in samples, sets the rounding
    // for the copy cases.
    const int64_t packet = audioPackets(in).durations.at(0);
    for (const Case& c : cases) {
        for (const std::string codec : {"pcm_s16le", "copy"}) {
            const std::string name = c.name + " " + codec;
            DriverHarness h(vorn::test::Open::Everything);
            const std::string out = dir.file(c.name + "-" + codec + ".wav");
            std::vector<std::string> args = {"halvoran", "-y"};
            args.insert(args.end(), c.inputOptions.begin(), c.inputOptions.end());
            args.insert(args.end(), {"-i", in, "-t", "1", "-c:a", codec, out});
            ASSERT_EQ(h.run(args), 0) << name;
            const auto span = vorn::test::readWavSpan(out);
            ASSERT_TRUE(span) << name;
            // A copy keeps whole packets, so one second rounds up to the next multiple of the
            // packet length: with 1024-sample packets, (44100 + 1023) / 1024 = 44 packets, or
            // 45056 frames.
            const uint64_t frames = codec == "copy" ? (44100 + packet - 1) / packet * packet : 44100;
            EXPECT_EQ(span->frames, frames) << name;
            EXPECT_EQ(span->first, vorn::test::counterSample(c.first)) << name;
            EXPECT_EQ(span->last, vorn::test::counterSample(c.first + frames - 1)) << name;
        }
    }
}

// The last two sources are shared real files with empty specs; the other five are written from
// specs.
INSTANTIATE_TEST_SUITE_P(Sources, AudioTiming,
                         testing::Values(Source{"flac.mkv", "", spec("matroska", "flac", 1)},
                                         Source{"flacx4.mkv", "", spec("matroska", "flac", 4)},
                                         Source{"mp3x3.nut", "", spec("nut", "libmp3lame", 3)},
                                         Source{"wma.asf", "", spec("asf", "wmav2", 1)},
                                         Source{"ac3", "", spec("ac3", "ac3", 1)},
                                         Source{"ape", "mac-399.ape", {}},
                                         Source{"wmapro", "silence-2.wma", {}}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "mp3x3.nut" becomes "mp3x3_nut" and "silence-2.wma" would become
                             // "silence_2_wma".
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), '.', '_');
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

} // namespace
