#include "core/HVAudioDecoder.h"

#include "core/DsdId3.h"
#include "core/HVGlobalData.h"
#include "core/HVMetaPaser.h"
#include "core/ParsedMetaDic.h"
#include "core/PlayingMetaDic.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "tests/support/AudioProbe.h"
#include "tests/support/AvFixture.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/EnginePlayback.h"
#include "tests/support/FlacFixture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/Mp4Fixtures.h"
#include "tests/support/ScopedObserver.h"
#include "tests/converter/TaggedSources.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WavFixture.h"
#include "tests/support/SilentServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <random>

using namespace vorn::test;

namespace {

// The shared state makes its temp folder under $HOME: keep it out of the real home.
const bool kHomeSet = useTemporaryHome();

// Two runs of 32-bit stereo samples compared: empty when equal, else how many frames differ,
// the first of them and the largest difference of a sample.
std::string firstDifference(const std::string& got, const std::string& expected)
{
    if (got == expected)
        return "";
    const std::size_t n = std::min(got.size(), expected.size()) / 4;
    std::size_t frames = 0, first = 0;
    std::int64_t largest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::int32_t a = 0, b = 0;
        std::memcpy(&a, got.data() + 4 * i, 4);
        std::memcpy(&b, expected.data() + 4 * i, 4);
        if (a == b)
            continue;
        if (frames++ == 0 || i / 2 < first)
            first = i / 2;
        largest = std::max<std::int64_t>(largest, std::llabs(static_cast<std::int64_t>(a) - b));
    }
    return std::to_string(frames) + " samples differ from frame " + std::to_string(first) + ", largest by " +
           std::to_string(largest) + " (" + std::to_string(got.size()) + " / " + std::to_string(expected.size()) + " bytes)";
}

class DecoderTest : public ::testing::Test {
protected:
    HVGlobalData& g = HVGlobalData::theGlobalData();
    TempDir dir;

    void SetUp() override
    {
        g.setIsDACModeOn(false);
        g.setIsOSEQModeOn(false);
        g.setIsOSEQBypass(false);
        g.setOutSampleBit(16);
        g.setOutSampleRate(1);
        g.setOutSampleRateValue(44100);
        g.setHvBufferSize(131072);
        g.setHvOutBufferSize(262144);
        g.setPreGain(1.4f); // the chain's gain stage is preGain − 0.4: unity
        g.setEqGainValues({});
        g.setIsBassGainOn(false);
        g.setBassGain(0);
        g.setDsdPreDB(0);
        quiet_ = platform::setLogHook([this](const std::string& l) { logLines.push_back(l); });
    }
    void TearDown() override { platform::setLogHook(std::move(quiet_)); }

    // initCodec, loadFile, getAudioInfo as the player and the window do.
    std::unique_ptr<HVAudioDecoder> open(const std::string& path, bool dsd = false, long* info = nullptr)
    {
        auto d = std::make_unique<HVAudioDecoder>();
        d->setIsDSDFormat(dsd);
        d->initCodec();
        EXPECT_EQ(d->loadFile(path), 0) << path;
        nlohmann::json meta;
        std::vector<std::uint8_t> art;
        const long r = d->getAudioInfo(path, meta, art);
        if (info)
            *info = r;
        meta_ = meta;
        art_ = art;
        EXPECT_TRUE(d->isCodecReady());
        return d;
    }

    std::string wav(const std::string& name, const PcmSpec& spec, const std::string& extra = {})
    {
        const auto path = dir.file(name);
        writeFile(path, wavBytes(spec, extra));
        return path;
    }

    std::vector<std::string> logLines;
    nlohmann::json meta_;
    std::vector<std::uint8_t> art_;

private:
    platform::LogHook quiet_;
};

} // namespace

