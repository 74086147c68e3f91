/*
 * Checks the movie and track lines of print_movie_details, and some low-level readers they rely
 * on, using the small M4A from the fixtures. details() writes the file, scans it, optionally
 * prints the atom tree first, and returns only the details text. Printing the tree in the same run
 * is what gives the movie line a bit rate. Cases cover mvhd versions 0 and 1, a zero time scale
 * with an all-ones creation time, AVC and MPEG-4 audio names, and reading a vendor code and bit
 * fields from a scanned atom.
 */
#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/FileScan.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/Listing.h"
#include "tagging/mp4_tool/MovieDetails.h"
#include "tagging/mp4_tool/CodecNames.h"
#include "tagging/mp4_tool/TrackDetails.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Mp4Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/Mp4ToolRun.h"

#include <gtest/gtest.h>

using namespace vorn::test;
using namespace vorn::mp4_tool;

namespace {

std::string details(const std::string& file, int flags, bool treeFirst)
{
    TempDir dir;
    writeFile(dir.file("in.m4a"), file);
    ToolState s;
    testing::internal::CaptureStdout();
    scan_file(s, dir.file("in.m4a"), false);
    // The tree's output is discarded, yet printing it changes the bit rate the details report.
    if (treeFirst) print_atom_tree(s);
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    print_movie_details(s, flags);
    return testing::internal::GetCapturedStdout();
}

TEST(MovieDetails, VersionZeroAndOneGiveTheSameLine)
{
    const std::string v0 = details(mp4::tinyM4a(), 0, true);
    // rfind at position 0 checks for a prefix, so only the start of the line is fixed.
    EXPECT_EQ(v0.rfind("Movie duration: 0.300 seconds (0:0.30) - ", 0), 0u) << v0;
    EXPECT_EQ(v0, details(mp4::tinyM4a(with<mp4::TinyOptions>([](auto& o) { o.mvhdVersion = 1; })), 0, true));
    // Without the atom tree of the same run the bit rate is 0.
    EXPECT_EQ(details(mp4::tinyM4a(), 0, false),
        "Movie duration: 0.300 seconds (0:0.30) - 0.00* kbp/sec bitrate (*=approximate)\n");
    const std::string dated = details(mp4::tinyM4a(), kDetailsDates, false);
    EXPECT_NE(dated.find("\n  Presentation Creation Date (UTC):     " + mac_time_text(1) + "\n"
                         "  Presentation Modification Date (UTC): " + mac_time_text(2) + "\n"),
        std::string::npos)
        << dated;
}

TEST(MovieDetails, ZeroTimeScaleAndHugeTimes)
{
    // mvhd v1 with a time scale of 0 and the largest creation time.
    std::string file = mp4::tinyM4a(with<mp4::TinyOptions>([](auto& o) { o.mvhdVersion = 1; }));
    const auto mvhd = mp4::findBox(file, "moov.mvhd");
    ASSERT_TRUE(mvhd);
    // In an mvhd of version 1, the 64-bit creation time sits at offset 12, after the 8-byte header
    // and 4 bytes of version and flags. The 32-bit time scale sits at offset 28, after the two
    // 64-bit times.
    file.replace(mvhd->offset + 12, 8, mp4::be64(~0ull));
    file.replace(mvhd->offset + 28, 4, mp4::be32(0));
    const std::string text = details(file, kDetailsDates | kDetailsTracks, true);
    // With a time scale of 0 the durations print as 0.000.
    EXPECT_EQ(text.rfind("Movie duration: 0.000 seconds (0:0.00) - 0.00* kbp/sec bitrate (*=approximate)\n", 0), 0u) << text;
    // The track's line divides by the same time scale.
    EXPECT_NE(text.find("\n     0.00* kbp/s  0.000 sec    channels: (2)\n"), std::string::npos) << text;
    EXPECT_FALSE(mac_time_text(~0ull).empty());
}

TEST(TrackDetails, RowAndMediaLineOfAnAudioTrack)
{
    const std::string text = details(mp4::tinyM4a(), kDetailsTracks, false);
    // The fixture track has no handler name, the language "und", and 300 bytes over 0.300 s. That
    // is 8000 bit/s, shown as 8.00*.
    EXPECT_NE(text.find("\nLow-level details. Total tracks: 1 \n"
                        "Trk  Type  Handler                    Kind  Lang  Bytes\n"
                        "1    soun  [none listed]              mp4a  und   300\n"
                        "     8.00* kbp/s  0.300 sec    channels: (2)\n"),
        std::string::npos)
        << text;
}

TEST(TrackDetails, AvcProfilesAndLevels)
{
    struct Case {
        uint8_t profile, level;
        const char* text;
    };
    const Case cases[] = {
        {77, 31, "  AVC Main Profile,  Level 3.1"},
        {100, 30, "  AVC High Profile,  Level 3"},
        {66, 9, "  AVC Baseline Profile, Unknown level 0.9"},
        {66, 0, "  AVC Baseline Profile"},
        {1, 0, "  Unknown Profile: 1"},
    };
    // Level 31 prints as 3.1 and level 30 as 3. Level 0 leaves the level out, and level 9 is
    // printed as an unknown level 0.9.
    for (const Case& c : cases) EXPECT_EQ(avc_profile_text(c.profile, c.level), c.text);
    EXPECT_EQ(mpeg4_audio_text(2), "  MPEG-4 AAC Low Complexity/LC Profile");
    EXPECT_EQ(mpeg4_audio_text(31), "  MPEG-4 ALS Audio Lossless Coding");
    // An unnamed audio object type prints in hex, so 10 becomes 0xA.
    EXPECT_EQ(mpeg4_audio_text(10), "  MPEG-4 Unknown profile: 0xA");
}

TEST(DetailReaders, BitsVendorAndByteOrder)
{
    TempDir dir;
    const std::string media = dir.file("in.m4a");
    // A sample entry with a decoder configuration whose vendor is "VORN".
    const std::string damr = mp4::box("damr", "VORN" + std::string("\x01\x81\xFF\x00\x01", 5));
    // The damr sits under moov.udta, where find_atom reaches it by that path.
    writeFile(media, mp4::appendChild(mp4::tinyM4a(), "moov.udta", damr));
    ToolState s;
    testing::internal::CaptureStdout();
    scan_file(s, media, false);
    testing::internal::GetCapturedStdout();
    const int atom = find_atom(s, "moov.udta.damr", FindOptions{});
    ASSERT_GE(atom, 0);
    TrackDetails t;
    read_vendor_code(s, atom, t);
    EXPECT_EQ(t.encoderText, "VORN");
    // 0x81 = 1000 0001: bits 3 to 6 are 0000; 0xFF gives 1111.
    EXPECT_EQ(read_bits_3_to_6(shared_source(s), s.atoms[size_t(atom)].start + 13), 0);
    EXPECT_EQ(read_bits_3_to_6(shared_source(s), s.atoms[size_t(atom)].start + 14), 15);
    uint8_t out[4];
    // The most significant byte is written first.
    to_big_endian_32(0x01020304u, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "\x01\x02\x03\x04");
}

} // namespace
