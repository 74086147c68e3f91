// What a conversion job reads of its source, once (converter::SourceRecord), for each layout of
// tags, and what a FLAC output then carries of it.

#include "Converter/encoder/HVAVEncoder.h"
#include "Converter/encoder/SourceRecord.h"

#include "tests/converter/EncoderFixture.h"
#include "tests/support/AvFixture.h"
#include "tests/support/CoverBytes.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/Fixtures.h"
#include "tests/support/FlacFixture.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TagFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

#include <FLAC/metadata.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace vorn::test;

namespace {

// The Vorbis comments of a FLAC file as its comment block holds them, names in upper case.
std::multimap<std::string, std::string> flacComments(const std::string& path)
{
    // A multimap, because a comment block may repeat a name; names are upper-cased so rows compare
    // regardless of the case a writer used.
    std::multimap<std::string, std::string> comments;
    forEachFlacBlock(path, [&](const FLAC__StreamMetadata& block) {
        if (block.type != FLAC__METADATA_TYPE_VORBIS_COMMENT)
            return;
        for (FLAC__uint32 i = 0; i < block.data.vorbis_comment.num_comments; ++i) {
            const auto& entry = block.data.vorbis_comment.comments[i];
            const std::string text(reinterpret_cast<const char*>(entry.entry), entry.length);
            // For an entry without '=', find returns npos, so the name is the whole text, and npos
            // + 1 wraps to 0, so the value is the whole text as well.
            std::string name = text.substr(0, text.find('='));
            for (char& c : name)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            comments.emplace(name, text.substr(text.find('=') + 1));
        }
    });
    return comments;
}

// dir, globals and out used by the test come from ConverterTest.
class SourceRecordTest : public ConverterTest {};

} // namespace

