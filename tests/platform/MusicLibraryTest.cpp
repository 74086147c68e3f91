/*
 * Exercises the plist XML reader and the music library import built on it, using an exported
 * library held in a string. Tracks come back sorted by their numeric dictionary key. A value of
 * the wrong kind reads as zero or absent. Any malformed plist, anywhere in the file, refuses the
 * whole library. Size and track-count limits refuse a library with a message, and the library path
 * comes from VORN_MUSIC_LIBRARY or from files under HOME.
 */
#include "platform/library/MusicLibrary.h"
#include "platform/library/PlistXml.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform::library;

namespace {

const char* const kLibrary = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>Major Version</key><integer>1</integer>
	<key>Show Content Ratings</key><true/>
	<!-- a comment -->
	<key>Tracks</key>
	<dict>
		<key>10</key>
		<dict>
			<key>Track ID</key><integer>10</integer>
			<key>Name</key><string>Tom &amp; Jerry &#x263A; &#65;</string>
			<key>Artist</key><string>B&#233;at</string>
			<key>Album</key><string>A</string>
			<key>Genre</key><string>Punk Rock</string>
			<key>Track Number</key><integer>7</integer>
			<key>Total Time</key><integer>215500</integer>
			<key>Location</key><string>file://localhost/Music/My%20Song.m4a</string>
		</dict>
		<key>9</key>
		<dict>
			<key>Name</key><string>No location</string>
			<key>Total Time</key><string>wrong kind</string>
			<key>Track Number</key><integer>-3</integer>
			<key>Artwork</key><data>
			AAEC
			</data>
			<key>Played</key><date>2020-01-01T00:00:00Z</date>
			<key>Rating</key><real>0.5</real>
			<key>Parts</key><array><integer>1</integer><array/><dict/></array>
		</dict>
	</dict>
	<key>Playlists</key><array/>
</dict>
</plist>
)";

} // namespace

TEST(MusicLibrary, ReadsTheTracksOfAnExportedLibrary)
{
    const auto items = musicLibraryFromText(kLibrary);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    // Track ids in numeric order.
    const MusicLibraryItem& second = (*items)[1];
    // Named, hex and decimal character references are decoded to UTF-8, so &#65; becomes "A".
    EXPECT_EQ(second.title, "Tom & Jerry \xE2\x98\xBA A");
    EXPECT_EQ(second.artist, "B\xC3\xA9" "at");
    EXPECT_EQ(second.album, "A");
    EXPECT_EQ(second.genre, "Punk Rock");
    EXPECT_EQ(second.trackNumber, 7u);
    EXPECT_EQ(second.totalTime, 215500);
    EXPECT_EQ(second.location, "file://localhost/Music/My%20Song.m4a");
    const MusicLibraryItem& first = (*items)[0];
    // This track has a string Total Time and a negative Track Number, which read as 0. Its data,
    // date, real and nested-array entries are accepted and ignored.
    EXPECT_EQ(first.title, "No location");
    EXPECT_FALSE(first.location);
    EXPECT_FALSE(first.artist);
    EXPECT_EQ(first.totalTime, 0);
    EXPECT_EQ(first.trackNumber, 0u);
}

TEST(MusicLibrary, MalformedPropertyListsAreRefused)
{
    const char* const bad[] = {
        "",
        "<dict></dict>",                                                  // no plist root
        "<plist><dict><key>a</key></dict></plist>",                       // key without value
        "<plist><dict><string>x</string></dict></plist>",                 // value without key
        "<plist><string>a &bogus; b</string></plist>",                    // unknown entity
        "<plist><string>&#0;</string></plist>",                           // NUL reference
        "<plist><integer>12x</integer></plist>",
        "<plist><array><string>x</string></plist>",                       // unclosed array
        "<plist><string>x</string></plist> trailing",
    };
    for (const char* text : bad)
        EXPECT_FALSE(parsePlistXml(text)) << text;
    // One hundred nested arrays exceed the reader's depth limit, so the document is refused even
    // though it is well formed.
    std::string deep = "<plist>";
    for (int i = 0; i < 100; ++i)
        deep += "<array>";
    for (int i = 0; i < 100; ++i)
        deep += "</array>";
    EXPECT_FALSE(parsePlistXml(deep + "</plist>"));
    // A Tracks value that is an array instead of a dict refuses the library, while an empty Tracks
    // dict yields an empty list rather than a refusal.
    EXPECT_FALSE(musicLibraryFromText("<plist><dict><key>Tracks</key><array/></dict></plist>"));
    EXPECT_EQ(musicLibraryFromText("<plist><dict><key>Tracks</key><dict/></dict></plist>")->size(), 0u);
    // An explicit <false></false> pair is accepted like <false/>, and CDATA text is joined with
    // the text around it.
    EXPECT_EQ(parsePlistXml("<plist><array><true/><false></false><real>-1.5</real>"
                            "<string>a<![CDATA[<b>]]>c</string></array></plist>"),
              nlohmann::json::parse(R"([true, false, -1.5, "a<b>c"])"));
}

