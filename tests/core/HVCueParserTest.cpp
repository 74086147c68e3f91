#include "core/HVCueParser.h"

#include "core/CueTrackEntry.h"
#include "platform/foundation/Log.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <cstdio>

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

    const std::int64_t frames[] = {0, 195 * 75 + 37, 422 * 75 + 74};
    const char* title[] = {"One", "Two", "The Album"};
    const char* artist[] = {"Singer", "The Band", "The Band"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& t = (*tracks)[i];
        EXPECT_EQ(t[CueTrackEntry::filename], "image.wav");
        EXPECT_EQ(t[CueTrackEntry::frames], frames[i]);
        EXPECT_EQ(t[CueTrackEntry::index].get<double>(), static_cast<double>(frames[i]) / 75);
        EXPECT_EQ(t[CueTrackEntry::title], title[i]);
        EXPECT_EQ(t[CueTrackEntry::artist], artist[i]);
    }
}

// Which file each track plays and where it starts, over the layouts sheets come in: a track
// plays the FILE in force at its INDEX 01, whether its pregap (INDEX 00) lies in that file or at
// the end of the one before; TRACK and INDEX lines count with any indentation or none.
TEST_F(CueParserTest, EachTrackPlaysTheFileInForceAtItsIndex01)
{
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> files;
        std::vector<std::int64_t> frames;
    } cases[] = {
        {"one FILE per track, pregap in the track's own file",
         "TITLE \"A\"\nFILE \"1.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
         "FILE \"2.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n",
         {"1.wav", "2.wav"}, {0, 150}},
        {"pregap at the end of the previous file",
         "TITLE \"A\"\nFILE \"1.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n    INDEX 00 00:04:10\nFILE \"2.wav\" WAVE\n    INDEX 01 00:00:00\n"
         "  TRACK 03 AUDIO\n    INDEX 00 00:03:00\nFILE \"3.wav\" WAVE\n    INDEX 01 00:00:00\n",
         {"1.wav", "2.wav", "3.wav"}, {0, 0, 0}},
        {"two tracks in one file, then a second file",
         "TITLE \"A\"\nFILE \"1.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n    INDEX 01 00:10:00\nFILE \"2.flac\" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n",
         {"1.flac", "1.flac", "2.flac"}, {0, 750, 0}},
        {"no indentation",
         "TITLE \"A\"\nFILE \"x.wav\" WAVE\nTRACK 01 AUDIO\nTITLE \"One\"\nINDEX 01 00:00:00\n"
         "TRACK 02 AUDIO\nINDEX 00 00:01:00\nINDEX 01 00:01:05\n",
         {"x.wav", "x.wav"}, {0, 80}},
        {"tabs and CRLF line ends",
         "TITLE \"A\"\r\nFILE \"x.wav\" WAVE\r\n\tTRACK 01 AUDIO\r\n\t\tINDEX 01 00:00:01\r\n"
         "\tTRACK\t02 AUDIO\r\n\t\tINDEX\t01\t01:00:00\r\n",
         {"x.wav", "x.wav"}, {1, 4500}},
        {"a track without INDEX 01 keeps the file before its TRACK line",
         "FILE \"1.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\nFILE \"2.wav\" WAVE\n  TRACK 02 AUDIO\n",
         {"1.wav", "2.wav"}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tracks = parser.doParse(sheet(c.text));
        ASSERT_TRUE(tracks);
        ASSERT_EQ(tracks->size(), c.files.size());
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            EXPECT_EQ((*tracks)[i][CueTrackEntry::filename], c.files[i]) << "track " << i;
            EXPECT_EQ(HVCueParser::startFrames((*tracks)[i]), c.frames[i]) << "track " << i;
        }
    }
}

// Keywords count only at the start of a line: a title holding "FILE ", "PERFORMER " or "TITLE "
// changes no track's file, artist or title.
TEST_F(CueParserTest, KeywordsInsideValuesAreText)
{
    const auto tracks = parser.doParse(sheet(R"(PERFORMER "The Band"
TITLE "The Album"
FILE "image.wav" WAVE
  TRACK 01 AUDIO
    TITLE "SECRET FILE NO 7"
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "A PERFORMER X"
    INDEX 01 01:00:00
  TRACK 03 AUDIO
    PERFORMER "Guest TITLE Y"
    INDEX 01 02:00:00
)"));
    ASSERT_TRUE(tracks);
    ASSERT_EQ(tracks->size(), 3u);
    EXPECT_EQ(parser.cdFilename(), "image.wav");
    const char* title[] = {"SECRET FILE NO 7", "A PERFORMER X", "The Album"};
    const char* artist[] = {"The Band", "The Band", "Guest TITLE Y"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*tracks)[i][CueTrackEntry::filename], "image.wav");
        EXPECT_EQ((*tracks)[i][CueTrackEntry::title], title[i]);
        EXPECT_EQ((*tracks)[i][CueTrackEntry::artist], artist[i]);
        EXPECT_EQ(HVCueParser::startFrames((*tracks)[i]), static_cast<std::int64_t>(i) * 60 * 75);
    }
    EXPECT_EQ(HVCueParser::getFileList("FILE \"a.wav\" WAVE\n TITLE \"NO FILE \"\n"), std::vector<std::string>{"a.wav"});
}