// DAC mode: 24-bit FLAC and 16-bit WAV come out as S32 at the file's rate, every sample exact,
// none lost; a mono source plays on both channels at its own level.
TEST_F(DecoderTest, DacModeIsBitExactToTheLastSample)
{
    g.setIsDACModeOn(true);
    struct Case {
        const char* name;
        PcmSpec spec;
    };
    const Case cases[] = {
        {"stereo.flac", {2, 96000, 24, false, 96000 + 123}},
        {"mono.wav", {1, 44100, 16, false, 44100 + 7}},
        {"mono.flac", {1, 48000, 24, false, 4800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.file(c.name);
        if (std::string(c.name).ends_with(".flac"))
            writeFlac(path, c.spec);
        else
            writeFile(path, wavBytes(c.spec));
        auto d = open(path);
        EXPECT_EQ(d->targetFormat(), AV_SAMPLE_FMT_S32);
        EXPECT_EQ(g.outSampleRateValue(), static_cast<std::int64_t>(c.spec.sampleRate));
        const DecodedAudio out = pullDecoded(*d);
        EXPECT_EQ(out.errors, 0);
        std::vector<int32_t> expected;
        for (const int32_t v : pcmIntegers(c.spec))
            for (unsigned copy = 0; copy < 3 - c.spec.channels; ++copy)
                expected.push_back(static_cast<int32_t>(static_cast<uint32_t>(v) << (32 - c.spec.bits)));
        EXPECT_EQ(out.as<int32_t>(), expected);
    }
}

// The resampler's and the decoder's last samples come out: four times the frames at ×4.
TEST_F(DecoderTest, TailIsDrainedThroughTheResampler)
{
    g.setIsOSEQModeOn(true);
    g.setIsOSEQBypass(true);
    const PcmSpec spec{2, 44100, 16, false, 10000};
    const DecodedAudio out = pullDecoded(*open(wav("a.wav", spec)));
    ASSERT_EQ(g.outSampleRateValue(), 176400);
    const std::size_t frames = out.frames(8);
    EXPECT_NEAR(static_cast<double>(frames), 40000.0, 4.0);
    const auto f = out.as<float>();
    double tail = 0;
    for (std::size_t i = f.size() - 2000; i < f.size() - 200; ++i)
        tail = std::max(tail, static_cast<double>(std::fabs(f[i])));
    EXPECT_GT(tail, 0.3);

    // The same through the plain path with soxr at 48 kHz.
    g.setIsOSEQModeOn(false);
    g.setOutSampleRate(48000);
    const DecodedAudio plain = pullDecoded(*open(wav("b.wav", spec)));
    EXPECT_NEAR(static_cast<double>(plain.frames(4)), 10000.0 * 48000 / 44100, 4.0);
}

// A source shorter than the resampler's filter plays in full in equaliser mode: its samples,
// four times over at ×4, and nothing after them.
TEST_F(DecoderTest, AFewSamplesPlayInFullThroughTheResampler)
{
    g.setIsOSEQModeOn(true);
    g.setIsOSEQBypass(true);
    for (const unsigned frames : {1u, 10u, 29u, 30u, 100u, 1000u}) {
        SCOPED_TRACE(frames);
        const DecodedAudio out = pullDecoded(*open(wav("few.wav", PcmSpec{2, 44100, 16, false, frames})));
        ASSERT_EQ(g.outSampleRateValue(), 176400);
        EXPECT_EQ(out.frames(8), 4 * frames);
        const auto f = out.as<float>();
        EXPECT_GT(std::count_if(f.begin(), f.end(), [](float x) { return std::fabs(x) > 0.01f; }), 0);
    }
}

// Each decoder keeps the output plan its file was loaded with: a second decoder loaded meanwhile
// (the next file of a cross-fade) changes what the window shows, not the first one's blocks.
TEST_F(DecoderTest, EachDecoderKeepsItsOwnOutputPlan)
{
    g.setIsOSEQModeOn(true);
    g.setIsOSEQBypass(true);
    const auto first = open(wav("first.wav", PcmSpec{2, 44100, 16, false, 4410}));
    const OutputPlan plan = first->outputPlan();
    EXPECT_EQ(plan.rate, 176400);
    g.setIsOSEQModeOn(false);
    g.setIsDACModeOn(true);
    const auto second = open(wav("second.wav", PcmSpec{2, 96000, 24, false, 9600}));
    EXPECT_EQ(g.outSampleRateValue(), 96000);
    EXPECT_EQ(second->outputPlan().rate, 96000);
    EXPECT_EQ(first->outputPlan().rate, 176400);
    EXPECT_EQ(pullDecoded(*first).frames(8), 4u * 4410);
    EXPECT_EQ(pullDecoded(*second).frames(8), 9600u);
}

// Output rate, multiplier and buffer sizes by mode and source rate.
TEST_F(DecoderTest, RateMultiplierAndBufferSizeTable)
{
    enum Mode { Eq, Plain, Dac };
    struct Case {
        Mode mode;
        unsigned rate;
        std::int64_t setting;
        int up;
        std::int64_t outRate;
        int buffer, outBuffer;
    };
    const Case cases[] = {
        {Eq, 44100, 1, 4, 176400, 1048576, 2097152},   {Eq, 48000, 1, 4, 192000, 1048576, 2097152},
        {Eq, 88200, 1, 2, 176400, 1048576, 2097152},   {Eq, 96000, 1, 2, 192000, 1048576, 2097152},
        {Eq, 176400, 1, 1, 176400, 1048576, 2097152},  {Eq, 192000, 1, 1, 192000, 1048576, 2097152},
        {Eq, 384000, 1, 1, 384000, 4194304, 8388608},
        // Rates outside the equaliser's table keep the multiplier (0) and take the setting, a
        // setting code giving the rate it gives in plain mode.
        {Eq, 22050, 1, 0, 22050, 131072, 262144},      {Eq, 32000, 176400, 0, 176400, 1048576, 2097152},
        {Eq, 64000, 2, 0, 128000, 1048576, 2097152},   {Eq, 6000, 1, 0, 6000, 131072, 262144},
        {Plain, 96000, 1, 0, 96000, 262144, 524288},   {Plain, 384000, 2, 0, 768000, 4194304, 8388608},
        {Plain, 352800, 2, 0, 705600, 4194304, 8388608}, {Plain, 96000, 44100, 0, 44100, 131072, 262144},
        {Plain, 44100, 500000, 0, 768000, 4194304, 8388608}, {Dac, 44100, 1, 0, 44100, 131072, 262144},
        {Dac, 192000, 1, 0, 192000, 1048576, 2097152},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.rate) + " " + std::to_string(c.setting));
        g.setIsOSEQModeOn(c.mode == Eq);
        g.setIsDACModeOn(c.mode == Dac);
        g.setOutSampleRate(c.setting);
        int posted = 0;
        std::unique_ptr<HVAudioDecoder> d;
        {
            const ScopedObserver counted(platform::notification::outformat, [&](const auto&) { ++posted; });
            d = open(wav("r.wav", PcmSpec{2, c.rate, 16, false, 64}));
        }
        EXPECT_EQ(posted, 1);
        EXPECT_EQ(d->upSampleRate(), c.up);
        EXPECT_EQ(g.outSampleRateValue(), c.outRate);
        EXPECT_EQ(g.hvBufferSize(), c.buffer);
        EXPECT_EQ(g.hvOutBufferSize(), c.outBuffer);
        EXPECT_EQ(g.outSampleRate(), c.setting);  // the user's setting, whatever the file
        if (c.mode == Eq) {
            ASSERT_NE(d->PEQ(0), nullptr);
            EXPECT_EQ(d->PEQ(11)->samplingRate(), static_cast<float>(c.up) * static_cast<float>(c.rate));
            EXPECT_EQ(d->PEQ(11)->centerFrequency(), 16000.0f);
            EXPECT_EQ(d->LSF()->centerFrequency(), 140.0f);
        } else {
            EXPECT_EQ(d->PEQ(0), nullptr);
        }
    }
}