// The library is read track by track; what is read around the tracks is still checked whole,
// so a fault anywhere refuses the file.
TEST(MusicLibrary, ALibraryWithAFaultAnywhereIsRefused)
{
    const std::string tracks = "<key>Tracks</key><dict><key>1</key><dict><key>Name</key><string>a</string></dict></dict>";
    const std::string bad[] = {
        "<plist><dict>" + tracks + "<key>Playlists</key><array><string>&bogus;</string></array></dict></plist>",
        "<plist><dict><key>Playlists</key><array><dict><key>x</key></dict></array>" + tracks + "</dict></plist>",
        "<plist><dict>" + tracks + tracks + "</dict></plist>",  // which of the two?
        "<plist><dict>" + tracks + "</dict>",
        "<plist><dict>" + tracks + "</dict></plist><x/>",
        "<plist><dict><key>Tracks</key><dict><key>1</key><dict><key>Name</key><integer>z</integer></dict></dict>"
        "</dict></plist>",
        "<plist><array>" + tracks + "</array></plist>",
    };
    for (const std::string& text : bad)
        EXPECT_FALSE(musicLibraryFromText(text)) << text;
    // A Playlists entry placed before Tracks does not stop the import, provided it is well formed.
    const auto read = musicLibraryFromText("<plist><dict><key>Playlists</key><array><dict/></array>" + tracks +
                                           "</dict></plist>");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ((*read)[0].title, "a");
}

// A library past the import's bounds is refused with a sentence for the user, before its bytes
// are read when the file's size already says so, and before more than that many tracks are made.
TEST(MusicLibrary, ALibraryTooLargeToImportIsRefusedAndSaysWhy)
{
    std::string xml = "<plist><dict><key>Tracks</key><dict>";
    // Ids 3, 1, 2, 1: the second entry for id 1 replaces the first, which leaves three tracks
    // sorted by id.
    const std::pair<int, int> idAndNumber[] = {{3, 30}, {1, 10}, {2, 20}, {1, 11}};  // id 1 twice: the last
    for (const auto& [id, number] : idAndNumber)
        xml += "<key>" + std::to_string(id) + "</key><dict><key>Track Number</key><integer>" +
               std::to_string(number) + "</integer></dict>";
    xml += "</dict></dict></plist>";
    std::string problem;
    const auto three = musicLibraryFromText(xml, &problem);
    ASSERT_TRUE(three);
    ASSERT_EQ(three->size(), 3u);
    // Index 0 is id 1, which holds 11 from its last entry; index 2 is id 3, which holds 30.
    EXPECT_EQ((*three)[0].trackNumber, 11u);
    EXPECT_EQ((*three)[2].trackNumber, 30u);
    EXPECT_TRUE(problem.empty());
    // A limit of 2 against 3 tracks refuses the library and fills problem with the sentence.
    EXPECT_FALSE(musicLibraryFromText(xml, &problem, 2));
    EXPECT_EQ(problem, "It holds more than 2 tracks.");

    vorn::test::TempDir dir;
    const std::string big = dir.file("big.xml");
    vorn::test::writeFile(big, xml);
    problem.clear();
    ASSERT_TRUE(readMusicLibrary(big, &problem));
    // The file's size alone exceeds kMaxLibraryBytes, so readMusicLibrary refuses it from the size
    // and gives the limit in MiB.
    std::filesystem::resize_file(big, kMaxLibraryBytes + 1);  // a hole: no bytes to write
    EXPECT_FALSE(readMusicLibrary(big, &problem));
    EXPECT_EQ(problem, "It is larger than 256 MiB.");
}

TEST(MusicLibrary, PathComesFromTheEnvironmentOrTheMusicFolder)
{
    vorn::test::TempDir dir;
    vorn::test::ScopedEnv home("HOME", dir.path().string());
    {
        vorn::test::ScopedEnv chosen("VORN_MUSIC_LIBRARY", dir.file("lib.xml"));
        // A set VORN_MUSIC_LIBRARY is returned as is, even though no file exists at that path.
        EXPECT_EQ(musicLibraryPath(), dir.file("lib.xml"));
    }
    vorn::test::ScopedEnv none("VORN_MUSIC_LIBRARY", "");
    // With the variable empty and no library file present, the result is the "iTunes Music
    // Library.xml" path under HOME.
    EXPECT_EQ(musicLibraryPath(), dir.file("Music/iTunes/iTunes Music Library.xml"));
    vorn::test::writeFile(dir.file("Music/iTunes/iTunes Library.xml"), kLibrary);
    // Once "iTunes Library.xml" exists, it is chosen over the other name.
    EXPECT_EQ(musicLibraryPath(), dir.file("Music/iTunes/iTunes Library.xml"));
    EXPECT_EQ(readMusicLibrary(musicLibraryPath())->size(), 2u);
    // A missing file reads as no library.
    EXPECT_FALSE(readMusicLibrary(dir.file("missing.xml")));
}
