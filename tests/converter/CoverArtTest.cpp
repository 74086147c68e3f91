/*
 * Tests that the encoder carries cover art from FLAC, DSD, WAV, AIFF, WavPack and MP3 sources into
 * FLAC, ALAC, AAC and MP3 outputs. Each check builds a source with known picture bytes, converts
 * it with a fresh encoder into the fixture's output folder, then reads the result back: FLAC
 * PICTURE blocks, raw ID3v2.3 APIC frames, libavformat's attached-picture streams or exact cover
 * bytes. Most checks also require that no temporary files remain. ALAC and AAC art passes through
 * an MPEG-4 writer that a test can replace with FakeMpeg4Writer through a static factory; TearDown
 * empties that factory again, and StdoutCapture redirects descriptor 1 so the writer's console
 * output can be inspected.
 */
#include "Converter/encoder/HVAVEncoder.h"

#include "tests/converter/EncoderFixture.h"
#include "tests/support/AiffFixture.h"
#include "tests/support/AvFixture.h"
#include "tests/support/CoverBytes.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/Fixtures.h"
#include "tests/support/FlacFixture.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TagFixtures.h"
#include "tests/support/WavFixture.h"

#include <FLAC/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <tuple>

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

class CoverArtTest : public ConverterTest {
protected:
    // Each conversion gets its own encoder over the shared globals, with a QuickSleeper handed in
    // through setSleeper.
    std::unique_ptr<HVAVEncoder> encoder()
    {
        auto e = std::make_unique<HVAVEncoder>(globals);
        e->setSleeper(std::make_shared<QuickSleeper>());
        return e;
    }
    // Writes "Cover Song.flac" with a TITLE tag and a 16x16 PNG picture; calling it again
    // overwrites the same file.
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
        // The factory is static, so a fake writer installed by one test would otherwise stay in
        // place for the tests that follow.
        HVAVEncoder::setMpeg4ArtFactory({});
        ConverterTest::TearDown();
    }
};

// The PICTURE blocks of a FLAC file: their picture types.
std::vector<unsigned> flacPictureTypes(const std::string& path)
{
    std::vector<unsigned> types;
    // Blocks with no picture data are skipped, so only pictures that actually hold bytes are
    // counted.
    for (const FlacPictureBlock& block : flacPictureBlocks(path))
        if (!block.data.empty())
            types.push_back(block.type);
    return types;
}

// The APIC frames of an MP3 file's ID3v2.3 tag: picture type and (Latin-1) description.
std::vector<std::pair<int, std::string>> apicFrames(const std::string& path)
{
    std::vector<std::pair<int, std::string>> frames;
    const std::string bytes = readFile(path);
    // Only an ID3v2 tag of major version 3 at the very start of the file is parsed; anything else,
    // a version 4 tag included, yields an empty list.
    if (bytes.size() < 10 || bytes.compare(0, 3, "ID3") != 0 || bytes[3] != 3)
        return frames;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // The tag size is syncsafe, seven bits per byte, and excludes the 10-byte header. For example,
    // size bytes 00 00 02 01 give 2<<7 | 1 = 257, so frames end at offset 267.
    const size_t end = 10 + (size_t(byte(6)) << 21 | size_t(byte(7)) << 14 | size_t(byte(8)) << 7 | byte(9));
    // The walk stops at the end of the tag or file, when fewer than 10 bytes remain for a frame
    // header, or at a zero byte where a frame ID would be, which marks padding.
    for (size_t at = 10; at + 10 <= std::min(end, bytes.size()) && byte(at) != 0;) {
        // ID3v2.3 frame sizes are plain big-endian 32-bit values, not syncsafe, and exclude the
        // frame's own 10-byte header.
        const size_t size = size_t(byte(at + 4)) << 24 | size_t(byte(at + 5)) << 16 | size_t(byte(at + 6)) << 8 | byte(at + 7);
        // Only APIC frames whose text-encoding byte, the first byte of the body, is 0 (Latin-1)
        // are read, because the NUL searches below assume single-byte terminators.
        if (bytes.compare(at, 4, "APIC") == 0 && size > 3 && byte(at + 10) == 0) {
            const size_t mimeEnd = bytes.find('\0', at + 11);
            // The body is laid out as encoding, NUL-terminated MIME type, one picture-type byte,
            // then a NUL-terminated description, so the type sits just after the MIME terminator
            // and the description starts one byte later.
            const size_t descriptionEnd = bytes.find('\0', mimeEnd + 2);
            frames.emplace_back(byte(mimeEnd + 1), bytes.substr(mimeEnd + 2, descriptionEnd - mimeEnd - 2));
        }
        // Skips past this frame's header and body to the next frame header.
        at += 10 + size;
    }
    return frames;
}