// Equaliser mode with the loudest presets at every source rate: no sample is inf or NaN (a band
// at or above half the chain's rate stays flat).
TEST_F(DecoderTest, EqualiserOutputIsFiniteAtEverySourceRate)
{
    g.setIsOSEQModeOn(true);
    HVGlobalData::loadEQArray(g);
    for (const char* preset : {"Expansion", "Rock", "Treble Booster"}) {
        HVGlobalData::setEQGainWithName(preset, g);
        for (unsigned rate : {6000u, 8000u, 11025u, 22050u, 32000u, 44100u}) {
            SCOPED_TRACE(std::string(preset) + " " + std::to_string(rate));
            g.setOutSampleRate(1);
            auto d = open(wav("eq.wav", PcmSpec{2, rate, 16, false, rate}));
            const auto out = pullDecoded(*d).as<float>();
            ASSERT_GE(out.size(), 2u * rate);
            EXPECT_EQ(std::count_if(out.begin(), out.end(), [](float x) { return !std::isfinite(x); }), 0);
        }
    }
}

// At source rates outside the chain's table the equaliser has no rate to run at: the samples pass
// unchanged, without pre-gain, bands or bass shelf.
TEST_F(DecoderTest, RatesOutsideTheChainTablePassUnchanged)
{
    g.setIsOSEQModeOn(true);
    g.setIsBassGainOn(true);
    g.setBassGain(6);
    HVGlobalData::loadEQArray(g);
    HVGlobalData::setEQGainWithName("Expansion", g);
    for (unsigned rate : {32000u, 22050u}) {
        SCOPED_TRACE(rate);
        g.setOutSampleRate(1);
        const PcmSpec spec{2, rate, 16, false, rate / 2};
        auto d = open(wav("eq.wav", spec));
        ASSERT_EQ(g.outSampleRateValue(), rate);
        std::vector<float> expected;
        for (const int32_t v : pcmIntegers(spec))
            expected.push_back(static_cast<float>(v) / 32768.0f);
        EXPECT_EQ(pullDecoded(*d).as<float>(), expected);
    }
}

// A file that probes as an audio stream without a sample rate (random bytes named .flac) does
// not open, and changes no rate setting.
TEST_F(DecoderTest, StreamWithoutASampleRateDoesNotOpen)
{
    std::mt19937 random(25);
    std::string noise(100 * 1024, '\0');
    for (char& b : noise)
        b = static_cast<char>(random());
    const std::string path = dir.file("noise.flac");
    writeFile(path, noise);
    for (bool eq : {true, false}) {
        SCOPED_TRACE(eq);
        g.setIsOSEQModeOn(eq);
        g.setOutSampleRate(1);
        g.setOutSampleRateValue(44100);
        HVAudioDecoder d;
        d.initCodec();
        EXPECT_LT(d.loadFile(path), 0);
        nlohmann::json meta;
        std::vector<std::uint8_t> art;
        d.getAudioInfo(path, meta, art);
        EXPECT_EQ(g.outSampleRate(), 1);
        EXPECT_EQ(g.outSampleRateValue(), 44100);
        EXPECT_EQ(d.PEQ(0), nullptr);
    }
}

// MPEG-4 audio of a tiny bit rate: a container whose duration is the stream's own length times
// the scale factor is divided by it (playlist and player alike); a genuinely low-rate file keeps
// its true length.
TEST_F(DecoderTest, LowRateMpeg4KeepsItsLengthUnlessTheContainerIsScaled)
{
    const double seconds = 4.0;
    const std::string genuine = dir.file("low.m4a");
    AvSpec spec{"ipod", "aac", PcmSpec{1, 8000, 16, false, static_cast<std::size_t>(8000 * seconds)}, {}, {}};
    spec.bitRate = 6000;
    spec.silence = true;
    writeAvFile(genuine, spec);

    // The same file stating 334 times its length: every sample's time and the movie's, the
    // track's and the media's durations.
    std::string bytes = readFile(genuine);
    const auto stts = mp4::findBox(bytes, "moov.trak.mdia.minf.stbl.stts");
    ASSERT_TRUE(stts);
    const auto be32At = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
               static_cast<unsigned char>(bytes[at + 3]);
    };
    const std::uint32_t entries = be32At(stts->offset + 12);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t at = stts->offset + 16 + 8 * i + 4;
        bytes.replace(at, 4, mp4::be32(be32At(at) * 334));
    }
    const std::pair<const char*, std::size_t> durations[] = {
        {"moov.mvhd", 24}, {"moov.trak.tkhd", 28}, {"moov.trak.mdia.mdhd", 24}};
    for (const auto& [box, offset] : durations) {
        const auto found = mp4::findBox(bytes, box);
        ASSERT_TRUE(found) << box;
        ASSERT_EQ(bytes[found->offset + 8], 0) << box << " version";
        const std::size_t at = found->offset + offset;
        bytes.replace(at, 4, mp4::be32(be32At(at) * 334));
    }
    const std::string scaled = dir.file("scaled.m4a");
    writeFile(scaled, bytes);

    for (const std::string& path : {genuine, scaled}) {
        SCOPED_TRACE(path);
        nlohmann::json meta;
        std::vector<std::uint8_t> art;
        ASSERT_EQ(HVMetaPaser::getAudioInfo(path, meta, false, art), 0);
        ASSERT_LE(meta.value(ParsedMetaDic::bitrate, std::int64_t{0}), 9999);
        EXPECT_NEAR(meta.value(ParsedMetaDic::duration, 0.0), seconds, 1.0); // whole seconds
        auto d = open(path);
        EXPECT_NEAR(d->duration(), seconds, 0.2);
    }
}

// The real low-rate AAC file (6,254 bit/s) keeps its 3.7 s.
TEST_F(DecoderTest, RealLowRateAacKeepsItsLength)
{
    const std::string path = realFixture("no-tags.m4a");
    nlohmann::json meta;
    std::vector<std::uint8_t> art;
    ASSERT_EQ(HVMetaPaser::getAudioInfo(path, meta, false, art), 0);
    EXPECT_EQ(meta.value(ParsedMetaDic::duration, 0.0), 3.0); // whole seconds
    EXPECT_NEAR(open(path)->duration(), 3.7065, 1e-3);
}

