#include "tests/converter/DriverHarness.h"
#include "tests/support/AiffFixture.h"
#include "tests/support/AudioProbe.h"
#include "tests/support/AvFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using vorn::test::DriverHarness;

namespace {

// The audio packets of an encode of the test signal, joined: bare frames, without the tags or
// info frame of its container, as a stream recorder or a joining tool writes them.
std::string encodedFrames(const vorn::test::TempDir& dir, const std::string& format, const std::string& codec,
                          unsigned channels, unsigned rate, std::size_t frames)
{
    vorn::test::AvSpec spec;
    spec.format = format;
    spec.codec = codec;
    spec.pcm.channels = channels;
    spec.pcm.sampleRate = rate;
    spec.pcm.frames = frames;
    const std::string path = dir.file("part." + format);
    vorn::test::writeAvFile(path, spec);
    AVFormatContext* ic = nullptr;
    std::string bytes;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return bytes;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(ic, pkt) >= 0) {
        bytes.append(reinterpret_cast<const char*>(pkt->data), static_cast<std::size_t>(pkt->size));
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ic);
    return bytes;
}

// The largest magnitude over the channels of each decoded sample frame, at the rate `rate`:
// frames of another rate are stretched to it, sample and hold.
struct Levels {
    std::vector<float> level;
    int rate = 0;
};

float sampleAt(const AVFrame& f, int channel, int i)
{
    const auto format = static_cast<AVSampleFormat>(f.format);
    const int channels = f.ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(format);
    const uint8_t* base = planar ? f.extended_data[channel] : f.data[0];
    const int index = planar ? i : i * channels + channel;
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_S16: return reinterpret_cast<const int16_t*>(base)[index] / 32768.0f;
    case AV_SAMPLE_FMT_S32: return static_cast<float>(reinterpret_cast<const int32_t*>(base)[index] / 2147483648.0);
    case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(base)[index];
    case AV_SAMPLE_FMT_DBL: return static_cast<float>(reinterpret_cast<const double*>(base)[index]);
    default: return NAN;
    }
}

Levels levels(const std::string& path, int rate)
{
    Levels l;
    l.rate = rate;
    double carry = 0;
    vorn::test::forEachDecodedFrame(path, [&](const AVFrame& f) {
        for (int i = 0; i < f.nb_samples; i++) {
            float level = 0;
            for (int c = 0; c < f.ch_layout.nb_channels; c++)
                level = std::max(level, std::fabs(sampleAt(f, c, i)));
            carry += static_cast<double>(rate) / f.sample_rate;
            for (; carry >= 1; carry -= 1)
                l.level.push_back(level);
        }
    });
    return l;
}

// Where the first quiet stretch (256 sample frames below −40 dBFS) after `from` begins; -1 for none.
int64_t quietStretch(const Levels& l, int64_t from)
{
    int64_t run = 0;
    for (int64_t i = from; i < static_cast<int64_t>(l.level.size()); i++) {
        run = l.level[i] < 0.01f ? run + 1 : 0;
        if (run == 256)
            return i - 255;
    }
    return -1;
}

// Where sound (above −26 dBFS) comes back after `from`; -1 for never.
int64_t soundAfter(const Levels& l, int64_t from)
{
    for (int64_t i = std::max<int64_t>(from, 0); i < static_cast<int64_t>(l.level.size()); i++) {
        if (l.level[i] >= 0.05f)
            return i;
    }
    return -1;
}

struct Source {
    std::string name;
    std::string file;
    std::string format, codec; // of both parts
    unsigned channels[2];
    unsigned rates[2];
    bool quietSeam; // the first part's padding and the second's priming decode to silence
};

struct Target {
    std::string file;
    std::vector<std::string> args;
    int rate;    // 0: the first part's
    int frame;   // the output's decode holds whole frames of this many sample frames
    int smear;   // sample frames a lossy encoder may move the edge of a silence by
    int64_t packet; // every packet but the last lasts this long in the stream's time base; 0: any
};

struct Case {
    Source source;
    Target target;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.source.name << " to " << c.target.file;
}

class FormatChange : public testing::TestWithParam<Case> {};

// A stream whose channel count or rate changes between its frames converts into one output at
// the first part's layout and rate (or the one asked for) and keeps every decoded sample: those
// the filters still held when the change came, and those a fixed-frame encoder could not take
// as a whole frame then.
TEST_P(FormatChange, KeepsEverySampleAcrossTheChange)
{
    const Case& c = GetParam();
    vorn::test::TempDir dir;
    const std::size_t partFrames = 44100 + 1777;
    const std::string in = dir.file(c.source.file);
    vorn::test::writeFile(in, encodedFrames(dir, c.source.format, c.source.codec, c.source.channels[0],
                                            c.source.rates[0], partFrames)
                                  + encodedFrames(dir, c.source.format, c.source.codec, c.source.channels[1],
                                                  c.source.rates[1], partFrames));
    const int rate = c.target.rate ? c.target.rate : static_cast<int>(c.source.rates[0]);
    const Levels source = levels(in, rate);
    ASSERT_GT(source.level.size(), 2 * partFrames * rate / 48000);

    DriverHarness h(vorn::test::Open::Everything);
    const std::string out = dir.file(c.target.file);
    std::vector<std::string> args = {"halvoran", "-y", "-i", in, "-vn"};
    args.insert(args.end(), c.target.args.begin(), c.target.args.end());
    args.push_back(out);
    ASSERT_EQ(h.run(args), 0);
    EXPECT_TRUE(std::any_of(h.messages.begin(), h.messages.end(),
                            [](const auto& m) { return m.second.find("frame changed from") != std::string::npos; }));

    // The source's samples at the output rate, but for the resampler's rounding at the end of
    // each part.
    const Levels written = levels(out, rate);
    const int64_t want = static_cast<int64_t>(source.level.size());
    const int64_t got = static_cast<int64_t>(written.level.size());
    EXPECT_GE(got, want - 2) << got << " sample frames written, " << want << " decoded";
    const int64_t frame = c.target.frame;
    EXPECT_LE(got, (want + 2 + frame - 1) / frame * frame) << got << " sample frames written, " << want << " decoded";
    if (c.target.packet) {
        const vorn::test::Packets packets = vorn::test::audioPackets(out);
        ASSERT_GT(packets.durations.size(), 1u);
        for (size_t i = 0; i + 1 < packets.durations.size(); i++)
            ASSERT_EQ(packets.durations[i], c.target.packet) << "packet " << i;
    }
    if (!c.source.quietSeam)
        return;
    // The seam lies where it lies in the source, and is as long: nothing before or in it was lost.
    const int64_t seam = quietStretch(source, rate / 2);
    ASSERT_GT(seam, 0);
    const int64_t seamWritten = quietStretch(written, rate / 2);
    EXPECT_NEAR(seamWritten, seam, 2 + c.target.smear);
    EXPECT_NEAR(soundAfter(written, seamWritten), soundAfter(source, seam), 2 + c.target.smear);
}