// The picture types of a file's attached pictures as libavformat names them.
std::vector<std::string> pictureTypeNames(const std::string& path)
{
    std::vector<std::string> names;
    AVFormatContext* c = nullptr;
    // A file libavformat cannot open yields an empty list.
    if (avformat_open_input(&c, path.c_str(), nullptr, nullptr) < 0)
        return names;
    for (unsigned i = 0; i < c->nb_streams; ++i)
        if (c->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            // libavformat keeps an attached picture's type name in the stream's "comment"
            // metadata; a stream without it is listed as an empty string, so the count of pictures
            // stays right.
            const AVDictionaryEntry* e = av_dict_get(c->streams[i]->metadata, "comment", nullptr, 0);
            names.emplace_back(e ? e->value : "");
        }
    avformat_close_input(&c);
    return names;
}

// Root mean square of a 16-bit PCM WAV file's samples.
double wavRms(const std::string& path)
{
    const std::string bytes = readFile(path);
    // Samples are taken from 8 bytes past the first "data" id, which skips the id and its 4-byte
    // size, up to the end of the file. No "data" id, or no samples after it, gives 0.
    const size_t data = bytes.find("data");
    if (data == std::string::npos)
        return 0;
    double sum = 0;
    size_t n = 0;
    for (size_t i = data + 8; i + 1 < bytes.size(); i += 2, ++n) {
        int16_t v;
        std::memcpy(&v, bytes.data() + i, 2);
        sum += double(v) * v;
    }
    // For example, two samples 3 and -4 give sqrt((9 + 16) / 2), about 3.54.
    return n ? std::sqrt(sum / double(n)) : 0;
}