// A file whose first stream is video decodes its audio and takes its rate from the audio.
TEST_F(DecoderTest, VideoFirstFileDecodesItsAudio)
{
    g.setIsOSEQModeOn(true);
    AvSpec spec{"matroska", "flac", PcmSpec{2, 48000, 16, false, 4800}, {{"title", "Clip"}}, makeJpeg(16, 16), "mjpeg", true};
    const auto path = dir.file("v.mkv");
    writeAvFile(path, spec);
    auto d = open(path);
    EXPECT_EQ(g.outSampleRateValue(), 192000);
    EXPECT_EQ(meta_.value("sample_rate", ""), "48kHz");
    const DecodedAudio out = pullDecoded(*d);
    EXPECT_NEAR(static_cast<double>(out.frames(8)), 4 * 4800.0, 8.0);
}

// Nothing decoded before a seek plays after it.
TEST_F(DecoderTest, SeekFlushesDecoderAndResampler)
{
    g.setIsDACModeOn(true);
    const PcmSpec spec{2, 44100, 16, false, 88200};
    const auto path = dir.file("s.flac");
    writeFlac(path, spec);
    auto d = open(path);
    ASSERT_GT(pullDecoded(*d, 4096).bytes.size(), 0u);
    d->seekTime(1.0);
    const auto after = pullDecoded(*d, 4096 * 8).as<int32_t>();
    ASSERT_GE(after.size(), 64u);
    const auto source = pcmIntegers(spec);
    // The first samples after the seek are the source's from a frame at or before 1.0 s.
    long found = -1;
    for (std::size_t f = 30000; f + 32 <= 44100 + 8; ++f) {
        bool same = true;
        for (std::size_t i = 0; i < 64 && same; ++i)
            same = after[i] == static_cast<int32_t>(static_cast<uint32_t>(source[2 * f + i]) << 16);
        if (same) {
            found = static_cast<long>(f);
            break;
        }
    }
    EXPECT_GE(found, 30000) << "the first block after the seek is not from the new position";
    EXPECT_NEAR(d->duration(), 2.0, 0.01);

    // Closed and loaded again (a restart), the file plays from its start, whole.
    d->closeCodec();
    EXPECT_EQ(d->duration(), 0.0);
    ASSERT_EQ(d->loadFile(path), 0);
    const auto again = pullDecoded(*d).as<int32_t>();
    ASSERT_EQ(again.size(), source.size());
    EXPECT_EQ(again.front(), source.front() * 65536);
    EXPECT_EQ(again.back(), source.back() * 65536);
}

// With every band at 0 dB and a unity gain stage the chain changes nothing; a band gain does.
TEST_F(DecoderTest, EqualiserChainIdentityAndEffect)
{
    g.setIsOSEQModeOn(true);
    const PcmSpec spec{2, 44100, 16, false, 20000};
    const auto path = wav("e.wav", spec);
    const auto chained = pullDecoded(*open(path)).as<float>();
    g.setIsOSEQBypass(true);
    const auto bypassed = pullDecoded(*open(path)).as<float>();
    ASSERT_EQ(chained.size(), bypassed.size());
    EXPECT_EQ(chained, bypassed);

    g.setIsOSEQBypass(false);
    std::array<float, 12> gains{};
    gains[4] = 12.0f; // 1 kHz
    g.setEqGainValues(gains);
    const auto boosted = pullDecoded(*open(path)).as<float>();
    ASSERT_EQ(boosted.size(), bypassed.size());
    // Every block is filtered to its last frame: the left channel (1 kHz) is louder near the end.
    double a = 0, b = 0;
    for (std::size_t i = boosted.size() - 20000; i < boosted.size() - 2000; i += 2) {
        a += double(boosted[i]) * boosted[i];
        b += double(bypassed[i]) * bypassed[i];
    }
    EXPECT_NEAR(10 * std::log10(a / b), 12.0, 1.0);

    // The bass shelf moves up by a quarter of a positive gain.
    g.setIsBassGainOn(true);
    for (const auto& [gain, centre] : {std::pair{-3.0f, 140.0f}, std::pair{8.0f, 142.0f}}) {
        g.setBassGain(gain);
        auto d = open(path);
        pullDecoded(*d, 1);
        EXPECT_EQ(d->LSF()->centerFrequency(), centre);
        EXPECT_EQ(d->LSF()->G(), gain);
    }
}

// DSD sources take the chain's rate even in DAC mode; WMA files skip the chain and take the
// rate setting. Neither writes the setting.
TEST_F(DecoderTest, DsdInDacModeAndWma)
{
    g.setIsDACModeOn(true);
    DsdSpec spec;
    const auto path = dir.file("d.dsf");
    writeFile(path, dsfBytes(spec));
    auto d = open(path, true);
    EXPECT_EQ(d->targetFormat(), AV_SAMPLE_FMT_FLT);
    EXPECT_EQ(g.outSampleRateValue(), 352800);
    EXPECT_EQ(d->upSampleRate(), 1);
    ASSERT_NE(d->PEQ(0), nullptr);
    EXPECT_EQ(d->PEQ(0)->samplingRate(), 352800.0f);
    EXPECT_EQ(g.outSampleRate(), 1);

    g.setIsDACModeOn(false);
    g.setIsOSEQModeOn(true);
    g.setOutSampleRate(96000);
    g.setOutSampleRateValue(48000);
    auto wma = open(realFixture("silence-1.wma"));
    EXPECT_EQ(g.outSampleRate(), 96000);
    EXPECT_EQ(g.outSampleRateValue(), 96000);
    EXPECT_EQ(wma->upSampleRate(), 1);
    EXPECT_EQ(wma->PEQ(0), nullptr);
    EXPECT_TRUE(wma->isWMAFormat());
}