const Source kMonoThenStereo{"mono then stereo MP3", "joined.mp3", "mp3", "libmp3lame", {1, 2}, {44100, 44100}, true};
const Source kMp3RateChange{"MP3 from 44.1 to 48 kHz", "rates.mp3", "mp3", "libmp3lame", {2, 2}, {44100, 48000}, true};
const Source kAdtsRateChange{"ADTS AAC from 44.1 to 48 kHz", "rates.aac", "adts", "aac", {2, 2}, {44100, 48000}, false};

// FLAC and WAV end on the samples given; the MP3 output's decode drops the encoder's delay and
// padding by its info frame; an MPEG-4 AAC track's edit list drops the priming, not the padding
// of its last frame. A lossy encoder blurs the edges of a silence. FLAC and AAC packets are
// timed in samples.
const Target kFlac{"o.flac", {"-c:a", "flac"}, 0, 1, 0, 4608};
const Target kWav48{"o.wav", {"-c:a", "pcm_s16le", "-ar", "48000"}, 48000, 1, 0, 0};
const Target kMp3{"o.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}, 0, 1, 32, 0};
const Target kMp348{"o.mp3", {"-c:a", "libmp3lame", "-b:a", "192k", "-ar", "48000"}, 48000, 1, 32, 0};
const Target kAac48{"o.m4a", {"-c:a", "aac", "-ar", "48000"}, 48000, 1024, 128, 1024};

INSTANTIATE_TEST_SUITE_P(Sources, FormatChange,
                         testing::Values(Case{kMonoThenStereo, kFlac}, Case{kMonoThenStereo, kMp348},
                                         Case{kMonoThenStereo, kAac48}, Case{kMp3RateChange, kFlac},
                                         Case{kMp3RateChange, kWav48}, Case{kMp3RateChange, kAac48},
                                         Case{kAdtsRateChange, kFlac}, Case{kAdtsRateChange, kMp3}));

} // namespace

namespace {

// An AIFF-C file of μ-law samples as other writers make it: FVER, a COMM chunk naming the
// compression, 8-bit samples in SSND.
std::string ulawAifc(unsigned channels, unsigned rate, const std::string& samples)
{
    auto be = [](std::string& out, uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            out.push_back(static_cast<char>(v >> (8 * i)));
    };
    std::string comm;
    be(comm, channels, 2);
    be(comm, samples.size() / channels, 4);
    be(comm, 16, 2);
    int exponent = 31;
    while (!(rate & (1u << exponent)))
        --exponent;
    be(comm, 16383 + exponent, 2);
    be(comm, uint64_t{rate} << (63 - exponent), 8);
    comm += "ulaw";
    comm += std::string("\x08", 1) + "uLaw 2:1" + std::string(1, '\0');
    std::string version;
    be(version, 0xA2805140, 4);
    std::string sound(8, '\0');
    sound += samples;
    const std::string body = "AIFC" + vorn::test::iffChunk("FVER", version) + vorn::test::iffChunk("COMM", comm)
        + vorn::test::iffChunk("SSND", sound);
    std::string out = "FORM";
    be(out, body.size(), 4);
    return out + body;
}

// Fewer samples than a resampler's filter spans: they all come out, at the new rate, and no more
// (but for the AAC track's last frame, whole).
TEST(TinyInput, AResampledFewSamplesAllComeOut)
{
    vorn::test::TempDir dir;
    std::string samples;
    for (int i = 0; i < 15; i++)
        samples.push_back(static_cast<char>(0x10 + 7 * i));
    const std::string in = dir.file("tiny.aif");
    vorn::test::writeFile(in, ulawAifc(1, 8000, samples));
    ASSERT_EQ(vorn::test::decodedSamples(in), 15);
    const std::pair<std::string, int64_t> outputs[] = {{"o.wav", 90}, {"o.flac", 90}, {"o.mp3", 90}, {"o.m4a", 1024}};
    for (const auto& [file, want] : outputs) {
        DriverHarness h(vorn::test::Open::Everything);
        const std::string out = dir.file(file);
        EXPECT_EQ(h.run({"halvoran", "-y", "-i", in, "-ar", "48000", out}), 0) << file;
        const Levels written = levels(out, 48000);
        EXPECT_EQ(static_cast<int64_t>(written.level.size()), want) << file;
        EXPECT_TRUE(std::any_of(written.level.begin(), written.level.end(), [](float l) { return l > 0.01f; })) << file;
    }
}

} // namespace
