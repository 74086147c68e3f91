#include "core/HVCueParser.h"

#include "core/CueTrackEntry.h"
#include "platform/foundation/Log.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using vorn::test::TempDir;
using vorn::test::writeFile;

namespace {

class CueParserTest : public ::testing::Test {
protected:
    TempDir dir;
    HVCueParser parser;

    std::string sheet(const std::string& text, const std::string& name = "a.cue")
    {
        writeFile(dir.file(name), text);
        return dir.file(name);
    }
};

const char* kThreeTracks = R"(REM GENRE Rock
PERFORMER "The Band"
TITLE "The Album"
FILE "image.wav" WAVE
  TRACK 01 AUDIO
    TITLE "One"
    PERFORMER "Singer"
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Two"
    INDEX 00 03:13:00
    INDEX 01 03:15:37
  TRACK 03 AUDIO
    INDEX 01 07:02:74
)";

} // namespace

// A single-file sheet: every track takes the header's FILE, INDEX 01 gives mm*60+ss+ff/75, and
// missing TITLE and PERFORMER fall back to the album's.
TEST_F(CueParserTest, SingleFileSheetWithThreeTracks)
{
    const auto tracks = parser.doParse(sheet(kThreeTracks));
    ASSERT_TRUE(tracks);
    ASSERT_EQ(tracks->size(), 3u);
    EXPECT_EQ(parser.cdTracks(), 3);
    EXPECT_EQ(parser.cdTitle(), "The Album");
    EXPECT_EQ(parser.cdAlbum(), "The Album");
    EXPECT_EQ(parser.cdArtist(), "The Band");
    EXPECT_EQ(parser.cdAlbumArtist(), "The Band");
    EXPECT_EQ(parser.cdFilename(), "image.wav");

    const float index[] = {0.0f, 195.49333f, 422.98666f};
    const char* title[] = {"One", "Two", "The Album"};
    const char* artist[] = {"Singer", "The Band", "The Band"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& t = (*tracks)[i];
        EXPECT_EQ(t[CueTrackEntry::filename], "image.wav");
        EXPECT_FLOAT_EQ(t[CueTrackEntry::index].get<float>(), index[i]);
        EXPECT_EQ(t[CueTrackEntry::title], title[i]);
        EXPECT_EQ(t[CueTrackEntry::artist], artist[i]);
    }
}

// One FILE line before each TRACK, and a mixed sheet: each track plays from the last FILE line
// before it (never the next file's).
TEST_F(CueParserTest, EachTrackTakesTheLastFileBeforeIt)
{
    struct Case {
        const char* text;
        std::vector<std::string> files;
    } cases[] = {
        {"TITLE \"A\"\nFILE \"1.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
         "FILE \"2.flac\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
         {"1.flac", "2.flac"}},
        {"TITLE \"A\"\nFILE \"1.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n    INDEX 01 00:10:00\nFILE \"2.flac\" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n",
         {"1.flac", "1.flac", "2.flac"}},
    };
    for (const auto& c : cases) {
        const auto tracks = parser.doParse(sheet(c.text));
        ASSERT_TRUE(tracks);
        ASSERT_EQ(tracks->size(), c.files.size());
        for (std::size_t i = 0; i < c.files.size(); ++i)
            EXPECT_EQ((*tracks)[i][CueTrackEntry::filename], c.files[i]) << c.text << " track " << i;
    }
}

// Header fallbacks, quote-less values and an unreadable (non-UTF-8) sheet.
TEST_F(CueParserTest, FallbacksAndUnreadableSheets)
{
    auto tracks = parser.doParse(sheet("FILE \"x.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE Bare\n"));
    ASSERT_TRUE(tracks);
    EXPECT_EQ(parser.cdTitle(), "Unknown");
    EXPECT_EQ(parser.cdArtist(), "Unknown");
    EXPECT_EQ((*tracks)[0][CueTrackEntry::title], "Unknown");
    EXPECT_EQ((*tracks)[0][CueTrackEntry::index], 0.0);

    // No indented TRACK line: no tracks.
    tracks = parser.doParse(sheet("TITLE \"T\"\nFILE \"x.wav\" WAVE\nTRACK 01 AUDIO\n"));
    ASSERT_TRUE(tracks);
    EXPECT_TRUE(tracks->empty());
    EXPECT_EQ(parser.cdTracks(), 0);

    std::vector<std::string> logs;
    platform::setLogHook([&](const std::string& l) { logs.push_back(l); });
    HVCueParser latin1;
    EXPECT_FALSE(latin1.doParse(sheet("TITLE \"Caf\xe9\"\n  TRACK 01 AUDIO\n")));
    EXPECT_EQ(latin1.cdAlbum(), "Unknown");
    EXPECT_EQ(latin1.cdAlbumArtist(), "Unknown");
    EXPECT_EQ(latin1.cdTracks(), 0);
    HVCueParser missing;
    missing.doPaseAlbumTitle(dir.file("none.cue"));
    EXPECT_EQ(missing.cdAlbum(), "Unknown");
    platform::setLogHook({});
    EXPECT_EQ(logs, std::vector<std::string>(2, "CUEPARSER ERROR : Invaild CUE File."));
}

// The album title alone, and the helpers on their own.
TEST_F(CueParserTest, AlbumTitleAndHelpers)
{
    parser.doPaseAlbumTitle(sheet(kThreeTracks));
    EXPECT_EQ(parser.cdAlbum(), "The Album");
    EXPECT_EQ(parser.cdAlbumArtist(), "The Band");
    EXPECT_EQ(parser.cdTracks(), 0);

    EXPECT_EQ(HVCueParser::getContent("X TITLE \"a b\" TITLE \"c\"", "TITLE"), "a b");
    EXPECT_EQ(HVCueParser::getContent("TITLE none", "TITLE"), std::nullopt);
    EXPECT_EQ(HVCueParser::getContent("nothing", "TITLE"), std::nullopt);
    EXPECT_EQ(HVCueParser::getFileList("FILE \"a\" WAVE\nFILE b\nFILE \"c\""), (std::vector<std::string>{"a", "", "c"}));
    EXPECT_FLOAT_EQ(HVCueParser::getIndex("  INDEX 01 01:02:03"), 62.04f);
    EXPECT_EQ(HVCueParser::getIndex(" INDEX 01 01:02"), 0.0f);
    EXPECT_EQ(HVCueParser::getIndex(" INDEX 00 01:02:03"), 0.0f);
}