// Outside equaliser mode the rate setting is the user's own: a real WMA file leaves it as it
// was, in plain and in DAC mode, so the next file still plays at the rate it asks for.
TEST_F(DecoderTest, WmaLeavesTheUsersRateSettingAlone)
{
    g.setIsOSEQModeOn(false);
    for (const bool dac : {false, true}) {
        SCOPED_TRACE(dac ? "DAC mode" : "plain mode");
        g.setIsDACModeOn(dac);
        g.setOutSampleRate(1);
        open(realFixture("silence-1.wma"));
        EXPECT_EQ(g.outSampleRate(), 1);
        open(realFixture("48k-2ch-s16-silence.aif"));
        EXPECT_EQ(g.outSampleRateValue(), 48000);
    }
    g.setIsDACModeOn(false);
}

// Switching the equaliser on after the format was fixed never sends integers through the chain.
TEST_F(DecoderTest, ModeChangeAfterFormatIsFixedKeepsIntegerPath)
{
    const auto path = wav("m.wav", PcmSpec{2, 44100, 16, false, 8000});
    g.setOutSampleRate(176400);
    const auto reference = pullDecoded(*open(path)).bytes;
    EXPECT_EQ(pullDecoded(*open(path)).bytes, reference);

    auto d = std::make_unique<HVAudioDecoder>();
    d->initCodec(); // plain S16
    ASSERT_EQ(d->loadFile(path), 0);
    g.setIsOSEQModeOn(true);
    std::array<float, 12> gains{};
    gains.fill(9.0f);
    g.setEqGainValues(gains);
    nlohmann::json meta;
    std::vector<std::uint8_t> art;
    d->getAudioInfo(path, meta, art);
    EXPECT_EQ(d->targetFormat(), AV_SAMPLE_FMT_S16);
    EXPECT_EQ(pullDecoded(*d).bytes, reference);
}

// WavPack in equaliser mode: float samples without the chain.
TEST_F(DecoderTest, WavPackInEqualiserModeIsNotFiltered)
{
    g.setIsOSEQModeOn(true);
    std::array<float, 12> gains{};
    gains.fill(6.0f);
    g.setEqGainValues(gains);
    const auto path = dir.file("w.wv");
    writeAvFile(path, AvSpec{"wv", "wavpack", PcmSpec{2, 44100, 16, false, 8000}, {{"title", "WV"}}, {}});
    const auto filtered = pullDecoded(*open(path)).as<float>();
    g.setIsOSEQBypass(true);
    EXPECT_EQ(filtered, pullDecoded(*open(path)).as<float>());
    EXPECT_EQ(meta_.value("TITLE", ""), "WV");
}

// DSD gain: dsdPreDB 3 multiplies every sample of the block by 2.5; 0 leaves it.
TEST_F(DecoderTest, DsdGainScalesWholeBlock)
{
    DsdSpec spec;
    spec.sine = true;
    spec.bytesPerChannel = 8 * 4096;
    const auto path = dir.file("g.dsf");
    writeFile(path, dsfBytes(spec));
    const auto plain = pullDecoded(*open(path, true)).as<float>();
    ASSERT_GT(plain.size(), 1000u);
    EXPECT_EQ(g.outSampleRateValue(), 352800);
    g.setDsdPreDB(3);
    const auto gained = pullDecoded(*open(path, true)).as<float>();
    ASSERT_EQ(gained.size(), plain.size());
    float peak = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(gained[i], plain[i] * 2.5f) << i;
        peak = std::max(peak, std::fabs(plain[i]));
    }
    EXPECT_GT(peak, 0.1f);
}

// The buffer sizes come from the decoder's own plan: a zero left in the shared state (by another
// player, or never set) neither stops a loaded file nor lets an unloaded decoder give anything.
TEST_F(DecoderTest, BufferSizesComeFromTheDecodersOwnPlan)
{
    const auto path = wav("z.wav", PcmSpec{});
    g.setHvBufferSize(0);
    g.setHvOutBufferSize(0);
    HVAudioDecoder d;
    d.initCodec();
    EXPECT_EQ(d.decodeAudio(), 0);
    ASSERT_EQ(d.loadFile(path), 0);
    EXPECT_GT(d.outputPlan().bufferSize, 0);
    EXPECT_GT(d.decodeAudio(), 0);
}

