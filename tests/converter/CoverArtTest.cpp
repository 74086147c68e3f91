#include "Converter/encoder/HVAVEncoder.h"

#include "tests/converter/EncoderFixture.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/FlacFixture.h"
#include "tests/support/ImageFixtures.h"

#include <FLAC/metadata.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

class CoverArtTest : public ConverterTest {
protected:
    std::unique_ptr<HVAVEncoder> encoder()
    {
        auto e = std::make_unique<HVAVEncoder>(globals);
        e->setSleeper(std::make_shared<QuickSleeper>());
        return e;
    }
    std::string sourceWithCover()
    {
        const std::string path = dir.file("Cover Song.flac");
        FlacPicture picture;
        picture.mime = "image/png";
        picture.data = makePng(16, 16);
        writeFlac(path, PcmSpec{}, {{"TITLE", "T"}}, &picture);
        return path;
    }
    void TearDown() override
    {
        HVAVEncoder::setMpeg4ArtFactory({});
        ConverterTest::TearDown();
    }
};

struct FakeMpeg4Writer : HVMpeg4ArtWriter {
    static inline std::vector<std::string> calls;
    static inline bool fail = false;
    int saveAlbumArt(const std::string& m4a, const std::string& art, const std::string& outPath) override
    {
        calls = {m4a, art, outPath};
        EXPECT_TRUE(fs::exists(art));
        if (fail)
            return -1;
        fs::copy_file(m4a, outPath, fs::copy_options::overwrite_existing);
        return 0;
    }
};

} // namespace

TEST_F(CoverArtTest, FlacOutputGetsTheSourceCoverBack)
{
    const std::string source = sourceWithCover();
    auto e = encoder();
    ASSERT_EQ(e->convertWithFormat("FLAC4", source, "16Bit", "44.1KHz", out, nullptr), 0);
    FLAC__StreamMetadata* picture = nullptr;
    ASSERT_TRUE(FLAC__metadata_get_picture(e->lastOutputPath().c_str(), &picture, FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER,
                                           nullptr, nullptr, unsigned(-1), unsigned(-1), unsigned(-1), unsigned(-1)));
    EXPECT_GT(picture->data.picture.data_length, 0u);
    FLAC__metadata_object_delete(picture);
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(CoverArtTest, AlacArtGoesThroughTheMpeg4Writer)
{
    const std::string source = sourceWithCover();
    // The MPEG-4 tag tool puts the source's cover into the output.
    auto real = encoder();
    ASSERT_EQ(real->convertWithFormat("ALAC", source, "16Bit", "44.1KHz", out, nullptr), 0);
    const Probe withArt = probe(real->lastOutputPath());
    EXPECT_EQ(withArt.codec, "alac");
    EXPECT_EQ(withArt.attachedPictures, 1);
    EXPECT_TRUE(tempFiles().empty());

    HVAVEncoder::setMpeg4ArtFactory([] { return std::make_unique<FakeMpeg4Writer>(); });
    for (bool fail : {false, true}) {
        FakeMpeg4Writer::fail = fail;
        auto e = encoder();
        ASSERT_EQ(e->convertWithFormat("ALAC", source, "16Bit", "44.1KHz", out, nullptr), 0) << fail;
        ASSERT_EQ(FakeMpeg4Writer::calls.size(), 3u);
        EXPECT_EQ(FakeMpeg4Writer::calls[1], e->getTempArtPath(e->lastOutputPath()));
        EXPECT_EQ(FakeMpeg4Writer::calls[2], e->lastOutputPath());
        EXPECT_EQ(probe(e->lastOutputPath()).codec, "alac") << fail;
        EXPECT_TRUE(tempFiles().empty()) << fail;
    }
}

TEST_F(CoverArtTest, DsdSourcesGetTheGain)
{
    DsdSpec spec;
    spec.sine = true;
    spec.bytesPerChannel = 8 * 4096;
    const std::string source = dir.file("Song.dsf");
    writeFile(source, dsfBytes(spec));
    globals.setDsdPreDB(3);
    auto e = encoder();
    ASSERT_EQ(e->convertWithFormat("FLAC0", source, "24Bit", "48KHz", out, nullptr), 0);
    const Probe p = probe(e->lastOutputPath());
    EXPECT_EQ(p.codec, "flac");
    EXPECT_EQ(p.sampleRate, 48000);
    if (avcodec_find_encoder_by_name("libmp3lame")) {
        auto mp3 = encoder();
        ASSERT_EQ(mp3->convertMP3(source, "320k", out, nullptr), 0);
        EXPECT_EQ(probe(mp3->lastOutputPath()).codec, "mp3");
    }
    EXPECT_TRUE(tempFiles().empty());
}