// Start positions are exact to the sample at any point of a long image: frames × 588 at
// 44.1 kHz (640 at 48 kHz), from the frames and from the seconds alike.
TEST_F(CueParserTest, StartsAreExactToTheSample)
{
    std::string text = "FILE \"image.wav\" WAVE\n";
    std::vector<std::int64_t> frames;
    for (int t = 0; t < 99; ++t) {
        const std::int64_t f = t * (79LL * 60 * 75 + 59 * 75 + 74) / 98;
        frames.push_back(f);
        char line[96];
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 %02lld:%02lld:%02lld\n", t + 1,
                      static_cast<long long>(f / 75 / 60), static_cast<long long>(f / 75 % 60), static_cast<long long>(f % 75));
        text += line;
    }
    const auto tracks = parser.doParse(sheet(text));
    ASSERT_TRUE(tracks);
    ASSERT_EQ(tracks->size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& t = (*tracks)[i];
        EXPECT_EQ(HVCueParser::startFrames(t), frames[i]);
        EXPECT_EQ(HVCueParser::startSample(t, 44100), frames[i] * 588);
        EXPECT_EQ(HVCueParser::startSample(t, 48000), frames[i] * 640);
        EXPECT_EQ(std::llround(t[CueTrackEntry::index].get<double>() * 44100), frames[i] * 588);
    }
    // Rates that are no multiple of 75 round to the nearest sample; entries without frames
    // (made by other code) are read from their seconds.
    EXPECT_EQ(HVCueParser::startSample({{CueTrackEntry::frames, 1}}, 8000), 107);
    EXPECT_EQ(HVCueParser::startSample({{CueTrackEntry::frames, 2}}, 8000), 213);
    EXPECT_EQ(HVCueParser::startFrames({{CueTrackEntry::index, 3.0 + 2.0 / 75}}), 227);
    EXPECT_EQ(HVCueParser::startFrames(nlohmann::json()), 0);
}