TEST_F(DecoderTest, OpenFailures)
{
    const auto real = wav("ok.wav", PcmSpec{});
    struct Case {
        std::string path;
        long expected;
    } cases[] = {
        {dir.file("missing.wav"), -1},
        // Other protocols never open from a playlist row.
        {"concat:" + real + "|" + real, -1},
        {"subfile,,start,0,end,1000,,:" + real, -1},
        {"file:" + real, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HVAudioDecoder d;
        d.initCodec();
        EXPECT_EQ(d.loadFile(c.path), c.expected);
        nlohmann::json meta;
        std::vector<std::uint8_t> art;
        if (c.expected < 0) {
            EXPECT_LT(d.getAudioInfo(c.path, meta, art), 0);
            EXPECT_FALSE(d.isCodecReady());
            EXPECT_EQ(d.duration(), 0.0);
        }
    }
}

// Tags: Korean stored as Latin-1 bytes in an ID3 frame is read as Korean; accented UTF-8 in
// FLAC stays as it is; lyrics collect the other tags.
TEST_F(DecoderTest, TagTextAndLyrics)
{
    const std::string korean = "\xc7\xd1\xb1\xb9\xbe\xee"; // EUC-KR bytes of 한국어
    const std::string tag = id3v2Tag(id3Frame("TIT2", std::string(1, '\0') + korean + std::string(1, '\0')) +
                                     id3Frame("TPE1", id3TextContent("Bj\xf6rk")));
    open(wav("k.wav", PcmSpec{}, riffChunk("id3 ", tag)));
    EXPECT_EQ(meta_.value("TITLE", ""), "한국어");
    EXPECT_EQ(meta_.value("ARTIST", ""), "Björk");
    EXPECT_EQ(g.musicTitle(), "한국어 - Björk\n");

    const auto flac = dir.file("u.flac");
    writeFlac(flac, PcmSpec{}, {{"TITLE", "süß"}, {"ARTIST", "Motörhead"}, {"ALBUM", "Björk"}, {"GENRE", "one\ntwo"},
                               {"LYRICS", "la la\nsecond line"}, {"ALBUM_ARTIST", "AA"}});
    open(flac);
    EXPECT_EQ(meta_.value("TITLE", ""), "süß");
    EXPECT_EQ(meta_.value("ARTIST", ""), "Motörhead");
    EXPECT_EQ(meta_.value("ALBUM", ""), "Björk");
    EXPECT_EQ(meta_.value("GENRE", ""), "two");
    EXPECT_FALSE(meta_.contains("LYRICS"));
    EXPECT_EQ(meta_.value("sample_bit", ""), "16Bit");
    EXPECT_EQ(meta_.value("sample_rate", ""), "44.1kHz");
    const std::string lyrics = g.lyrics();
    EXPECT_EQ(lyrics.rfind("la la\nsecond line\n\n\n____________________________\n\n", 0), 0u) << lyrics;
    EXPECT_NE(lyrics.find("ALBUM ARTIST : AA\n"), std::string::npos);
    EXPECT_NE(lyrics.find("GENRE : two\n"), std::string::npos);
    EXPECT_EQ(lyrics.find("TITLE :"), std::string::npos);
    // ALBUM_ARTIST comes after ARTIST in the file and sets the artist.
    EXPECT_EQ(g.musicTitle(), "süß - AA\nBjörk");
}

// Artwork: FLAC PICTURE and an MP3 APIC as the first packet; a DSD file's own tag with its picture.
TEST_F(DecoderTest, ArtworkAndDsdTags)
{
    const std::string jpeg = makeJpeg(16, 16);
    const auto flac = dir.file("p.flac");
    FlacPicture pic{"image/jpeg", jpeg};
    writeFlac(flac, PcmSpec{}, {{"TITLE", "T"}}, &pic);
    open(flac);
    EXPECT_EQ(std::string(art_.begin(), art_.end()), jpeg);

    const auto mp3 = dir.file("p.mp3");
    writeAvFile(mp3, AvSpec{"mp3", "libmp3lame", PcmSpec{}, {{"title", "M"}}, makePng(16, 16), "png"});
    open(mp3);
    EXPECT_EQ(std::string(art_.begin(), art_.end()), makePng(16, 16));
    EXPECT_EQ(meta_.value("TITLE", ""), "M");

    DsdId3TagsPtr tags(dsd_id3_tags_new());
    tags->title = strdup("DSD Title");
    tags->album_artist = strdup("ignored");
    tags->picture_type = 1;
    tags->picture_length = static_cast<uint32_t>(jpeg.size());
    tags->picture = static_cast<unsigned char*>(std::malloc(jpeg.size()));
    std::memcpy(tags->picture, jpeg.data(), jpeg.size());
    const auto plain = dir.file("plain.dsf"), tagged = dir.file("t.dsf");
    writeFile(plain, dsfBytes({}));
    ASSERT_GT(dsd_id3_save_file(plain.c_str(), tagged.c_str(), tags.get(), "dsf"), 0);
    long info = -9;
    open(tagged, true, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(meta_.value("TITLE", ""), "DSD Title");
    EXPECT_EQ(meta_.size(), 5u) << meta_.dump(); // TITLE, bitrate, codec, sample_bit, sample_rate
    EXPECT_EQ(std::string(art_.begin(), art_.end()), jpeg);
}

// A file at 1 kHz (the lowest rate a WavPack file takes) resampled to every output rate up to
// 352.8 kHz: its whole length plays, in blocks the output buffer holds.
TEST_F(DecoderTest, AOneKilohertzFilePlaysWholeAtEveryOutputRate)
{
    const PcmSpec pcm{2, 1000, 16, false, 3000};
    const std::string path = dir.file("low.wv");
    writeAvFile(path, AvSpec{"wv", "wavpack", pcm, {}, {}});
    for (const std::int64_t rate : {44100, 48000, 96000, 352800}) {
        SCOPED_TRACE(rate);
        g.setOutSampleRate(rate);
        auto d = open(path);
        ASSERT_EQ(g.outSampleRateValue(), rate);
        const DecodedAudio out = pullDecoded(*d);
        EXPECT_EQ(out.errors, 0);
        EXPECT_NEAR(static_cast<double>(out.frames(4)), 3.0 * static_cast<double>(rate), 0.01 * static_cast<double>(rate));
    }
}

// The encoded fixture writers: each file decodes with its tags and, where the container
// carries one, its picture; lossless ones sample for sample.
TEST_F(DecoderTest, EncodedFixtureFiles)
{
    g.setIsDACModeOn(true);
    const PcmSpec pcm{2, 44100, 16, false, 11025};
    const std::string jpeg = makeJpeg(16, 16);
    struct Case {
        const char* file;
        AvSpec spec;
        bool picture;
        bool lossless;
    } cases[] = {
        {"a.mp3", {"mp3", "libmp3lame", pcm, {{"title", "MP3"}}, jpeg}, true, false},
        {"a.m4a", {"ipod", "aac", pcm, {{"title", "AAC"}}, jpeg}, true, false},
        {"b.m4a", {"ipod", "alac", pcm, {{"title", "ALAC"}}, jpeg}, true, true},
        {"a.wv", {"wv", "wavpack", pcm, {{"title", "WV"}}, {}}, false, true},
        {"a.wma", {"asf", "wmav2", pcm, {{"title", "WMA"}}, {}}, false, false},
        {"a.flac", {"flac", "flac", pcm, {{"title", "FLAC"}}, jpeg}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = dir.file(c.file);
        writeAvFile(path, c.spec);
        auto d = open(path);
        EXPECT_EQ(meta_.value("TITLE", ""), c.spec.tags[0].second) << meta_.dump();
        EXPECT_EQ(std::string(art_.begin(), art_.end()), c.picture ? jpeg : "");
        const DecodedAudio out = pullDecoded(*d);
        EXPECT_EQ(out.errors, 0);
        if (c.lossless) {
            auto expected = pcmIntegers(pcm);
            for (auto& v : expected)
                v = static_cast<int32_t>(static_cast<uint32_t>(v) << 16);
            EXPECT_EQ(out.as<int32_t>(), expected);
        } else {
            EXPECT_NEAR(static_cast<double>(out.frames(8)), 11025.0, 2200.0);
        }
    }
}

// Every real-world file opens, reads its tags and decodes without an error, whole: as many
// frames at the output rate as its source gives at its own (DSD128 at 705.6 kHz too).
TEST_F(DecoderTest, RealFiles)
{
    g.setIsOSEQModeOn(true);
    const char* const files[] = {
        "48k-2ch-s16-silence.aif", "5644800-2ch-s01-silence.dff", "5644800-2ch-s01-silence.dsf", "alac.m4a",
        "has-tags.m4a", "id3v22-test.mp3", "multipagecomment.ogg", "no-tags.flac", "no-tags.m4a", "no-tags.mp3",
        "silence-1.wma", "silence-2s-PCM-44100-16-ID3v23.wav", "silence-44-s.flac", "silence-44-s.mp3",
        "silence-44-s.wv", "with-id3.aif", "mac-399.ape", "flac_application.flac",
    };
    for (const char* name : files) {
        const bool broken = std::strcmp(name, "flac_application.flac") == 0; // its one audio frame is damaged
        SCOPED_TRACE(name);
        const std::string path = realFixture(name);
        const std::string ext = std::filesystem::path(path).extension().string();
        auto d = open(path, ext == ".dsf" || ext == ".dff");
        const DecodedAudio out = pullDecoded(*d);
        EXPECT_EQ(out.errors, broken ? 1 : 0);
        EXPECT_EQ(out.bytes.empty(), broken);
        int sourceRate = 0;
        std::int64_t sourceFrames = 0;
        forEachDecodedFrame(path, [&](const AVFrame& f) {
            sourceRate = f.sample_rate;
            sourceFrames += f.nb_samples;
        });
        if (!broken && sourceRate > 0) {
            const double expected = static_cast<double>(sourceFrames) * static_cast<double>(g.outSampleRateValue()) / sourceRate;
            EXPECT_NEAR(static_cast<double>(out.frames(8)), expected, 0.002 * expected + 64) << g.outSampleRateValue();
        }
        EXPECT_GT(d->duration(), 0.0);
        EXPECT_TRUE(meta_.contains("bitrate"));
        RecordProperty(name, std::to_string(out.bytes.size()));
    }
}

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// A server that sends a stream's headers and then a byte at a time, each read answered in time:
// the tag read and the player's open end once the whole open took the time-out, not never.
TEST_F(DecoderTest, AStreamAnsweringAByteAtATimeEndsByTheTimeOutOfTheWholeOpen)
{
    const TrickleServer server(std::chrono::milliseconds(50));
    const ScopedStreamTimeout wait(std::chrono::milliseconds(700));
    HVAudioDecoder d;
    d.initCodec();
    const auto start = std::chrono::steady_clock::now();
    auto tags = std::async(std::launch::async, [&] {
        nlohmann::json meta;
        std::vector<std::uint8_t> art;
        return d.getAudioInfo(server.url(), meta, art);
    });
    ASSERT_EQ(tags.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the tag read never ended";
    EXPECT_LT(tags.get(), 0);
    EXPECT_LT(secondsSince(start), 5.0);
    EXPECT_FALSE(d.isCodecReady());
    HVAudioDecoder player;
    player.initCodec();
    auto opened = std::async(std::launch::async, [&] { return player.loadFile(server.url()); });
    ASSERT_EQ(opened.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the open never ended";
    EXPECT_LT(opened.get(), 0);
}

// A stream server that accepts and never answers: the window's tag read ends by the time-out
// as an open failure, without the ready mark; the player's open ends at once by its stop flag.
TEST_F(DecoderTest, SilentStreamServerEndsByTimeOutAndByStop)
{
    {
        const SilentServer server;
        const ScopedStreamTimeout shortWait(std::chrono::milliseconds(300));
        HVAudioDecoder d;
        d.initCodec();
        nlohmann::json meta;
        std::vector<std::uint8_t> art;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(d.getAudioInfo(server.url(), meta, art), -1);
        EXPECT_LT(secondsSince(start), 3.0);
        EXPECT_FALSE(d.isCodecReady());
        EXPECT_NE(std::find(logLines.begin(), logLines.end(), "Could not load audio info file. " + server.url()), logLines.end());
    }
    {
        const SilentServer server; // a fresh one: the first client still waits in the old backlog
        const ScopedStreamTimeout longWait(std::chrono::milliseconds(30000));
        HVAudioDecoder d;
        d.initCodec();
        auto opened = std::async(std::launch::async, [&] { return d.loadFile(server.url()); });
        ASSERT_TRUE(waitUntil([&] { return server.connected(); }));
        const auto start = std::chrono::steady_clock::now();
        d.interruptInput();
        ASSERT_EQ(opened.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(opened.get(), -1);
        EXPECT_LT(secondsSince(start), 3.0);
    }
}

namespace {

// The frames [from, from + count) of everything the decoder gives (DAC mode: S32 stereo), only
// those kept.
std::string framesOfDecode(HVAudioDecoder& d, std::size_t from, std::size_t count)
{
    constexpr std::size_t kFrameBytes = 8;
    std::string kept;
    std::vector<std::uint8_t> block;
    std::size_t seen = 0;
    for (int empty = 0; kept.size() < count * kFrameBytes && empty <= 100;) {
        const long n = d.decodeAudio();
        if (n < 0)
            break;
        if (n == 0) {
            ++empty;
            d.nextPacket();
            continue;
        }
        empty = 0;
        block.resize(static_cast<std::size_t>(n));
        d.getAudioBuffer(block.data(), n);
        d.nextPacket();
        const std::size_t begin = std::max(seen, from * kFrameBytes);
        const std::size_t end = std::min(seen + block.size(), (from + count) * kFrameBytes);
        if (begin < end)
            kept.append(reinterpret_cast<const char*>(block.data()) + (begin - seen), end - begin);
        seen += block.size();
    }
    return kept;
}

} // namespace

// A seek far into a long WMA or Musepack file decodes from the packet before its target, not
// from the file's start: the first blocks after a seek near the end come about as soon as after
// one near the start, and hold the samples a decode from the start gives there.
TEST_F(DecoderTest, SeeksFarIntoLongWmaAndMusepackFilesDecodeFromTheNearestPacket)
{
    g.setIsDACModeOn(true);
    // At 128 kbit/s: no noise coding, whose generator runs through every frame decoded, so that
    // after any jump its noise differs from a decode from the start (as AAC's does).
    const std::string wma = dir.file("long.wma");
    writeAvFile(wma, AvSpec{"asf", "wmav2", PcmSpec{2, 44100, 16, false, 44100 * 600}, {}, {}});
    const std::string mpc = dir.file("long.mpc");
    writeFile(mpc, mpcBytes(20 * 60 * 44100 / 1152, true));
    const struct {
        std::string path;
        double nearStart, nearEnd;  // seconds
    } cases[] = {{wma, 30.0, 570.0}, {mpc, 60.0, 1140.0}};
    constexpr std::size_t kCompared = 4096;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto seekAndPull = [&](double seconds, std::string* frames) {
            const auto d = open(c.path);
            const auto start = std::chrono::steady_clock::now();
            d->seekTime(seconds);
            std::string got = framesOfDecode(*d, 0, kCompared);
            const double took = secondsSince(start);
            if (frames)
                *frames = std::move(got);
            return took;
        };
        std::string afterSeek;
        const double early = seekAndPull(c.nearStart, nullptr);
        const double late = seekAndPull(c.nearEnd, &afterSeek);
        EXPECT_LT(late, 3 * early + 0.05) << "near the start " << early << " s, near the end " << late << " s";
        const auto whole = open(c.path);
        const std::string expected = framesOfDecode(*whole, static_cast<std::size_t>(std::llround(c.nearEnd * 44100)), kCompared);
        ASSERT_EQ(expected.size(), kCompared * 8);
        EXPECT_EQ(firstDifference(afterSeek, expected), "");
    }
}

// Seeks land on the exact sample, also where frames carry no time (a WMA Pro decoder returns
// them a packet late without one), where the container's times are coarse and stop short of the
// decoder's own delay (WMA in ASF, milliseconds; Opus in Matroska, whose codec delay is no whole
// millisecond), where the first packet gives no sample (Vorbis), where a frame leans on the
// frames before it (MP3: bit reservoir and overlap; AAC and Opus: overlapping transforms, and
// Opus a pre-roll of its own) and where the file starts with the encoder's delay (AAC in MP4 and
// 3GP, Opus): from each point the samples are those of the whole file decoded from its start.
TEST_F(DecoderTest, SeeksLandOnTheExactSampleOfTheDecodedSource)
{
    g.setIsDACModeOn(true);
    struct Written {
        const char* name;
        AvSpec spec;
    };
    AvSpec lowRate{"mp3", "libmp3lame", PcmSpec{1, 44100, 16, false, 44100 * 4}, {}, {}};
    lowRate.bitRate = 32000;
    // Without noise substitution: its noise comes from a generator the decoder runs through every
    // frame it decodes, so after a jump it differs from a decode from the start.
    const auto aac = [](const char* muxer) {
        AvSpec spec{muxer, "aac", PcmSpec{2, 44100, 16, false, 44100 * 4}, {}, {}};
        spec.codecOptions = {{"aac_pns", "0"}};
        return spec;
    };
    const Written written[] = {
        {"written.wma", AvSpec{"asf", "wmav2", PcmSpec{2, 44100, 16, false, 44100 * 3}, {}, {}}},
        {"written.mp3", AvSpec{"mp3", "libmp3lame", PcmSpec{2, 44100, 16, false, 44100 * 4}, {}, {}}},
        {"low.mp3", lowRate},
        {"aac.m4a", aac("ipod")},
        {"aac.aac", aac("adts")},
        {"aac.3gp", aac("3gp")},
        {"opus.ogg", AvSpec{"ogg", "libopus", PcmSpec{2, 48000, 16, false, 48000 * 4}, {}, {}}},
        {"opus.mkv", AvSpec{"matroska", "libopus", PcmSpec{2, 48000, 16, false, 48000 * 4}, {}, {}}},
    };
    struct File {
        std::string path;
        std::vector<double> starts;
    };
    std::vector<File> files;
    for (const Written& w : written) {
        const std::string path = dir.file(w.name);
        writeAvFile(path, w.spec);
        files.push_back({path, {0.5, 1.0, 2.7}});
    }
    for (const char* real : {"silence-2.wma", "multipagecomment.ogg", "has-tags.m4a"})
        if (const auto path = realFixtureIfPresent(real))
            files.push_back({*path, {0.5, 1.0, 1.7}});
    // Musepack SV8 (silent frames of 1152 samples): its decoder does not find its way back
    // after a seek inside the stream.
    const std::string mpc = dir.file("silent.mpc");
    writeFile(mpc, mpcBytes(80));
    files.push_back({mpc, {0.3, 1.0}});
    // The same with the seek table an encoder writes: seeks land on its places.
    const std::string tabled = dir.file("tabled.mpc");
    writeFile(tabled, mpcBytes(400, true));
    files.push_back({tabled, {1.0, 1.7, 5.3, 9.9}});
    for (const File& file : files) {
        const std::string whole = decodeAll(file.path);
        // The output rate the file plays at (a WMA file keeps the rate of the file before it).
        const auto rate = g.outSampleRateValue();
        for (double start : file.starts) {
            SCOPED_TRACE(file.path + " from " + std::to_string(start));
            const std::string part = decodeAll(file.path, start);
            const auto from = static_cast<std::size_t>(std::llround(start * rate)) * 8;
            ASSERT_LT(from, whole.size());
            EXPECT_EQ(part.size(), whole.size() - from);
            const std::size_t compared = std::min<std::size_t>(part.size(), 4096 * 8);
            EXPECT_EQ(firstDifference(part.substr(0, compared), whole.substr(from, compared)), "");
        }
    }
}
