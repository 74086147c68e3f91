#include "tests/converter/DriverHarness.h"
#include "tests/support/AudioProbe.h"
#include "tests/support/AvFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using vorn::test::DriverHarness;

namespace {

uint32_t le32(const std::string& b, std::size_t at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16
        | uint32_t(uint8_t(b[at + 3])) << 24;
}

// A WavPack file of unknown length (each block's total left at -1, as a streaming writer leaves
// it) whose blocks of the first `damaged` samples hold garbage after their headers.
std::string damagedWavPack(const vorn::test::TempDir& dir, std::size_t frames, uint32_t damaged)
{
    vorn::test::AvSpec spec;
    spec.format = "wv";
    spec.codec = "wavpack";
    spec.pcm.frames = frames;
    const std::string path = dir.file("clean.wv");
    vorn::test::writeAvFile(path, spec);
    std::string bytes = vorn::test::readFile(path);
    for (std::size_t at = 0; at + 32 <= bytes.size() && bytes.compare(at, 4, "wvpk") == 0;) {
        const std::size_t end = at + 8 + le32(bytes, at + 4);
        bytes.replace(at + 12, 4, std::string(4, '\xff'));
        if (le32(bytes, at + 16) < damaged && end <= bytes.size())
            std::fill(bytes.begin() + std::ptrdiff_t(at + 40), bytes.begin() + std::ptrdiff_t(end), '\x5a');
        at = end;
    }
    return bytes;
}

// The sample format probing gives the file's first audio stream; -1 for none.
int probedSampleFormat(const std::string& path)
{
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return -2;
    avformat_find_stream_info(ic, nullptr);
    const int format = ic->nb_streams ? ic->streams[0]->codecpar->format : -2;
    avformat_close_input(&ic);
    return format;
}

// The WavPack decoder names its sample format with its first frame only; when the first seconds
// of the file do not decode, probing leaves the stream without one. The conversion takes it from
// the first frame that decodes and holds every sample that decodes.
TEST(FirstFrameFormat, AStreamWhoseOpeningDoesNotDecodeTakesItsFormatFromItsFirstFrame)
{
    vorn::test::TempDir dir;
    const std::string in = dir.file("damaged.wv");
    vorn::test::writeFile(in, damagedWavPack(dir, 44100 * 15, 44100 * 6));
    ASSERT_EQ(probedSampleFormat(in), -1);
    const int64_t decodable = vorn::test::decodedSamples(in);
    ASSERT_GT(decodable, 44100 * 8);
    ASSERT_LT(decodable, 44100 * 10);
    for (const std::string file : {"o.flac", "o.m4a"}) {
        DriverHarness h(vorn::test::Open::Everything);
        const std::string out = dir.file(file);
        ASSERT_EQ(h.run({"halvoran", "-y", "-i", in, "-c:a", file == "o.flac" ? "flac" : "alac", out}), 0) << file;
        EXPECT_EQ(vorn::test::decodedSamples(out), decodable) << file;
    }
}

} // namespace
