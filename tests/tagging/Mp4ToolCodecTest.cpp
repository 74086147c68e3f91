/*
 * Checks the per-track codec lines of the MP4 tool's movie details against hand-built movies, and
 * checks that every reader copes with damaged input. Each case builds a one-track file with
 * movieFile from a sample entry. The entry is made by audioEntry or videoEntry, with an esds, avcC
 * or vendor decoder box inside. The test scans the file with scan_file and compares the text
 * printed after the track table's header. Other tests read the iods profiles directly, and check
 * the name tables for visual profiles, object types and AMR modes.
 */
#include "tagging/mp4_tool/CodecNames.h"
#include "tagging/mp4_tool/FileScan.h"
#include "tagging/mp4_tool/Listing.h"
#include "tagging/mp4_tool/MovieDetails.h"
#include "tests/support/Mp4Fixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace vorn::test;
using namespace vorn::test::mp4;
using namespace vorn::mp4_tool;

namespace {

// A descriptor of the elementary stream descriptor: tag, one length byte, body.
std::string descriptor(uint8_t tag, const std::string& body) { return std::string(1, char(tag)) + char(body.size()) + body; }

// Builds an ES descriptor (tag 3, ES id 1, no flags) holding a decoder configuration. The
// configuration (tag 4) is object type, stream type, a zero 3-byte buffer size, then maximum and
// average bit rate. Decoder-specific information (tag 5) is added only when given, and an SL
// configuration (tag 6, predefined 2) unless slConfig is false.
std::string esds(uint8_t objectType, uint8_t streamType, uint32_t maxBitrate, uint32_t avgBitrate, const std::string& specific,
    bool slConfig = true)
{
    std::string config = std::string(1, char(objectType)) + char(streamType) + std::string(3, '\0') + be32(maxBitrate)
        + be32(avgBitrate);
    if (!specific.empty()) config += descriptor(5, specific);
    std::string es = be16(1) + '\0' + descriptor(4, config);
    if (slConfig) es += descriptor(6, "\x02");
    return fullBox("esds", 0, descriptor(3, es));
}

// Audio sample entry: six reserved bytes, data reference index 1, eight reserved bytes, channel
// count, sample size 16, four zero bytes, then 44100 in 16.16 fixed point, followed by the child
// boxes.
std::string audioEntry(const char* type, const std::string& children, uint16_t channels = 2)
{
    return box(type, std::string(6, '\0') + be16(1) + std::string(8, '\0') + be16(channels) + be16(16) + be32(0)
            + be32(44100u << 16) + children);
}

// Visual sample entry: six reserved bytes, data reference index 1, sixteen zero bytes, width and
// height, then 50 zero bytes. Those cover the resolution, frame count, compressor name and depth
// fields before the children.
std::string videoEntry(const char* type, const std::string& children, uint16_t width = 320, uint16_t height = 240)
{
    return box(type, std::string(6, '\0') + be16(1) + std::string(16, '\0') + be16(width) + be16(height) + std::string(50, '\0')
            + children);
}

// The frma box names the original format, which the row prints as "(protected mp4a)" or
// "(protected avc1)".
std::string protection(const char* original) { return box("sinf", box("frma", original)); }

// The 5-byte iods payload after its version and flags: tag 0x10, length 7, id/flags, five profiles.
std::string iods(uint8_t audio, uint8_t visual)
{
    return fullBox("iods", 0, std::string("\x10\x80\x80\x80\x07\x00\x4F", 7) + "\xFF\xFF" + char(audio) + char(visual) + "\xFF");
}

// One track of 4 samples of 500 bytes lasting 2 s, in a movie with a time scale of 1000.
std::string movieFile(const char* handler, const std::string& sampleEntry, const std::string& moovExtra = {})
{
    // A time scale of 1000 and a duration of 2000, in both mvhd and mdhd, give the 2.000 seconds
    // in every expected line.
    const std::string mvhd = fullBox("mvhd", 0, be32(1) + be32(2) + be32(1000) + be32(2000) + std::string(80, '\0'));
    const std::string tkhd = fullBox("tkhd", 1, be32(1) + be32(2) + be32(1) + be32(0) + be32(2000) + std::string(60, '\0'));
    // 5575 is "eng" packed as three 5-bit letters (5, 14, 7), the language every row shows.
    const std::string mdhd = fullBox("mdhd", 0, be32(1) + be32(2) + be32(1000) + be32(2000) + be16(5575) + be16(0));
    const std::string hdlr = fullBox("hdlr", 0, be32(0) + handler + std::string(12, '\0') + "Handler" + '\0');
    // A fixed sample size of 500 over 4 samples gives 2000 bytes, matching the mdat payload. Over
    // 2 s that is 8000 bit/s, shown as "8.00*" wherever the esds gives no average bit rate.
    const std::string stbl = box("stbl", fullBox("stsd", 0, be32(1) + sampleEntry) + fullBox("stsz", 0, be32(500) + be32(4)));
    const std::string trak = box("trak", tkhd + box("mdia", mdhd + hdlr + box("minf", stbl)));
    // The ftyp comes to 24 bytes, and ChangedBytesAreReadSafely starts its changes right after it.
    return box("ftyp", "mp42" + be32(0) + "mp42isom") + box("moov", mvhd + moovExtra + trak) + box("mdat", std::string(2000, 'm'));
}

// The track row and media lines of the file's only track.
std::string trackLines(const std::string& file, bool deep = false)
{
    TempDir dir;
    writeFile(dir.file("in.mp4"), file);
    ToolState s;
    testing::internal::CaptureStdout();
    // The scan's own output is captured and dropped, so only the details text is compared.
    scan_file(s, dir.file("in.mp4"), deep);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(s.stopped());
    testing::internal::CaptureStdout();
    print_movie_details(s, kDetailsTracks);
    const std::string text = testing::internal::GetCapturedStdout();
    const std::string header = "Kind  Lang  Bytes\n";
    // The header is the tail of the track table's column line, so the result begins at the track
    // row. Without the header the whole output is returned, so a failed comparison shows all of
    // it.
    const size_t at = text.find(header);
    return at == std::string::npos ? text : text.substr(at + header.size());
}

// "Handler" padded to 25 columns, then two blanks before the sample entry.
const std::string kRowAudio = "1    soun  Handler" + std::string(20, ' ');
const std::string kRowVideo = "1    vide  Handler" + std::string(20, ' ');

struct Case {
    const char* what;
    std::string file;
    std::string lines;
};

// One file per codec line, with the lines its track gives.
std::vector<Case> codecCases()
{
    // An AudioSpecificConfig of object type 2, the AAC LC profile named in the expected lines.
    const std::string aacLc("\x12\x10", 2);
    // A visual object sequence start code with profile and level 0xF5, then a user data start code
    // whose text "Lavc" is printed as the encoder.
    const std::string visual = std::string("\0\0\x01\xB0\xF5\0\0\x01\xB2", 9) + "Lavc";
    // avcC version 1, profile 77 (Main), compatibility 0x40, level 31, which prints as Level 3.1.
    const std::string avcC = box("avcC", std::string("\x01\x4D\x40\x1F\xFF", 5));
    // Macroblocks are 16 × 16: 320x240 gives 20 × 15 = 300, 1280x720 gives 3600, and 176x144 gives
    // 99. The AMR mode set 0x0081 lists modes 0 and 7. The H.263 boxes carry level 10 or 45 with
    // profile 0 (Baseline) or 3. The first visual case has no iods, so its profile comes from the
    // stream. The next case keeps the same stream but adds an iods with visual profile 0x01, and
    // prints that profile instead.
    return {
        {"AAC with both bit rates", movieFile("soun", audioEntry("mp4a", esds(0x40, 0x15, 140000, 128000, aacLc))),
            kRowAudio + "mp4a  eng   2000\n     128.00 kbp/s  2.000 sec  MPEG-4 AAC Low Complexity/LC Profile    channels: [2]\n"},
        {"MPEG-1 audio without decoder-specific information", movieFile("soun", audioEntry("mp4a", esds(0x6B, 0x15, 0, 0, ""), 1)),
            kRowAudio + "mp4a  eng   2000\n     8.00* kbp/s  2.000 sec  MPEG-1 Audio    channels: (1)\n"},
        {"unknown object type", movieFile("soun", audioEntry("mp4a", esds(0xC5, 0x15, 0, 0, ""))),
            kRowAudio + "mp4a  eng   2000\n     8.00* kbp/s  2.000 sec  Object Type Indicator: 0xC5  Description Ojbect Type ID: 0x0\n"
                        "    channels: (2)\n"},
        {"MPEG-4 Visual profile from the stream, encoder text",
            movieFile("vide", videoEntry("mp4v", esds(0x20, 0x11, 0, 0, visual))),
            kRowVideo + "mp4v  eng   2000   Encoder: Lavc\x13\x01\x02\n"
                        "     8.00* kbp/s  2.000 sec  MPEG-4 Visual Advanced Simple Profile, Level 5  320x240  (300 macroblocks)\n"},
        {"MPEG-4 Visual profile from the iods",
            movieFile("vide", videoEntry("mp4v", esds(0x20, 0x11, 0, 0, visual, false)), iods(0xFF, 0x01)),
            kRowVideo + "mp4v  eng   2000   Encoder: Lavc\n"
                        "     8.00* kbp/s  2.000 sec  MPEG-4 Visual Simple Profile, Level 1  320x240  (300 macroblocks)\n"},
        {"AVC", movieFile("vide", videoEntry("avc1", avcC, 1280, 720)),
            kRowVideo + "avc1  eng   2000\n     8.00* kbp/s  2.000 sec  AVC Main Profile,  Level 3.1  1280x720  (3600 macroblocks)\n"},
        {"protected AAC", movieFile("soun", audioEntry("drms", esds(0x40, 0x15, 0, 0, aacLc) + protection("mp4a"))),
            kRowAudio + "drms  eng   2000 (protected mp4a)\n"
                        "     8.00* kbp/s  2.000 sec  MPEG-4 AAC Low Complexity/LC Profile    channels: [2]\n"},
        {"protected AVC", movieFile("vide", videoEntry("drmi", avcC + protection("avc1"), 176, 144)),
            kRowVideo + "drmi  eng   2000 (protected avc1)\n"
                        "     8.00* kbp/s  2.000 sec  AVC Main Profile,  Level 3.1  176x144  (99 macroblocks)\n"},
        {"AMR narrow band", movieFile("soun", audioEntry("samr", box("damr", "VOND" + std::string("\0\x00\x81\0\x01", 5)))),
            kRowAudio + "samr  eng   2000\n     8.00* kbp/s  2.000 sec  AMR Narrow-Band. Modes: 0, 7. Encoder vendor code: VOND\n"},
        {"AMR wide band without modes", movieFile("soun", audioEntry("sawb", box("damr", "VOND" + std::string(5, '\0')))),
            kRowAudio + "sawb  eng   2000\n     8.00* kbp/s  2.000 sec  AMR Wide-Band. Modes: none. Encoder vendor code: VOND\n"},
        {"AMR WB+", movieFile("soun", audioEntry("sawp", box("dawp", "VOND" + std::string(1, '\0')))),
            kRowAudio + "sawp  eng   2000\n     8.00* kbp/s  2.000 sec  AMR Wide-Band WB+. Encoder vendor code: VOND\n"},
        {"EVRC", movieFile("soun", audioEntry("sevc", box("devc", "VOND" + std::string(2, '\0')))),
            kRowAudio + "sevc  eng   2000\n     8.00* kbp/s  2.000 sec  EVRC (Enhanced Variable Rate Coder). Encoder vendor code: VOND\n"},
        {"QCELP", movieFile("soun", audioEntry("sqcp", box("dqcp", "VOND" + std::string(2, '\0')))),
            kRowAudio + "sqcp  eng   2000\n     8.00* kbp/s  2.000 sec  QCELP (Qualcomm Code Excited Linear Prediction). "
                        "Encoder vendor code: VOND\n"},
        {"SMV ends its line", movieFile("soun", audioEntry("ssmv", box("dsmv", "VOND" + std::string(2, '\0')))),
            kRowAudio + "ssmv  eng   2000\n     8.00* kbp/s  2.000 sec\n"},
        {"H.263 baseline", movieFile("vide", videoEntry("s263", box("d263", "VOND" + std::string("\0\x0A\0", 3)), 176, 144)),
            kRowVideo + "s263  eng   2000\n     8.00* kbp/s  2.000 sec  H.263 Baseline Profile, Level 10. Encoder vendor code: VOND\n"},
        {"H.263 profile 3", movieFile("vide", videoEntry("s263", box("d263", "VOND" + std::string("\0\x2D\x03", 3)), 176, 144)),
            kRowVideo + "s263  eng   2000\n     8.00* kbp/s  2.000 sec  H.263 Profile: 3, Level 45. Encoder vendor code: VOND\n"},
    };
}

TEST(CodecDetails, AudioAndVideoLines)
{
    const std::vector<Case> cases = codecCases();
    for (const Case& c : cases) EXPECT_EQ(trackLines(c.file), c.lines) << c.what;
    // A deep scan, which puts the sample entries' boxes into the table, reads the same.
    for (size_t i : {0, 6, 7}) EXPECT_EQ(trackLines(cases[i].file, true), cases[i].lines) << cases[i].what;
    // An iods whose audio profile is 0xFE makes an unknown object type a private one.
    EXPECT_EQ(trackLines(movieFile("soun", audioEntry("mp4a", esds(0xC5, 0x15, 0, 0, "")), iods(0xFE, 0xFF))),
        kRowAudio + "mp4a  eng   2000\n     8.00* kbp/s  2.000 sec  Private user object: 0xC5    channels: (2)\n");
}

// Every reader of the details and listings on files with a few bytes changed: whatever the bytes
// say, nothing is read outside the file and every run ends.
TEST(CodecDetails, ChangedBytesAreReadSafely)
{
    TempDir dir;
    // A fixed seed keeps the changed bytes the same from run to run.
    std::mt19937 random(19);
    std::vector<std::string> files;
    for (const Case& c : codecCases()) files.push_back(c.file);
    files.push_back(movieFile("soun", audioEntry("drms", esds(0x40, 0x15, 1, 1, "\x12\x10") + protection("mp4a")), iods(1, 2)));
    int listed = 0;
    for (const std::string& original : files) {
        for (int round = 0; round < 40; ++round) {
            std::string file = original;
            const int changes = 1 + int(random() % 4);
            // Positions run from 24 to just before the last 2000 bytes. The ftyp and the mdat
            // payload therefore never change, while the mdat header and every box in moov can.
            for (int k = 0; k < changes; ++k) file[24 + random() % (file.size() - 24 - 2000)] = char(random());
            // Rounds 9, 19, 29 and 39 also cut the file at a random length, possibly to nothing.
            if (round % 10 == 9) file.resize(random() % file.size());
            writeFile(dir.file("in.mp4"), file);
            ToolState s;
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            // Odd rounds scan deeply, so the damaged sample entries' boxes also reach the atom
            // table.
            scan_file(s, dir.file("in.mp4"), round % 2 == 1);
            // Only files the scan accepts, with at least one atom, go on to the readers and count
            // as listed.
            if (!s.stopped() && s.atomCount() > 0) {
                ++listed;
                print_atom_tree(s);
                print_movie_details(s, kDetailsTracks | kDetailsDates);
                list_itunes_items(s, "", true, 1);
                list_all_user_data(s);
            }
            testing::internal::GetCapturedStderr();
            testing::internal::GetCapturedStdout();
        }
    }
    // Most changes fall into payloads, which the scan accepts and the readers then parse.
    EXPECT_GT(listed, int(files.size()) * 10);
}

TEST(CodecDetails, ObjectDescriptorProfiles)
{
    TempDir dir;
    struct Case {
        std::string iods;
        bool present;
        uint8_t audio, visual;
    };
    // The first case has no iods, so present is false. The last four have an iods that is found
    // but not used, each leaving both profiles at 0xFF.
    const Case cases[] = {
        {"", false, 0xFF, 0xFF},
        {iods(0x29, 0x03), true, 0x29, 0x03},
        {fullBox("iods", 1, std::string("\x10\x07\x00\x4F\x01\x02\x03\x04\x05", 9)), true, 0xFF, 0xFF}, // version 1
        {fullBox("iods", 0, std::string("\x11\x07\x00\x4F\x01\x02\x03\x04\x05", 9)), true, 0xFF, 0xFF}, // another tag
        {fullBox("iods", 0, std::string("\x10\x06\x00\x4F\x01\x02\x03\x04", 8)), true, 0xFF, 0xFF},     // too short
        {fullBox("iods", 0, std::string("\x10\x07\x00\x4F\x01\x02", 6)), true, 0xFF, 0xFF},             // cut off
    };
    for (const Case& c : cases) {
        // The sample entry has no children, so the iods is the only thing that differs between
        // cases.
        writeFile(dir.file("in.mp4"), movieFile("soun", audioEntry("mp4a", ""), c.iods));
        ToolState s;
        testing::internal::CaptureStdout();
        scan_file(s, dir.file("in.mp4"), false);
        testing::internal::GetCapturedStdout();
        const ObjectDescriptorProfiles p = read_object_descriptor(s);
        EXPECT_EQ(p.present, c.present);
        EXPECT_EQ(p.audio, c.audio);
        EXPECT_EQ(p.visual, c.visual);
    }
}

TEST(CodecDetails, NameTables)
{
    // Unknown values print in hex without padding, such as "0x0" and "0xF6".
    const std::pair<uint8_t, const char*> visual[] = {{0x01, "Simple Profile, Level 1"}, {0x08, "Simple Profile, Level 0"},
        {0x12, "Simple Scalable Profile, Level 2"}, {0x34, "Main Profile, Level 4"}, {0x94, "Advanced Real Time Simple Profile, Level 4"},
        {0xE8, "Core Studio Profile, Level 4"}, {0xF0, "Advanced Simple Profile, Level 0"},
        {0xF7, "Advanced Simple Profile, Level 3b"}, {0xF6, "Unknown profile: 0xF6"}, {0x00, "Unknown profile: 0x0"}};
    for (const auto& [value, name] : visual) EXPECT_EQ(mpeg4_visual_profile_text(value), name) << int(value);
    int named = 0;
    // Counts the values from 0 to 255 whose name does not begin with "Unknown".
    for (int v = 0; v < 256; ++v) named += mpeg4_visual_profile_text(uint8_t(v)).rfind("Unknown", 0) != 0;
    EXPECT_EQ(named, 52);
    // Object type names begin with two spaces, and 0x20 gives an empty string.
    EXPECT_EQ(object_type_text(0x6E), "  JPEG2000");
    EXPECT_EQ(object_type_text(0xE1), "  3GPP2 QCELP (14K Voice)");
    EXPECT_EQ(object_type_text(0x20), "");
    // Bits 0 to 8 of the mode set name the modes: 0x0081 sets bits 0 and 7, 0x01FF sets all nine,
    // and an empty set prints "none".
    EXPECT_EQ(amr_modes_text(0x0081), "0, 7");
    EXPECT_EQ(amr_modes_text(0x01FF), "0, 1, 2, 3, 4, 5, 6, 7, 8");
    EXPECT_EQ(amr_modes_text(0), "none");
}

} // namespace