// What the process writes to its standard output while the object lives.
class StdoutCapture {
public:
    explicit StdoutCapture(std::string path) : path_(std::move(path))
    {
        // Flushing first makes output buffered before the capture go to the real stdout rather
        // than into the file.
        std::fflush(stdout);
        // Descriptor 1 is duplicated so restore can put it back; the file is then placed on
        // descriptor 1 and its own descriptor closed.
        saved_ = ::dup(1);
        const int fd = ::open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        ::dup2(fd, 1);
        ::close(fd);
    }
    ~StdoutCapture() { restore(); }
    // The capture is ended before the file is read, so output still buffered in stdout is flushed
    // into the file first; later calls only reread the file.
    std::string text()
    {
        restore();
        return readFile(path_);
    }

private:
    void restore()
    {
        // restore runs from both text and the destructor; saved_ of -1 marks that it has already
        // run.
        if (saved_ < 0)
            return;
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

// Stands in for the MPEG-4 art writer. The factory makes a new instance for each encoder, so the
// recorded arguments and the failure switch are static and readable after the encoder is gone. On
// success it copies the audio file to the output path unchanged, as though the art had been
// written.
struct FakeMpeg4Writer : HVMpeg4ArtWriter {
    static inline std::vector<std::string> calls;
    static inline bool fail = false;
    int saveAlbumArt(const std::string& m4a, const std::string& art, const std::string& outPath) override
    {
        calls = {m4a, art, outPath};
        // The cover's temporary must already exist when the writer is called.
        EXPECT_TRUE(fs::exists(art));
        if (fail)
            return -1;
        fs::copy_file(m4a, outPath, fs::copy_options::overwrite_existing);
        return 0;
    }
};

} // namespace

// Two kinds of source, a FLAC PICTURE block and a DSF ID3 APIC frame, must each give a FLAC output
// with exactly one front-cover picture block.
TEST_F(CoverArtTest, FlacOutputHoldsTheSourceCoverOnce)
{
    DsdSpec dsd;
    dsd.sine = true;
    dsd.tag = id3v2Tag(id3Frame("APIC", id3PictureContent("image/png", makePng(16, 16))));
    writeFile(dir.file("Cover Song.dsf"), dsfBytes(dsd));
    struct Case {
        const char* what;
        std::string source;
    } cases[] = {{"FLAC with a PICTURE block", sourceWithCover()}, {"DSF with an APIC frame", dir.file("Cover Song.dsf")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = encoder();
        // The arguments are format code, source, bit depth, sample rate, output folder and a null
        // last argument; 0 is success.
        ASSERT_EQ(e->convertWithFormat("FLAC4", c.source, "16Bit", "44.1KHz", out, nullptr), 0);
        EXPECT_EQ(probe(e->lastOutputPath()).codec, "flac");
        EXPECT_EQ(flacPictureTypes(e->lastOutputPath()), std::vector<unsigned>{FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER});
        EXPECT_TRUE(tempFiles().empty());
    }
}

// Both RIFF ID3 chunk spellings ("id3 " and "ID3 ") and both AIFF extensions are covered, and each
// source goes to FLAC at two levels, ALAC, AAC and MP3 when available.
TEST_F(CoverArtTest, PcmSourcesKeepTheirCoverInEveryFormatWithArt)
{
    const std::string tag = id3v2Tag(id3Frame("APIC", id3PictureContent("image/png", makePng(16, 16))));
    struct Source {
        const char* name;
        std::string bytes;
    } sources[] = {{"Song.wav", wavBytes(PcmSpec{}, riffChunk("id3 ", tag))},
                   {"Song.WAV", wavBytes(PcmSpec{}, riffChunk("ID3 ", tag))},
                   {"Song.aiff", aiffBytes(PcmSpec{}, iffChunk("ID3 ", tag))},
                   {"Song.aif", aiffBytes(PcmSpec{}, iffChunk("ID3 ", tag))}};
    // MP3 outputs are checked only when this FFmpeg build has the libmp3lame encoder.
    const bool mp3 = avcodec_find_encoder_by_name("libmp3lame") != nullptr;
    for (const auto& s : sources) {
        SCOPED_TRACE(s.name);
        const std::string source = dir.file(s.name);
        writeFile(source, s.bytes);
        // The source must show its picture to libavformat first, so a missing cover in an output
        // points at the encoder.
        ASSERT_EQ(probe(source).attachedPictures, 1);
        for (const char* code : {"FLAC0", "FLAC12"}) {
            SCOPED_TRACE(code);
            auto e = encoder();
            ASSERT_EQ(e->convertWithFormat(code, source, "16Bit", "44.1KHz", out, nullptr), 0);
            EXPECT_EQ(probe(e->lastOutputPath()).codec, "flac");
            // The output must keep the source's length as probe reports it.
            EXPECT_EQ(probe(e->lastOutputPath()).seconds, 0.1);
            EXPECT_EQ(flacPictureTypes(e->lastOutputPath()),
                      std::vector<unsigned>{FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER});
        }
        for (const bool aac : {false, true}) {
            SCOPED_TRACE(aac ? "AAC" : "ALAC");
            auto e = encoder();
            ASSERT_EQ(aac ? e->convertAAC(source, "128k", out, nullptr)
                          : e->convertWithFormat("ALAC", source, "16Bit", "44.1KHz", out, nullptr), 0);
            EXPECT_EQ(probe(e->lastOutputPath()).attachedPictures, 1);
        }
        if (mp3) {
            auto e = encoder();
            ASSERT_EQ(e->convertMP3(source, "128k", out, nullptr), 0);
            EXPECT_EQ(probe(e->lastOutputPath()).attachedPictures, 1);
        }
        EXPECT_TRUE(tempFiles().empty());
    }
}

// Covers libavformat reads but cannot hand a muxer: a WAV's ID3-chunk picture it cannot size (an
// arithmetic-coded JPEG, which its decoder does not take) and an APEv2 cover item whose name has
// no extension ("front"), which it keeps as an attachment. Every format converts and holds the
// picture's own bytes once; an MP3, whose muxer takes no picture without a size, holds the
// attachment's picture but none that cannot be sized.
TEST_F(CoverArtTest, CoversLibavformatCannotMapReachEveryFormat)
{
    // Only the first baseline start-of-frame marker is changed to the arithmetic-coding one; all
    // other bytes stay the same, so the expected cover is these exact bytes.
    const std::string jpeg = makeJpeg(16, 16);
    std::string arithmetic = jpeg;
    arithmetic.replace(arithmetic.find("\xFF\xC0"), 2, "\xFF\xC9");
    // A plain WavPack file is written first; the APEv2 tag carrying the cover is appended to its
    // bytes below.
    AvSpec wv;
    wv.format = "wv";
    wv.codec = "wavpack";
    writeAvFile(dir.file("plain.wv"), wv);
    const struct Source {
        const char* name;
        std::string bytes;
        std::string picture;
        bool inMp3;
    } sources[] = {
        {"Unsized.wav",
         wavBytes(PcmSpec{}, riffChunk("id3 ", id3v2Tag(id3Frame("APIC", id3PictureContent("image/jpeg", arithmetic))))),
         arithmetic, false},
        {"Front.wv",
         readFile(dir.file("plain.wv")) + apeTag({{"Title", "T"}, {"Cover Art (Front)", std::string("front\0", 6) + jpeg, 2}}),
         jpeg, true},
    };
    const bool mp3 = avcodec_find_encoder_by_name("libmp3lame") != nullptr;
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        const std::string source = dir.file(s.name);
        writeFile(source, s.bytes);
        // Each job is paired with whether its output must hold the picture; for the unsized JPEG,
        // the MP3 output is expected to hold none.
        const std::vector<std::pair<std::function<int32_t(HVAVEncoder&)>, bool>> jobs = {
            {[&](HVAVEncoder& e) { return e.convertWithFormat("FLAC4", source, "16Bit", "44.1KHz", out, nullptr); }, true},
            {[&](HVAVEncoder& e) { return e.convertWithFormat("ALAC", source, "16Bit", "44.1KHz", out, nullptr); }, true},
            {[&](HVAVEncoder& e) { return e.convertAAC(source, "128k", out, nullptr); }, true},
            {[&](HVAVEncoder& e) { return mp3 ? e.convertMP3(source, "128k", out, nullptr) : -9; }, s.inMp3},
        };
        for (size_t job = 0; job < jobs.size(); ++job) {
            SCOPED_TRACE(job);
            auto e = encoder();
            const int32_t status = jobs[job].first(*e);
            if (status == -9)
                continue;
            ASSERT_EQ(status, 0);
            // coverBytes compares exact bytes, so a re-encoded or duplicated picture fails just as
            // a missing one does.
            EXPECT_EQ(coverBytes(e->lastOutputPath()),
                      jobs[job].second ? std::vector<std::string>{s.picture} : std::vector<std::string>{});
        }
        EXPECT_TRUE(tempFiles().empty());
    }
}

TEST_F(CoverArtTest, Mp3FromDsdCarriesOneFrontCover)
{
    if (!avcodec_find_encoder_by_name("libmp3lame"))
        GTEST_SKIP() << "no MP3 encoder in this FFmpeg";
    DsdSpec dsd;
    dsd.sine = true;
    dsd.tag = id3v2Tag(id3Frame("APIC", id3PictureContent("image/png", makePng(16, 16))));
    writeFile(dir.file("Song.dsf"), dsfBytes(dsd));
    auto e = encoder();
    ASSERT_EQ(e->convertMP3(dir.file("Song.dsf"), "128k", out, nullptr), 0);
    EXPECT_EQ(probe(e->lastOutputPath()).codec, "mp3");
    // Exactly one APIC frame is expected, of type 3 with the description "Album cover".
    EXPECT_EQ(apicFrames(e->lastOutputPath()), (std::vector<std::pair<int, std::string>>{{3, "Album cover"}}));
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(CoverArtTest, RealSourcesGetTheirCoverOnce)
{
    // The test is skipped when the shared folder of real sample files is absent.
    if (!fs::is_directory(fs::path(realFixture("x")).parent_path()))
        GTEST_SKIP() << "shared real fixtures folder missing";
    const bool mp3 = avcodec_find_encoder_by_name("libmp3lame") != nullptr;
    for (const char* name : {"silence-44-s.flac", "5644800-2ch-s01-silence.dsf", "5644800-2ch-s01-silence.dff",
                             "silence-44-s.mp3", "alac.m4a", "silence-44-s.wv", "48k-2ch-s16-silence.aif",
                             "with-id3.aif", "silence-2s-PCM-44100-16-ID3v23.wav"}) {
        SCOPED_TRACE(name);
        const std::string source = realFixture(name);
        // Each FLAC output must hold one cover if the source shows any attached picture, else
        // none; MP3 outputs may hold fewer, hence EXPECT_LE below.
        const size_t covers = probe(source).attachedPictures > 0 ? 1 : 0;
        auto flac = encoder();
        ASSERT_EQ(flac->convertWithFormat("FLAC4", source, "16Bit", "44.1KHz", out, nullptr), 0);
        EXPECT_EQ(probe(flac->lastOutputPath()).codec, "flac");
        const auto types = flacPictureTypes(flac->lastOutputPath());
        EXPECT_EQ(types.size(), covers);
        if (mp3) {
            auto e = encoder();
            ASSERT_EQ(e->convertMP3(source, "128k", out, nullptr), 0);
            EXPECT_EQ(probe(e->lastOutputPath()).codec, "mp3");
            EXPECT_LE(apicFrames(e->lastOutputPath()).size(), covers);
        }
        EXPECT_TRUE(tempFiles().empty());
    }
}

TEST_F(CoverArtTest, AlacArtGoesThroughTheMpeg4Writer)
{
    const std::string source = sourceWithCover();
    // The MPEG-4 tag tool puts the source's cover into the output, and writes nothing on the
    // application's standard output.
    for (const bool aac : {false, true}) {
        SCOPED_TRACE(aac ? "AAC" : "ALAC");
        auto real = encoder();
        // Output is captured only around the conversion; text ends the capture before the checks,
        // so test output goes back to the real stdout.
        StdoutCapture output(dir.file("stdout.txt"));
        ASSERT_EQ(aac ? real->convertAAC(source, "128k", out, nullptr)
                      : real->convertWithFormat("ALAC", source, "16Bit", "44.1KHz", out, nullptr), 0);
        const std::string printed = output.text();
        EXPECT_EQ(printed.find("AtomName="), std::string::npos);
        EXPECT_EQ(printed.find("Progress:"), std::string::npos);
        EXPECT_EQ(printed.find("writing to"), std::string::npos);
        const Probe withArt = probe(real->lastOutputPath());
        EXPECT_EQ(withArt.codec, aac ? "aac" : "alac");
        EXPECT_EQ(withArt.attachedPictures, 1);
        EXPECT_TRUE(tempFiles().empty());
    }

    // A cover that the writer cannot put in fails the job, which leaves nothing.
    HVAVEncoder::setMpeg4ArtFactory([] { return std::make_unique<FakeMpeg4Writer>(); });
    for (bool fail : {false, true}) {
        FakeMpeg4Writer::fail = fail;
        auto e = encoder();
        ASSERT_EQ(e->convertWithFormat("ALAC", source, "16Bit", "44.1KHz", out, nullptr), fail ? -1 : 0) << fail;
        // The third recorded argument must be the final output path and the second the encoder's
        // temporary art path for it.
        ASSERT_EQ(FakeMpeg4Writer::calls.size(), 3u);
        EXPECT_EQ(FakeMpeg4Writer::calls[1], e->getTempArtPath(e->lastOutputPath()));
        EXPECT_EQ(FakeMpeg4Writer::calls[2], e->lastOutputPath());
        // A failed job leaves no output, so probe finds no codec.
        EXPECT_EQ(probe(e->lastOutputPath()).codec, fail ? "" : "alac") << fail;
        EXPECT_TRUE(tempFiles().empty()) << fail;
    }
}

// A large JPEG cover goes into every output as the very bytes it came as; its PNG form would be
// too big for a FLAC picture block and would swell every other output.
TEST_F(CoverArtTest, LargeCoversKeepTheirOwnBytes)
{
    // Noise keeps the JPEG from compressing well, so the cover is large enough to matter for block
    // size and output size.
    const std::string jpeg = makeNoisyJpeg(3000, 3000);
    const std::string flac = dir.file("Big.flac");
    FlacPicture picture;
    picture.mime = "image/jpeg";
    picture.data = jpeg;
    writeFlac(flac, PcmSpec{}, {{"TITLE", "T"}}, &picture);
    const std::string wav = dir.file("Big.wav");
    writeFile(wav, wavBytes(PcmSpec{}, riffChunk("id3 ", id3v2Tag(id3Frame("APIC", id3PictureContent("image/jpeg", jpeg))))));
    struct Case {
        const char* what;
        std::string source;
        std::function<int32_t(HVAVEncoder&, const std::string&)> convert;
    };
    // Returns a converter for a format code; the code is captured by value so the returned lambda
    // stays valid after format returns.
    const auto format = [&](const char* code) {
        return [&, code](HVAVEncoder& e, const std::string& s) { return e.convertWithFormat(code, s, "16Bit", "44.1KHz", out, nullptr); };
    };
    std::vector<Case> cases = {
        {"FLAC", flac, format("FLAC4")},
        {"FLAC from WAV", wav, format("FLAC4")},
        {"ALAC", flac, format("ALAC")},
        {"AAC", flac, [&](HVAVEncoder& e, const std::string& s) { return e.convertAAC(s, "128k", out, nullptr); }},
    };
    if (avcodec_find_encoder_by_name("libmp3lame"))
        cases.push_back({"MP3", flac, [&](HVAVEncoder& e, const std::string& s) { return e.convertMP3(s, "128k", out, nullptr); }});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = encoder();
        ASSERT_EQ(c.convert(*e, c.source), 0);
        const std::vector<std::string> covers = coverBytes(e->lastOutputPath());
        ASSERT_EQ(covers.size(), 1u);
        // The bytes are compared with == so that a failure prints two sizes instead of megabytes
        // of image data.
        EXPECT_TRUE(covers[0] == jpeg) << covers[0].size() << " bytes for " << jpeg.size();
        // The audio is short, so an output more than 100000 bytes larger than the JPEG means the
        // cover was converted or stored twice.
        EXPECT_LT(fs::file_size(e->lastOutputPath()), jpeg.size() + 100000);
        EXPECT_TRUE(tempFiles().empty());
        // Several cases write outputs of the same name, so each output is removed before the next
        // case runs.
        fs::remove(e->lastOutputPath());
    }
}

// A cover that FLAC cannot hold (a bitmap whose PNG form is larger than a picture block) fails
// the job instead of passing as done without its cover.
TEST_F(CoverArtTest, ACoverThatFailsToGoInFailsTheJob)
{
    // The MP3 encoder is needed to write the source itself.
    if (!avcodec_find_encoder_by_name("libmp3lame"))
        GTEST_SKIP() << "no MP3 encoder in this FFmpeg";
    const std::string source = dir.file("Bitmap.mp3");
    // A 2400x2400 bitmap holds 2400 * 2400 * 3 = 17,280,000 bytes of pixels; with noise, its PNG
    // form stays above the 16,777,215-byte limit set by FLAC's 24-bit metadata block length.
    writeMp3WithTag(source, id3v2Tag(id3Frame("APIC", id3PictureContent("image/bmp", makeNoisyBmp(2400, 2400)))));
    auto e = encoder();
    EXPECT_EQ(e->convertWithFormat("FLAC4", source, "16Bit", "44.1KHz", out, nullptr), -1);
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_TRUE(tempFiles().empty());
}

// Of several pictures the front cover (type 3) is the cover of every output, whatever its
// place; without a front cover the first picture is, and a FLAC or MP3 output keeps its type.
TEST_F(CoverArtTest, TheFrontCoverIsChosenAndATypeIsKept)
{
    // Three distinct images let coverBytes tell which one was chosen; back is the only PNG, which
    // flacWith uses to pick the MIME type.
    const std::string back = makePng(16, 16), front = makeJpeg(24, 24), leaflet = makeJpeg(8, 8);
    // Each tuple is picture type, image bytes and side length, used as both width and height.
    const auto flacWith = [&](const std::string& name, std::vector<std::tuple<uint32_t, std::string, int>> pictures) {
        std::vector<FlacBlock> blocks;
        for (const auto& [type, bytes, side] : pictures)
            blocks.push_back(flacPicture(type, bytes == back ? "image/png" : "image/jpeg", "", side, side, 24, 0, bytes));
        writeFlac(dir.file(name), FlacAudio{}, blocks);
        return dir.file(name);
    };
    // The WAV's tag holds the back cover (type 4) before the front cover (type 3), so choosing by
    // position would pick the wrong one.
    const std::string apics = id3Frame("APIC", id3PictureContent("image/png", back, 4))
                            + id3Frame("APIC", id3PictureContent("image/jpeg", front, 3));
    writeFile(dir.file("Back Front.wav"), wavBytes(PcmSpec{}, riffChunk("id3 ", id3v2Tag(apics))));
    DsdSpec backOnly;
    backOnly.tag = id3v2Tag(id3Frame("APIC", id3PictureContent("image/png", back, 4)));
    writeFile(dir.file("Back.dsf"), dsfBytes(backOnly));
    struct Source {
        const char* what;
        std::string path;
        std::string cover;
        unsigned type;
    } sources[] = {
        {"FLAC, back then front", flacWith("Back Front.flac", {{4, back, 16}, {3, front, 24}}), front, 3},
        {"FLAC, front then leaflet", flacWith("Front Leaflet.flac", {{3, front, 24}, {5, leaflet, 8}}), front, 3},
        {"FLAC, back cover only", flacWith("Back.flac", {{4, back, 16}}), back, 4},
        {"WAV, back then front", dir.file("Back Front.wav"), front, 3},
        {"DSF, back cover only", dir.file("Back.dsf"), back, 4},
    };
    const auto format = [&](const char* code) {
        return [&, code](HVAVEncoder& e, const std::string& s) { return e.convertWithFormat(code, s, "16Bit", "44.1KHz", out, nullptr); };
    };
    std::vector<std::pair<const char*, std::function<int32_t(HVAVEncoder&, const std::string&)>>> outputs = {
        {"FLAC", format("FLAC4")},
        {"ALAC", format("ALAC")},
        {"AAC", [&](HVAVEncoder& e, const std::string& s) { return e.convertAAC(s, "128k", out, nullptr); }},
    };
    const bool mp3 = avcodec_find_encoder_by_name("libmp3lame") != nullptr;
    if (mp3)
        outputs.push_back({"MP3", [&](HVAVEncoder& e, const std::string& s) { return e.convertMP3(s, "128k", out, nullptr); }});
    for (const auto& s : sources) {
        // Every source goes to every output, and each pair is traced by name.
        for (const auto& [name, convert] : outputs) {
            SCOPED_TRACE(std::string(s.what) + " to " + name);
            auto e = encoder();
            ASSERT_EQ(convert(*e, s.path), 0);
            const std::string output = e->lastOutputPath();
            EXPECT_EQ(coverBytes(output), std::vector<std::string>{s.cover});
            if (std::string(name) == "FLAC") {
                EXPECT_EQ(flacPictureTypes(output), std::vector<unsigned>{s.type});
            }
            if (std::string(name) == "MP3") {
                // libavformat names type 3 "Cover (front)" and type 4 "Cover (back)".
                EXPECT_EQ(pictureTypeNames(output), std::vector<std::string>{s.type == 3 ? "Cover (front)" : "Cover (back)"});
            }
            EXPECT_TRUE(tempFiles().empty());
            // Sources share stems ("Back Front" appears twice), so outputs are removed to avoid
            // name clashes.
            fs::remove(output);
        }
    }
}

// A cover whose temporary cannot be written fails the job: with an output name that fills the
// name limit (the cover's temporary still fits) the cover is there; with no usable temporary
// folder the job fails and leaves nothing, instead of passing without its cover.
TEST_F(CoverArtTest, TheCoverTemporaryIsWrittenOrTheJobFails)
{
    std::string stem;
    // Each é is two UTF-8 bytes; the output's stem is checked below to be these bytes unchanged,
    // so the encoder must not shorten it.
    for (int i = 0; i < 118; ++i)
        stem += "\xC3\xA9"; // 236 bytes
    const std::string source = dir.file(stem + ".flac");
    FlacPicture picture;
    picture.mime = "image/png";
    picture.data = makePng(16, 16);
    writeFlac(source, PcmSpec{}, {{"TITLE", "T"}}, &picture);
    const std::vector<std::pair<const char*, std::function<int32_t(HVAVEncoder&)>>> outputs = {
        {"FLAC", [&](HVAVEncoder& e) { return e.convertWithFormat("FLAC4", source, "16Bit", "44.1KHz", out, nullptr); }},
        {"ALAC", [&](HVAVEncoder& e) { return e.convertWithFormat("ALAC", source, "16Bit", "44.1KHz", out, nullptr); }},
        {"AAC", [&](HVAVEncoder& e) { return e.convertAAC(source, "128k", out, nullptr); }},
    };
    for (const auto& [name, convert] : outputs) {
        SCOPED_TRACE(name);
        auto e = encoder();
        ASSERT_EQ(convert(*e), 0);
        EXPECT_EQ(fs::path(e->lastOutputPath()).stem().string(), stem);
        EXPECT_EQ(coverBytes(e->lastOutputPath()), std::vector<std::string>{picture.data});
        EXPECT_TRUE(tempFiles().empty());
        fs::remove(e->lastOutputPath());
    }
    // The temporary folder is a file: no temporary can be made there.
    const std::string notAFolder = dir.file("not-a-folder");
    writeFile(notAFolder, "x");
    globals.setHV_CONVERT_TEMP_FOLDER(notAFolder);
    auto e = encoder();
    // The job must fail and write nothing into the output folder, as checked next.
    EXPECT_EQ(e->convertWithFormat("FLAC4", source, "16Bit", "44.1KHz", out, nullptr), -1);
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(CoverArtTest, DsdSourcesGetTheGain)
{
    DsdSpec spec;
    spec.sine = true;
    // DSF stores audio in blocks of 4096 bytes per channel, so this gives each channel eight
    // blocks of one-bit samples.
    spec.bytesPerChannel = 8 * 4096;
    const std::string source = dir.file("Song.dsf");
    writeFile(source, dsfBytes(spec));
    // dsdPreDB n raises the level by 2n dB.
    const auto rmsAt = [&](int preDb) {
        globals.setDsdPreDB(preDb);
        auto e = encoder();
        EXPECT_EQ(e->convertWithFormat("WAV", source, "16Bit", "48KHz", out, nullptr), 0);
        EXPECT_EQ(probe(e->lastOutputPath()).sampleRate, 48000);
        const double rms = wavRms(e->lastOutputPath());
        fs::remove(e->lastOutputPath());
        return rms;
    };
    const double plain = rmsAt(0);
    // A real sine level is required first, so that the ratios below measure gain and not noise.
    ASSERT_GT(plain, 100.0);
    // 2 dB is a ratio of 10^(2/20), about 1.2589, and 4 dB is about 1.5849, each checked within
    // 0.005.
    EXPECT_NEAR(rmsAt(1) / plain, std::pow(10.0, 2.0 / 20.0), 0.005);
    EXPECT_NEAR(rmsAt(2) / plain, std::pow(10.0, 4.0 / 20.0), 0.005);
    EXPECT_TRUE(tempFiles().empty());
}
