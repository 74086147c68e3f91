#include "tagging/editor/HVMetaTagReader.h"

#include "tagging/editor/HVMetaEncoder.h"

#include "platform/foundation/TextEncoding.h"
#include "tests/support/AiffFixture.h"
#include "tests/support/AvFixture.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/FlacFixture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TagFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"
#include "tests/tagging/MetaEditorFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

extern "C" {
#include <libavutil/log.h>
}

using vorn::test::TempDir;
namespace me = vorn::test::metaedit;

namespace {

class MetaReader : public testing::Test {
protected:
    void SetUp() override { av_log_set_level(AV_LOG_QUIET); }
    TempDir dir;
};

} // namespace

TEST_F(MetaReader, EveryFormatShowsItsTagsAndArt)
{
    const std::string jpeg = vorn::test::makeJpeg(16, 16);
    const me::Tags full = {{"title", "T"}, {"artist", "A"}, {"album", "Al"}, {"composer", "C"},
                           {"performer", "P"}, {"genre", "G"}, {"disc", "1"}, {"track", "2"},
                           {"date", "1999"}, {"copyright", "Cr"}, {"album_artist", "AA"}};
    struct Case {
        const char* file;
        me::Tags tags;
        std::string picture;
        MetaValues expected;
        bool art;
    };
    const MetaValues all = {"T", "A", "Al", "C", "P", "G", "1", "2", "1999", "", "Cr", "AA", ""};
    const std::vector<Case> cases = {
        {"s.mp3", full, jpeg, all, true},
        {"s.flac", full, jpeg, all, true},
        {"s.m4a", {{"title", "T"}, {"artist", "A"}, {"album", "Al"}, {"genre", "G"}, {"date", "1999"},
                   {"album_artist", "AA"}, {"composer", "C"}},
         jpeg, {"T", "A", "Al", "C", "", "G", "", "", "1999", "", "", "AA", ""}, true},
        {"s.aiff", {{"title", "T"}}, "", {"T"}, false},
        {"s.wav", {{"title", "T"}, {"artist", "A"}}, "", {"T", "A"}, false},
        {"s.dsf", {{"title", "T"}, {"artist", "A"}, {"publisher", "Pub"}, {"album_artist", "AA"}}, jpeg,
         {"T", "A", "", "", "", "", "", "", "", "", "", "AA", "Pub"}, true},
        {"s.dff", {{"title", "T"}, {"track", "3"}}, "", {"T", "", "", "", "", "", "", "3"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.file(c.file);
        me::writeTagged(path, c.tags, c.picture);
        const MetaReadResult read = readMetaTags(path);
        EXPECT_GE(read.result, 0);
        EXPECT_EQ(read.values, c.expected);
        EXPECT_EQ(read.artBytes.has_value(), c.art);
        if (c.art) {
            EXPECT_EQ(*read.artBytes, jpeg);
        }
    }
    EXPECT_EQ(readMetaTags(dir.file("s.flac")).codecFormat, "FLAC");
}

TEST_F(MetaReader, ADsfTagWithOnlyAPictureIsReadThroughTheContainer)
{
    const std::string path = dir.file("p.dsf");
    me::writeTagged(path, {}, vorn::test::makeJpeg(16, 16));
    const MetaReadResult read = readMetaTags(path);
    EXPECT_GE(read.result, 0);
    EXPECT_EQ(read.values, MetaValues{});
    EXPECT_EQ(read.codecFormat, "DSF");
}

TEST_F(MetaReader, FilesThatCannotBeReadGiveANegativeResult)
{
    vorn::test::writeFile(dir.file("junk.mp3"), std::string(100, '\0'));
    EXPECT_EQ(readMetaTags(dir.file("missing.flac")).result, -1);
    EXPECT_LT(readMetaTags(dir.file("junk.mp3")).result, 0);
}

// The editor reads a tag's Latin-1 texts in the one code page they show together, as the player
// does: an ID3v1 artist alone ("Dvořák") does not tell Central European from Western bytes, the
// title beside it does.
TEST_F(MetaReader, LatinOneTextsOfATagShareTheirCodePage)
{
    const std::string path = dir.file("cz.mp3");
    vorn::test::writeMp3WithTag(path, "");
    const auto field = [](std::string text, std::size_t size) {
        text.resize(size, '\0');
        return text;
    };
    const std::string id3v1 = "TAG" + field("P\xf8\xedli\x9a \x9elu\x9dou\xe8k\xfd k\xf9\xf2", 30) + field("Dvo\xf8\xe1k", 30) +
                              field("Album", 30) + "1997" + field("", 30) + "\x18";
    std::ofstream(path, std::ios::binary | std::ios::app) << id3v1;
    const MetaReadResult read = readMetaTags(path);
    ASSERT_GE(read.values.size(), 3u);
    EXPECT_EQ(read.values[0], "Příliš žluťoučký kůň");
    EXPECT_EQ(read.values[1], "Dvořák");
    EXPECT_EQ(read.values[2], "Album");
}

TEST(MetaTagText, ValuesAreReadLineByLine)
{
    const std::string latin1Korean = platform::text::fromLatin1("\xC7\xD1\xB1\xDB");  // "한글" in EUC-KR
    const std::string longAscii(300, 'a');
    struct Case {
        std::string value;
        bool latin1;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Name", false, "Name"},
        {"  Name \t", false, "Name"},
        {"First\nSecond", false, "Second"},
        {"Name\r\n", false, "Name"},         // the trailing line break does not erase the name
        {"A\fB\vC", false, "C"},
        {latin1Korean, true, "\xED\x95\x9C\xEA\xB8\x80"},
        {latin1Korean, false, latin1Korean}, // UTF-8 containers keep their text
        {"Caf\xC3\xA9", true, "Caf\xC3\xA9"},
        {"Caf\xE9", false, "Caf\xC3\xA9"}, // bytes that are not UTF-8: read as undeclared text
        {longAscii, false, longAscii},       // nothing is cut
    };
    for (const Case& c : cases)
        EXPECT_EQ(tagValueText(c.value, c.latin1), c.expected) << c.value;
    EXPECT_EQ(upperExtension("/a.b/song.Flac"), "FLAC");
    EXPECT_EQ(upperExtension("/a.b/song"), "");
}

// Ogg keeps its tags on the stream, not on the container: a save's new values are read back.
TEST_F(MetaReader, StreamLevelTagsAreReadWhereTheContainerKeepsThem)
{
    const std::string real = vorn::test::realFixture("multipagecomment.ogg");
    if (!std::filesystem::exists(real))
        GTEST_SKIP() << "the real fixtures are not here";
    const std::string ogg = dir.file("song.ogg");
    vorn::test::writeFile(ogg, vorn::test::readFile(real));
    MetaValues values;
    values[index(MetaField::Artist)] = "New Artist";
    values[index(MetaField::Title)] = "New Title";
    ASSERT_EQ(HVMetaEncoder().saveMetaInfo(ogg, makeTagEditMetaDic(values)), 0);
    const MetaReadResult read = readMetaTags(ogg);
    ASSERT_EQ(read.result, 0);
    EXPECT_EQ(read.values[index(MetaField::Artist)], "New Artist");
    EXPECT_EQ(read.values[index(MetaField::Title)], "New Title");
}

// An ID3 frame that declares UTF-8 or UTF-16 keeps its text; only Latin-1 bytes may be EUC-KR.
TEST_F(MetaReader, Id3TextIsReadAsItsFrameDeclaresIt)
{
    const std::string canção = "Can\xc3\xa7\xc3\xa3o";
    const std::string tag = vorn::test::id3v2Tag(
        vorn::test::id3Frame("TIT2", vorn::test::id3TextContent(canção, 1)) +
        vorn::test::id3Frame("TALB", vorn::test::id3TextContent(canção, 2)) +
        vorn::test::id3Frame("TPE1", vorn::test::id3TextContent("\xc7\xd1\xb1\xb9\xbe\xee"))); // EUC-KR 한국어
    const std::string wav = dir.file("song.wav");
    vorn::test::writeFile(wav, vorn::test::wavBytes(vorn::test::PcmSpec{}, vorn::test::riffChunk("id3 ", tag)));
    const MetaReadResult read = readMetaTags(wav);
    ASSERT_EQ(read.result, 0);
    EXPECT_EQ(read.values[index(MetaField::Title)], canção);
    EXPECT_EQ(read.values[index(MetaField::Album)], canção);
    EXPECT_EQ(read.values[index(MetaField::Artist)], "한국어");
}

// A WAV file with INFO entries, a bext chunk and an "ID3 " chunk (which libavformat passes over):
// INFO's texts where it holds them, the fields INFO has no entry for from the ID3 chunk, read as
// ID3 text is (Latin-1 bytes that are EUC-KR as Korean).
TEST_F(MetaReader, AWavFilesId3ChunkGivesTheFieldsItsInfoListLacks)
{
    using vorn::test::id3Frame;
    using vorn::test::id3TextContent;
    using vorn::test::riffChunk;
    const std::string nul(1, '\0');
    const std::string info = riffChunk("LIST", "INFO" + riffChunk("INAM", "Song" + nul) + riffChunk("IART", "Band" + nul)
                                                   + riffChunk("ICMT", "Note" + nul));
    const std::string bext = riffChunk("bext", "Take one" + std::string(602 - 8, '\0'));
    const std::string id3 = riffChunk("ID3 ", vorn::test::id3v2Tag(
        id3Frame("TIT2", id3TextContent("Id3 song")) + id3Frame("TCOM", id3TextContent("\xc7\xd1\xb1\xb9\xbe\xee")) + id3Frame("TPOS", id3TextContent("2/3"))
        + id3Frame("TPE2", id3TextContent("Various")) + id3Frame("TPE3", id3TextContent("Conductor"))
        + id3Frame("TXXX", nul + "LIBRARY_ID" + nul + "1234") + id3Frame("COMM", vorn::test::id3LanguageTextContent("Id3 note"))
        + id3Frame("TENC", id3TextContent("Label"))));
    const std::string wav = dir.file("ripped.wav");
    vorn::test::writeFile(wav, vorn::test::wavBytes(vorn::test::PcmSpec{}, bext + info + id3));
    const MetaReadResult read = readMetaTags(wav);
    ASSERT_EQ(read.result, 0);
    EXPECT_EQ(read.values, (MetaValues{"Song", "Band", "", "한국어", "Conductor", "", "2/3", "", "", "Note", "", "Various", "Label"}));
}

// Pictures as other taggers store them where libavformat may or may not look: a
// METADATA_BLOCK_PICTURE comment of Vorbis, Opus and Ogg FLAC, a PICTURE block of Ogg FLAC, the
// APIC frame of a WAV file's ID3 chunk (behind INFO texts and broadcast data too) and of an AIFF's.
TEST_F(MetaReader, APictureAnotherTaggerStoredIsShown)
{
    using vorn::test::id3Frame;
    using vorn::test::id3TextContent;
    const std::string jpeg = vorn::test::makeJpeg(16, 16);
    const std::string nul(1, '\0');
    const auto comments = [&](const std::vector<std::string>& entries) {
        return [=](const std::string& path) {
            me::writeTagged(path, {{"title", "Old"}});
            me::setOggComments(path, "Other Tagger 1.0", entries);
        };
    };
    const auto oggFlac = [&](std::vector<std::string> entries, bool pictureBlocks = false) {
        return [=](const std::string& path) {
            vorn::test::FlacAudio audio;
            audio.ogg = true;
            std::vector<vorn::test::FlacBlock> blocks;
            blocks.push_back(vorn::test::flacVorbisComment(entries));
            if (pictureBlocks) {
                blocks.push_back(vorn::test::flacPicture(3, "image/jpeg", "Front", 16, 16, 24, 0, jpeg));
                blocks.push_back(vorn::test::flacPicture(4, "image/png", "", 8, 8, 24, 0, vorn::test::makePng(8, 8)));
            }
            vorn::test::writeFlac(path, audio, blocks);
        };
    };
    const std::string apic = id3Frame("APIC", vorn::test::id3PictureContent("image/jpeg", jpeg, 3));
    const std::string tag = vorn::test::id3v2Tag(id3Frame("TIT2", id3TextContent("Song")) + apic);
    const std::string info = vorn::test::riffChunk("LIST", "INFO" + vorn::test::riffChunk("INAM", "Song" + nul));
    const std::string bext = vorn::test::riffChunk("bext", "Take one" + std::string(602 - 8, '\0'));
    const auto bytes = [](std::string made) { return [made](const std::string& path) { vorn::test::writeFile(path, made); }; };
    const std::string png = vorn::test::makePng(8, 8);
    // The audio of a muxer's file without the APE tag it may end with, then `tags`.
    const auto apeTagged = [this](const std::string& format, const std::string& codec, const std::string& tags) {
        return [=, this](const std::string& path) {
            vorn::test::AvSpec spec;
            spec.format = format;
            spec.codec = codec;
            vorn::test::writeAvFile(dir.file("plain." + format), spec);
            std::string audio = vorn::test::readFile(dir.file("plain." + format));
            if (const auto ape = audio.rfind("APETAGEX"); ape != std::string::npos && ape + 32 == audio.size())
                audio.resize(audio.find("APETAGEX"));
            vorn::test::writeFile(path, audio + tags);
        };
    };
    struct Case {
        const char* file;
        std::function<void(const std::string&)> write;
    };
    const std::vector<Case> cases = {
        {"vorbis.ogg", comments({"TITLE=Song", me::pictureEntry(jpeg, "image/jpeg")})},
        {"opus.opus", comments({"TITLE=Song", me::pictureEntry(jpeg, "image/jpeg")})},
        {"comment.oga", oggFlac({"TITLE=Song", me::pictureEntry(jpeg, "image/jpeg")})},
        {"blocks.oga", oggFlac({"TITLE=Song"}, true)},
        {"lower.wav", bytes(vorn::test::wavBytes(vorn::test::PcmSpec{}, vorn::test::riffChunk("id3 ", tag)))},
        {"info-bext.wav", bytes(vorn::test::wavBytes(vorn::test::PcmSpec{}, bext + info + vorn::test::riffChunk("ID3 ", tag)))},
        {"id3.aiff", bytes(vorn::test::aiffBytes(vorn::test::PcmSpec{}, vorn::test::iffChunk("ID3 ", tag)))},
        // An APE cover item whose name has no extension, after a back cover; one behind which an
        // ID3v1 tag ends the file (its title cut to 30 characters), which is not the file's tag.
        {"front.wv", apeTagged("wv", "wavpack", vorn::test::apeTag({{"Title", "Song"}, {"Cover Art (Back)", "back" + nul + png, 2},
                                                                     {"Cover Art (Front)", "front" + nul + jpeg, 2}}))},
        {"front.tta", apeTagged("tta", "tta", vorn::test::apeTag({{"Cover Art (Front)", "front" + nul + jpeg, 2}, {"Title", "Song"}}))},
        {"v1-behind.wv", apeTagged("wv", "wavpack", vorn::test::apeTag({{"Title", "Song"}, {"Cover Art (Front)", "cover.jpg" + nul + jpeg, 2}})
                                                        + vorn::test::id3v1Tag("Another Title", "Band", "", "", "", 0, 255))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.file(c.file);
        c.write(path);
        const MetaReadResult read = readMetaTags(path);
        EXPECT_GE(read.result, 0);
        EXPECT_EQ(read.values[index(MetaField::Title)], "Song");
        EXPECT_EQ(read.artBytes.value_or("none"), jpeg);
    }
}