TEST_F(SourceRecordTest, EachLayoutsTagsCoverAndLyricsAsTheJobReadsThem)
{
    const std::string jpeg = jpegBytes(), png = pngBytes(8, 8);
    const std::string id3Cover = id3Frame("APIC", id3PictureContent("image/jpeg", jpeg));
    // Each row builds one source file, then states what SourceRecord must read from it and which
    // Vorbis comments and cover a FLAC conversion of it must hold.
    const struct Row {
        const char* what;
        const char* name;
        std::function<void(const std::string&)> write;
        converter::SourceRecord::Names names;
        std::string cover;        // its bytes; empty: none
        bool tagsOnAudioStream;
        std::vector<std::string> lyrics;
        std::multimap<std::string, std::string> output;   // the comments a FLAC output holds, its encoder's apart
    } rows[] = {
        {"FLAC, Vorbis comments and a PICTURE block", "vorbis.flac",
         [&](const std::string& p) {
             FlacPicture picture;
             picture.mime = "image/png";
             picture.data = png;
             writeFlac(p, PcmSpec{}, {{"TITLE", "Song"}, {"ARTIST", "Band"}, {"ALBUM", "Album"}, {"COMPOSER", "Writer"}},
                       &picture);
         },
         {"Song", "Band", "Album"}, png, false, {},
         {{"TITLE", "Song"}, {"ARTIST", "Band"}, {"ALBUM", "Album"}, {"COMPOSER", "Writer"}}},
        {"MP3, ID3v2 with lyrics and a cover", "id3v2.mp3",
         [&](const std::string& p) {
             writeMp3WithTag(p, id3v2Tag(id3Frame("TIT2", id3TextContent("Song")) + id3Frame("TPE1", id3TextContent("Band"))
                                         + id3Frame("USLT", id3LanguageTextContent("la la")) + id3Cover));
         },
         {"Song", "Band", ""}, jpeg, false, {"-metadata", "lyrics=la la"},
         {{"TITLE", "Song"}, {"ARTIST", "Band"}, {"LYRICS-ENG", "la la"}}},
        {"MP3, an ID3v1 tag of Latin-1 bytes", "id3v1.mp3",
         [&](const std::string& p) {
             // The MP3 is written with an empty ID3v2 argument, and the ID3v1 tag is appended
             // afterwards. Its title byte 0xE9 must read back as the UTF-8 pair C3 A9, and the
             // year appears as DATE.
             writeMp3WithTag(p, "");
             writeFile(p, readFile(p) + id3v1Tag("Caf\xE9", "Band", "Album", "2020", "", 0, 255));
         },
         {"Caf\xC3\xA9", "Band", "Album"}, "", false, {},
         {{"TITLE", "Caf\xC3\xA9"}, {"ARTIST", "Band"}, {"ALBUM", "Album"}, {"DATE", "2020"}}},
        {"WavPack, an APEv2 tag", "ape.wv",
         [&](const std::string& p) {
             AvSpec spec;
             spec.format = "wv";
             spec.codec = "wavpack";
             spec.tags = {{"title", "Song"}, {"artist", "Band"}, {"album", "Album"}};
             writeAvFile(p, spec);
         },
         {"Song", "Band", "Album"}, "", false, {}, {{"TITLE", "Song"}, {"ARTIST", "Band"}, {"ALBUM", "Album"}}},
        {"Ogg Vorbis, comments on the stream", "stream.ogg",
         [&](const std::string& p) {
             AvSpec spec;
             spec.format = "ogg";
             spec.codec = "libvorbis";
             // streamTags rather than tags puts the comments on the audio stream, which is why
             // this row alone expects tagsOnAudioStream to be true.
             spec.streamTags = {{"title", "Song"}, {"artist", "Band"}};
             writeAvFile(p, spec);
         },
         {"Song", "Band", ""}, "", true, {}, {{"TITLE", "Song"}, {"ARTIST", "Band"}}},
        {"DSDIFF, the ID3 tag after the container", "tag.dff",
         [&](const std::string& p) {
             DsdSpec dsd;
             // TCOM and the JPEG cover in the trailing tag must both carry through to the FLAC
             // output.
             dsd.tag = id3v2Tag(id3Frame("TIT2", id3TextContent("Song")) + id3Frame("TPE1", id3TextContent("Band"))
                                + id3Frame("TCOM", id3TextContent("Writer")) + id3Cover);
             writeFile(p, dffBytes(dsd));
         },
         {"Song", "Band", ""}, jpeg, false, {}, {{"TITLE", "Song"}, {"ARTIST", "Band"}, {"COMPOSER", "Writer"}}},
        {"DSDIFF, an ID3 chunk inside and a tag after the container", "both.dff",
         [&](const std::string& p) {
             DsdSpec dsd;
             // The inner chunk and the trailing tag disagree on the title, and the outer one must
             // win; the inner album must reach neither the names nor the output.
             dsd.innerChunks = dsdiffChunk("ID3 ", id3v2Tag(id3Frame("TIT2", id3TextContent("Inner"))
                                                            + id3Frame("TALB", id3TextContent("Old album"))));
             dsd.tag = id3v2Tag(id3Frame("TIT2", id3TextContent("Outer")) + id3Frame("TPE1", id3TextContent("Band")));
             writeFile(p, dffBytes(dsd));
         },
         {"Outer", "Band", ""}, "", false, {}, {{"TITLE", "Outer"}, {"ARTIST", "Band"}}},
        {"WAV, RIFF INFO and an ID3 chunk whose texts INFO has no entry for", "info.wav",
         [&](const std::string& p) {
             // INFO supplies the title and artist; the ID3 chunk adds COMPOSER and ALBUMARTIST,
             // which INFO lacks, and its duplicate title must still appear only once in the
             // output.
             const std::string info = riffChunk("LIST", "INFO" + riffChunk("INAM", std::string("Song") + '\0')
                                                           + riffChunk("IART", std::string("Band") + '\0'));
             const std::string id3 = id3v2Tag(id3Frame("TIT2", id3TextContent("Song")) + id3Frame("TCOM", id3TextContent("Writer"))
                                              + id3Frame("TPE2", id3TextContent("Everyone")));
             writeFile(p, wavBytes(PcmSpec{}, info + riffChunk("id3 ", id3)));
         },
         {"Song", "Band", ""}, "", false, {},
         {{"TITLE", "Song"}, {"ARTIST", "Band"}, {"COMPOSER", "Writer"}, {"ALBUMARTIST", "Everyone"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = dir.file(row.name);
        row.write(path);
        {
            const converter::SourceRecord record(path);
            ASSERT_TRUE(record.isHeld());
            EXPECT_EQ(record.status(), 0);
            EXPECT_EQ(record.names().title, row.names.title);
            EXPECT_EQ(record.names().artist, row.names.artist);
            EXPECT_EQ(record.names().album, row.names.album);
            EXPECT_EQ(std::string(record.cover().bytes.begin(), record.cover().bytes.end()), row.cover);
            EXPECT_EQ(record.tagsOnAudioStream(), row.tagsOnAudioStream);
            EXPECT_EQ(record.mpeg4Lyrics(), row.lyrics);
        }
        HVAVEncoder encoder(globals);
        encoder.setSleeper(std::make_shared<QuickSleeper>());
        ASSERT_EQ(encoder.convertWithFormat("FLAC4", path, "16Bit", "44.1KHz", out, nullptr), 0);
        std::multimap<std::string, std::string> comments = flacComments(encoder.lastOutputPath());
        // erase by key removes every ENCODER entry the output holds, not just one.
        comments.erase("ENCODER");
        EXPECT_EQ(comments, row.output);
        // An empty expected cover means the output must hold no picture at all; otherwise it must
        // hold exactly one, equal to the source bytes.
        EXPECT_EQ(coverBytes(encoder.lastOutputPath()), row.cover.empty() ? std::vector<std::string>{}
                                                                          : std::vector<std::string>{row.cover});
    }
}
