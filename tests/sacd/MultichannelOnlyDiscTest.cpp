// A disc that has only a multichannel area, as the player and the splitter use it: its disc
// information, a mount whose first track plays through the engine, and a split into DSF files.
#include "core/HVAudioPlayer.h"
#include "core/HVGlobalData.h"
#include "sacd/ISOExtractor.h"
#include "sacd/ISOMounter.h"
#include "sacd/SacdDiscInfo.h"
#include "tests/core/PlayerHarness.h"
#include "tests/sacd/ExtractSupport.h"
#include "tests/support/EnginePlayback.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace vorn::test;
namespace si = vorn::test::sacdimage;

namespace {

// The shared state makes its temp folder under $HOME: keep it out of the real home.
const bool kHomeSet = useTemporaryHome();

// One multichannel layout: the channel count and configuration byte given to the image builder,
// and the DSF channel type expected in the split file's header.
struct AreaCase {
    const char* what;
    int channels;
    std::uint8_t config;
    std::uint32_t dsfChannelType;   // follows the channel count
};

// The third case pairs six channels with the 5.0 configuration, and its expected DSF channel type
// 7 matches the 5.1 case, so the type must follow the channel count, not the configuration.
const AreaCase kAreas[] = {
    {"5.1", 6, 4, 7},
    {"5.0", 5, 3, 6},
    {"6 channels, configuration 3", 6, 3, 7},
};

// A disc of two titled one-second tracks in a multichannel area and no two-channel area.
si::Disc multichannelOnly(const AreaCase& c)
{
    // Starts from the stereo test disc and drops its two-channel area, which leaves the new
    // multichannel area as the only one.
    si::Disc disc = si::stereoDisc();
    disc.twoChannel.reset();
    disc.multichannel = si::multichannelArea(c.channels, c.config);
    // 75 frames give each track one second, the length expectPlayed checks to within rate / 75
    // frames.
    for (si::Track& t : disc.multichannel->tracks)
        t.frameCount = 75;
    return disc;
}

bool waitIdle(const ISODriverClient& client)
{
    // Polls until no extraction is running; false means the wait ran out, and the callers make
    // that a fatal assertion.
    return waitUntil([&] { return !client.isExtratRunning(); }, 20);
}

void expectDiscInfo(const std::optional<nlohmann::json>& info, int channels)
{
    // ASSERT here only leaves this helper; the calling test goes on.
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)[SacdDiscInfo::album], "Symphony No. 5");
    EXPECT_EQ((*info)[SacdDiscInfo::tracks], 2);
    EXPECT_EQ((*info)[SacdDiscInfo::channel], channels);
    ASSERT_EQ((*info)[SacdDiscInfo::track].size(), 2u);
    EXPECT_EQ((*info)[SacdDiscInfo::track][0][SacdDiscInfo::title], "Multi One");
    EXPECT_EQ((*info)[SacdDiscInfo::track][1][SacdDiscInfo::title], "Multi Two");
}

class MultichannelOnlyDisc : public ::testing::Test {
protected:
    HVGlobalData& g = HVGlobalData::theGlobalData();
    TempDir dir;
    ScopedEnv clockEnv{"VORN_AUDIO_CLOCK", "fast"};
    std::shared_ptr<TestSleeper> sleeper = std::make_shared<TestSleeper>();

    // Puts the shared global state into plain playback before each test.
    void SetUp() override { setPlainPlayback(g); }

    // The capture holds every sample the decoder gives, a second of stereo sound.
    void expectPlayed(const std::string& path, const std::string& capture)
    {
        const std::string wav = playThroughWavSink(*HVAudioPlayer::create(sleeper), path, capture).wav;
        // The checks below read the canonical 44-byte WAV header: channels at byte 22, sample rate
        // at 24, bytes per frame at 32, and samples from byte 44.
        ASSERT_GT(wav.size(), 44u) << path;
        const std::uint64_t rate = le(wav, 24, 4);
        // Two channels even from a multichannel source, because the capture is stereo.
        EXPECT_EQ(le(wav, 22, 2), 2u);
        EXPECT_GE(rate, 44100u);
        const std::string pcm = wav.substr(44);
        EXPECT_EQ(pcm, decodeAll(path)) << path;
        EXPECT_NE(pcm.find_first_not_of('\0'), std::string::npos) << "silence from " << path;
        const std::uint64_t frames = pcm.size() / le(wav, 32, 2);
        // One second of audio within one frame's worth; at 44100 Hz that is 44100 ± 588 sample
        // frames.
        EXPECT_NEAR(static_cast<double>(frames), static_cast<double>(rate), rate / 75.0) << path;
    }
};

} // namespace

TEST_F(MultichannelOnlyDisc, MountsAndPlaysItsFirstTrack)
{
    for (const AreaCase& c : kAreas) {
        SCOPED_TRACE(c.what);
        // File names combine channels and configuration, such as mount-64.iso, so each case writes
        // its own image.
        const std::string iso = dir.file(std::string("mount-") + std::to_string(c.channels) +
                                         std::to_string(c.config) + ".iso");
        si::build(multichannelOnly(c)).write(iso);
        expectDiscInfo(ISOMounter::create()->getIOSMetaInfomation(iso), c.channels);

        const std::string folder = iso + ".tracks";
        auto mounter = ISOMounter::create();
        mounter->extractDSDFromISO(iso, folder, std::string("tmp"), std::nullopt);
        ASSERT_TRUE(waitIdle(*mounter));
        EXPECT_EQ(mounter->getTotalProcessed(), 100u);
        // One DFF file per track, each keeping the area's channel count.
        ASSERT_EQ(filesIn(folder), (std::vector<std::string>{"01.dff", "02.dff"}));
        EXPECT_EQ(avRead(folder + "/01.dff", false).channels, c.channels);
        expectPlayed(folder + "/01.dff", iso + ".wav");
    }
}

TEST_F(MultichannelOnlyDisc, SplitsIntoMultichannelDsfFilesThatPlay)
{
    for (const AreaCase& c : kAreas) {
        SCOPED_TRACE(c.what);
        const std::string iso = dir.file(std::string("split-") + std::to_string(c.channels) +
                                         std::to_string(c.config) + ".iso");
        si::build(multichannelOnly(c)).write(iso);
        auto extractor = ISOExtractor::create();
        expectDiscInfo(extractor->getIOSMetaInfomation(iso), c.channels);

        const std::string out = iso + ".dsf";
        extractor->extractDSDFromISO(iso, out, std::string("dsf"), std::nullopt);
        ASSERT_TRUE(waitIdle(*extractor));
        // The DSF file names carry the track titles from the image.
        ASSERT_EQ(filesIn(out), (std::vector<std::string>{"01. Ensemble-Multi One.dsf", "02. Ensemble-Multi Two.dsf"}));
        const std::string first = out + "/01. Ensemble-Multi One.dsf";
        const std::string f = readFile(first);
        // Bytes 48 and 52 are the channel type and channel count fields of the DSF format chunk.
        EXPECT_EQ(le(f, 48, 4), c.dsfChannelType);
        EXPECT_EQ(le(f, 52, 4), static_cast<std::uint64_t>(c.channels));
        AvFileInfo av = avRead(first, false);
        EXPECT_EQ(av.channels, c.channels);
        EXPECT_EQ(av.metadata["title"], "Multi One");
        expectPlayed(first, iso + ".wav");
    }
}