// An INDEX no file can hold (its sample at the highest DSD rate would pass a 64-bit count), or a
// negative one, makes the sheet unreadable; the latest one a file can hold still reads, and its
// sample position is exact at that rate.
TEST_F(CueParserTest, AnIndexPastWhatAFileCanHoldIsRefused)
{
    const auto position = [](std::int64_t f) {
        return std::to_string(f / 75 / 60) + ":" + std::to_string(f / 75 % 60) + ":" + std::to_string(f % 75);
    };
    const struct Case {
        std::string index;
        bool read;
    } cases[] = {
        {position(HVCueParser::kMaxIndexFrames), true},
        {position(HVCueParser::kMaxIndexFrames + 1), false},
        {"9999999999:00:00", false},
        {"-1:00:00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        HVCueParser parser;
        const auto tracks = parser.doParse(sheet("FILE \"a.dsf\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                                 "  TRACK 02 AUDIO\n    INDEX 01 " + c.index + "\n"));
        ASSERT_EQ(tracks.has_value(), c.read);
        if (!c.read)
            continue;
        EXPECT_EQ(HVCueParser::startFrames((*tracks)[1]), HVCueParser::kMaxIndexFrames);
        EXPECT_EQ(HVCueParser::startSample((*tracks)[1], HVCueParser::kMaxSampleRate),
                  HVCueParser::kMaxIndexFrames * HVCueParser::kMaxSampleRate / 75);
    }
    // Entries made elsewhere are held to the same bound.
    EXPECT_EQ(HVCueParser::startFrames({{CueTrackEntry::frames, INT64_MAX}}), HVCueParser::kMaxIndexFrames);
    EXPECT_EQ(HVCueParser::startFrames({{CueTrackEntry::index, 1e300}}), HVCueParser::kMaxIndexFrames);
}

// A track ends where the next starts in the same file, else at the end of its file.
TEST_F(CueParserTest, TrackEnds)
{
    const nlohmann::json tracks = {
        {{CueTrackEntry::filename, "1.wav"}, {CueTrackEntry::frames, 0}},
        {{CueTrackEntry::filename, "1.wav"}, {CueTrackEntry::frames, 750}},
        {{CueTrackEntry::filename, "2.wav"}, {CueTrackEntry::frames, 150}},
        {{CueTrackEntry::filename, "2.wav"}, {CueTrackEntry::frames, 150}},
    };
    const std::optional<std::int64_t> expected[] = {750, std::nullopt, std::nullopt, std::nullopt};
    for (std::size_t i = 0; i < tracks.size(); ++i)
        EXPECT_EQ(HVCueParser::endFrames(tracks, i), expected[i]) << i;
    EXPECT_EQ(HVCueParser::endFrames(nlohmann::json::object(), 0), std::nullopt);
}

// Header fallbacks, quote-less values, and sheets that cannot be read: missing or too large.
TEST_F(CueParserTest, FallbacksAndUnreadableSheets)
{
    auto tracks = parser.doParse(sheet("FILE \"x.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE Bare\n"));
    ASSERT_TRUE(tracks);
    EXPECT_EQ(parser.cdTitle(), "Unknown");
    EXPECT_EQ(parser.cdArtist(), "Unknown");
    EXPECT_EQ((*tracks)[0][CueTrackEntry::title], "Unknown");
    EXPECT_EQ((*tracks)[0][CueTrackEntry::index], 0.0);

    // TRACK inside a line (here a title) is no track.
    tracks = parser.doParse(sheet("TITLE \"T TRACK 01 mix\"\nFILE \"x.wav\" WAVE\n INDEX 01 00:01:00\n"));
    ASSERT_TRUE(tracks);
    EXPECT_TRUE(tracks->empty());
    EXPECT_EQ(parser.cdTracks(), 0);

    std::vector<std::string> logs;
    platform::setLogHook([&](const std::string& l) { logs.push_back(l); });
    // A file larger than any sheet is refused unread; one just within the limit is read.
    std::string huge = "TITLE \"Big\"\nFILE \"x.wav\" WAVE\n  TRACK 01 AUDIO\n";
    huge.resize(HVCueParser::kMaxSheetBytes, ' ');
    EXPECT_TRUE(parser.doParse(sheet(huge, "limit.cue")));
    EXPECT_EQ(parser.cdTracks(), 1);
    HVCueParser tooLarge;
    EXPECT_FALSE(tooLarge.doParse(sheet(huge + "\n", "huge.cue")));
    EXPECT_EQ(tooLarge.cdAlbum(), "Unknown");
    EXPECT_EQ(tooLarge.cdAlbumArtist(), "Unknown");
    EXPECT_EQ(tooLarge.cdTracks(), 0);
    HVCueParser missing;
    missing.doPaseAlbumTitle(dir.file("none.cue"));
    EXPECT_EQ(missing.cdAlbum(), "Unknown");
    platform::setLogHook({});
    EXPECT_EQ(logs, (std::vector<std::string>{"CUEPARSER ERROR : CUE file larger than 4 MB: " + dir.file("huge.cue"),
                                              "CUEPARSER ERROR : Invaild CUE File.", "CUEPARSER ERROR : Invaild CUE File."}));
}

// Sheets as other tools write them: with a UTF-8 byte-order mark before whatever line comes
// first, in Windows-1252 (one byte a letter, typographic quotes and the euro sign from 0x80 to
// 0x9F) and in EUC-KR. The header, the tracks' files and titles read as the sheet means them.
TEST_F(CueParserTest, ByteOrderMarkAndLegacyEncodings)
{
    const std::string bom = "\xEF\xBB\xBF";
    const std::string body = "FILE \"image.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        const char* album;
        const char* artist;
        const char* trackTitle;
        const char* file;
    } cases[] = {
        {"mark, FILE first", bom + body, "Unknown", "Unknown", "Unknown", "image.wav"},
        {"mark, PERFORMER first", bom + "PERFORMER \"Band\"\r\nTITLE \"Album\"\r\n" + body, "Album", "Band", "Album",
         "image.wav"},
        {"mark, TITLE first, UTF-8 text", bom + "TITLE \"Caf\xc3\xa9\"\n" + body, "Caf\xc3\xa9", "Unknown", "Caf\xc3\xa9",
         "image.wav"},
        {"Windows-1252",
         "PERFORMER \"Bj\xf6rk\"\nTITLE \"Caf\xe9\"\nFILE \"Caf\xe9.wav\" WAVE\n  TRACK 01 AUDIO\n"
         "    TITLE \"\x93" "Euro\x94 \x80" "5\"\n    INDEX 01 00:00:00\n",
         "Caf\xc3\xa9", "Bj\xc3\xb6rk", "\xe2\x80\x9c" "Euro\xe2\x80\x9d \xe2\x82\xac" "5", "Caf\xc3\xa9.wav"},
        {"EUC-KR", "TITLE \"\xbe\xc8\xb3\xe7\"\n" + body, "\xec\x95\x88\xeb\x85\x95", "Unknown",
         "\xec\x95\x88\xeb\x85\x95", "image.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HVCueParser p;
        const auto tracks = p.doParse(sheet(c.bytes));
        ASSERT_TRUE(tracks);
        ASSERT_EQ(tracks->size(), 1u);
        EXPECT_EQ(p.cdAlbum(), c.album);
        EXPECT_EQ(p.cdAlbumArtist(), c.artist);
        EXPECT_EQ(p.cdFilename(), c.file);
        EXPECT_EQ((*tracks)[0][CueTrackEntry::title], c.trackTitle);
        EXPECT_EQ((*tracks)[0][CueTrackEntry::filename], c.file);
        HVCueParser album;
        album.doPaseAlbumTitle(sheet(c.bytes));
        EXPECT_EQ(album.cdAlbum(), c.album);
        EXPECT_EQ(album.cdAlbumArtist(), c.artist);
    }
}

// One pass over the sheet however many tracks and files it holds: the largest sheet the limit
// lets in, a FILE before every one of its 180,000 tracks, takes about four times a quarter of
// it (a pass per track would take sixteen times), whatever the machine's speed or load.
TEST_F(CueParserTest, ParsingIsLinearInTracksAndFiles)
{
    const std::string pair = "FILE \"a\" WAVE\nTRACK 01\n";
    const auto parseSeconds = [&](std::size_t bytes) {
        std::string text;
        while (text.size() + pair.size() <= bytes)
            text += pair;
        const std::size_t count = text.size() / pair.size();
        const std::string path = sheet(text);
        // Processor time, so that waiting for the processor does not count.
        const std::clock_t started = std::clock();
        const auto tracks = parser.doParse(path);
        const double seconds = static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
        EXPECT_TRUE(tracks && tracks->size() == count && (*tracks)[count - 1][CueTrackEntry::filename] == "a");
        return seconds;
    };
    const double quarter = parseSeconds(HVCueParser::kMaxSheetBytes / 4);
    const double whole = parseSeconds(HVCueParser::kMaxSheetBytes);
    EXPECT_LT(whole, 8 * quarter + 0.05) << quarter << " s for a quarter of the sheet";
}

// The album title alone, and the helpers on their own.
TEST_F(CueParserTest, AlbumTitleAndHelpers)
{
    parser.doPaseAlbumTitle(sheet(kThreeTracks));
    EXPECT_EQ(parser.cdAlbum(), "The Album");
    EXPECT_EQ(parser.cdAlbumArtist(), "The Band");
    EXPECT_EQ(parser.cdTracks(), 0);

    EXPECT_EQ(HVCueParser::getContent("X TITLE \"a\"\n  TITLE \"b c\"\nTITLE \"d\"", "TITLE"), "b c");
    EXPECT_EQ(HVCueParser::getContent("TITLE none", "TITLE"), std::nullopt);
    EXPECT_EQ(HVCueParser::getContent("nothing", "TITLE"), std::nullopt);
    EXPECT_EQ(HVCueParser::getFileList("FILE \"a\" WAVE\nFILE b\nFILE \"c\""), (std::vector<std::string>{"a", "", "c"}));
    EXPECT_EQ(HVCueParser::getIndexFrames("  INDEX 01 01:02:03"), 62 * 75 + 3);
    EXPECT_EQ(HVCueParser::getIndex("  INDEX 01 01:02:03"), (62.0 * 75 + 3) / 75);
    EXPECT_EQ(HVCueParser::getIndex(" INDEX 01 01:02"), 0.0);
    EXPECT_EQ(HVCueParser::getIndex(" INDEX 00 01:02:03"), 0.0);
    EXPECT_EQ(HVCueParser::getIndex("TITLE \"x INDEX 01 01:02:03\""), 0.0);
}
