#include "Converter/encoder/ConvertFormat.h"
#include "Converter/encoder/HVAVEncoder.h"
#include "tests/support/AudioProbe.h"
#include "tests/converter/EncoderFixture.h"
#include "tests/converter/MatroskaSource.h"
#include "tests/support/Fixtures.h"

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using namespace vorn::test;
using Builder = converter::ConvertFormat::Builder;

namespace {

// Sources whose packets hold several frames (APE, joined FLAC frames) or whose times are
// coarser than a sample (Matroska's milliseconds). All are at 44.1 kHz.
struct Source {
    const char* name;
    const char* real; // a shared real file, else written as `spec` describes
    AvSpec spec;
};
void PrintTo(const Source& s, std::ostream* os) { *os << s.name; }

const Source kSources[] = {
    {"mac-399.ape", "mac-399.ape", {}},
    {"flac.mkv", nullptr, matroskaFlac(80000, 16, 1)},
    {"joined.mkv", nullptr, matroskaFlac(100000, 16, 5)},
    {"joined24.mkv", nullptr, matroskaFlac(90001, 24, 3)},
};

class ContainerSource : public ConverterTest, public testing::WithParamInterface<Source> {
protected:
    std::string source;
    unsigned bits = 16;

    void SetUp() override
    {
        ConverterTest::SetUp();
        const Source& s = GetParam();
        if (s.real) {
            source = realFixture(s.real);
            if (!fs::exists(source))
                GTEST_SKIP() << "shared fixture missing: " << source;
        } else {
            source = dir.file(s.name);
            writeAvFile(source, s.spec);
            bits = s.spec.pcm.bits;
        }
    }

    std::unique_ptr<HVAVEncoder> encoder()
    {
        auto e = std::make_unique<HVAVEncoder>(globals);
        e->setSleeper(std::make_shared<QuickSleeper>());
        return e;
    }
};

int32_t convert(HVAVEncoder& e, const converter::ConvertFormat& f, const std::string& source,
                const std::string& bitLabel, const std::string& out)
{
    switch (f.builder) {
    case Builder::Mp3:
        return e.convertMP3(source, f.code, out, nullptr);
    case Builder::Aac:
        return e.convertAAC(source, f.code, out, nullptr);
    default:
        return e.convertWithFormat(f.code, source, bitLabel, "44.1KHz", out, nullptr);
    }
}

} // namespace

TEST_P(ContainerSource, EveryFormatKeepsTheSourcesSamples)
{
    const DecodedPcm original = decodedPcm(source);
    ASSERT_GT(original.frames(), 0);
    ASSERT_EQ(original.sampleRate, 44100);
    const std::string bitLabel = bits == 16 ? "16Bit" : "24Bit";
    for (const converter::ConvertFormat& format : converter::convertFormats()) {
        SCOPED_TRACE(format.label);
        auto e = encoder();
        ASSERT_EQ(convert(*e, format, source, bitLabel, out), 0);
        const std::string written = e->lastOutputPath();
        switch (format.builder) {
        case Builder::Mp3:
            // The encoder delay and padding in the first frame's header take the decoded length
            // back to the source's.
            EXPECT_EQ(decodedSamples(written), original.frames());
            break;
        case Builder::Aac:
            // Made at 48 kHz; the M4A file's edit list names the length without the encoder's
            // priming and padding.
            EXPECT_EQ(containerLength(written), av_rescale_rnd(original.frames(), 48000, 44100, AV_ROUND_UP));
            break;
        default:
            EXPECT_EQ(pcmDifference(decodedPcm(written), original), "");
        }
        fs::remove(written);
    }
    EXPECT_TRUE(tempFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(Sources, ContainerSource, testing::ValuesIn(kSources), [](const auto& info) {
    std::string n = info.param.name;
    std::replace_if(n.begin(), n.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return n;
});
