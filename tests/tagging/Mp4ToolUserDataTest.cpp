// Reverse-DNS items, the higher-resolution uuid of AVC tracks and the user data dump.
#include "tagging/mp4_tool/Artwork.h"
#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/FileScan.h"
#include "tagging/mp4_tool/FileWriter.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Mp4Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/Mp4ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace vorn::test;
using namespace vorn::mp4_tool;

namespace {

// Drives the tool's tag functions in process on small generated files. Each test scans a file into
// a ToolState and changes it through one function. Where output is checked, it computes atom
// lengths, writes a copy to out and reads the boxes back with the fixture parsers. The fixture
// captures stdout around scanning and writing so the tool's messages can be matched. Reverse-DNS
// items, the ipod uuid in avc1 entries, HFS type codes and the dump of moov.udta are each checked
// where the tool accepts the change and where it refuses it.
class UserData : public testing::Test {
protected:
    TempDir dir;
    std::string media = dir.file("in.m4a");
    std::string out = dir.file("out.m4a");

    // deep is passed straight to scan_file; the withoutDeepScan case below shows add_ipod_uuid
    // failing after a shallow scan.
    ToolState scan(const std::string& path, bool deep = false)
    {
        ToolState s;
        // The scan prints its progress; it is kept in log rather than mixed into the test output.
        testing::internal::CaptureStdout();
        scan_file(s, path, deep);
        log = testing::internal::GetCapturedStdout();
        return s;
    }
    // Writes the table to `out`; the text the tool printed.
    std::string write(ToolState& s)
    {
        testing::internal::CaptureStdout();
        // Lengths must be computed before write_file, as in every write in these tests, and the &&
        // skips the write when they fail; the source is the path the state was scanned from.
        const bool ok = compute_atom_lengths(s) && write_file(s, s.sourcePath, out);
        const std::string text = testing::internal::GetCapturedStdout();
        // A failed write is reported with the tool's text, yet the text is still returned so the
        // caller's later checks run and fail on their own.
        EXPECT_TRUE(ok) << text;
        return text;
    }
    std::string log;
};

TEST_F(UserData, ReverseDnsItemsAreMadeReplacedAndRemoved)
{
    writeFile(media, mp4::tinyM4a());
    ToolState s = scan(media);
    // A result of zero or more marks success; the iTunes item uses the tool's domain constant, the
    // other a plain domain string.
    ASSERT_GE(set_reverse_dns_item(s, "iTunNORM", "first", 1, kITunesReverseDnsDomain), 0);
    ASSERT_GE(set_reverse_dns_item(s, "note", "one", 1, "org.example"), 0);
    write(s);
    std::string written = readFile(out);
    auto item = mp4::findBox(written, "moov.udta.meta.ilst.----");
    ASSERT_TRUE(item);
    // The first ---- item must be exactly mean, name and one data atom of type 1 whose payload is
    // four zero bytes and then the value.
    EXPECT_EQ(written.substr(item->offset, size_t(item->size)),
        mp4::box("----", mp4::fullBox("mean", 0, "com.apple.iTunes") + mp4::fullBox("name", 0, "iTunNORM")
                + mp4::fullBox("data", 1, mp4::be32(0) + "first")));

    // Scanned again: the iTunes item keeps one value, the other domain gathers values.
    writeFile(media, written);
    ToolState again = scan(media);
    // After the rescan the iTunes item's value is replaced in place, while the org.example item
    // gains a second data atom, as the four children of ----[2] show.
    ASSERT_GE(set_reverse_dns_item(again, "iTunNORM", "second", 1, kITunesReverseDnsDomain), 0);
    ASSERT_GE(set_reverse_dns_item(again, "note", "two", 1, "org.example"), 0);
    write(again);
    written = readFile(out);
    EXPECT_EQ(boxTypes(mp4::childBoxes(written, "moov.udta.meta.ilst.----[1]")), (std::vector<std::string>{"mean", "name", "data"}));
    auto value = mp4::findBox(written, "moov.udta.meta.ilst.----[1].data");
    // 16 skips the data atom's 8-byte header, its 4 version and flag bytes and the 4 zero bytes,
    // leaving only the value.
    EXPECT_EQ(written.substr(value->offset + 16, size_t(value->size) - 16), "second");
    EXPECT_EQ(boxTypes(mp4::childBoxes(written, "moov.udta.meta.ilst.----[2]")),
        (std::vector<std::string>{"mean", "name", "data", "data"}));

    // An empty value removes the item of that domain only.
    writeFile(media, written);
    ToolState third = scan(media);
    // Both calls report a negative result; the second names a domain that has no item, so the
    // iTunes item survives as the only ---- item.
    EXPECT_LT(set_reverse_dns_item(third, "note", "", 1, "org.example"), 0);
    EXPECT_LT(set_reverse_dns_item(third, "iTunNORM", std::nullopt, 1, "org.other"), 0);
    write(third);
    written = readFile(out);
    EXPECT_TRUE(mp4::findBox(written, "moov.udta.meta.ilst.----[1]"));
    EXPECT_FALSE(mp4::findBox(written, "moov.udta.meta.ilst.----[2]"));
}

TEST_F(UserData, ReverseDnsItemsNeedAnITunesStyleFile)
{
    // The 3gp6 brand is enough for the call to be refused with a message and leave modified false.
    writeFile(media, mp4::tinyM4a(with<mp4::TinyOptions>([](auto& o) { o.brand = "3gp6"; })));
    ToolState s = scan(media);
    testing::internal::CaptureStdout();
    EXPECT_LT(set_reverse_dns_item(s, "note", "x", 1, "org.example"), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("It is not supported on 3gp/amc files."), std::string::npos);
    EXPECT_FALSE(s.modified);
}

// A one-track file whose sample entry is avc1 with the given size and avcC profile and level.
std::string avcFile(uint16_t width, uint16_t height, uint8_t profile, uint8_t level)
{
    const std::string tiny = mp4::tinyM4a();
    // The first four avcC bytes are the configuration version, the profile, the compatibility byte
    // and the level, which is where the tool reads profile and level.
    const std::string avcC = mp4::box("avcC", std::string{1, char(profile), 0, char(level)} + std::string(3, '\xE1'));
    // The visual sample entry: six reserved bytes, data reference index 1, 16 zero bytes, width,
    // height, then the 50 bytes of its remaining fixed fields, with avcC as the only child.
    const std::string avc1 = mp4::box("avc1", std::string(6, '\0') + mp4::be16(1) + std::string(16, '\0') + mp4::be16(width)
            + mp4::be16(height) + std::string(50, '\0') + avcC);
    return mp4::replaceBox(tiny, "moov.trak.mdia.minf.stbl.stsd", mp4::fullBox("stsd", 0, mp4::be32(1) + avc1));
}

TEST_F(UserData, IpodUuidGoesIntoQualifyingAvcEntriesOnce)
{
    struct Case {
        const char* name;
        uint16_t width, height;
        uint8_t profile, level;
        bool deep;
        const char* message; // nullptr: added
    };
    // 640x480 is 40 by 30 macroblocks of 16 pixels, 1200, and is accepted; profile 77 or level 31
    // is refused on profile/level, 1280x720 on the macroblock count.
    const Case cases[] = {
        {"baseline640x480", 640, 480, 66, 30, true, nullptr},
        {"mainProfile", 640, 480, 77, 30, true, "profile/level was too high"},
        {"level31", 640, 480, 66, 31, true, "profile/level was too high"},
        {"tooFewMacroblocks", 320, 240, 66, 30, true, "not in the required range (300-1200)"},
        {"tooManyMacroblocks", 1280, 720, 66, 30, true, "not in the required range (300-1200)"},
        {"withoutDeepScan", 640, 480, 66, 30, false, "An error occured trying to create the ipod uuid atom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(media, avcFile(c.width, c.height, c.profile, c.level));
        ToolState s = scan(media, c.deep);
        testing::internal::CaptureStdout();
        const bool added = add_ipod_uuid(s, 1);
        const std::string text = testing::internal::GetCapturedStdout();
        EXPECT_EQ(added, c.message == nullptr) << text;
        if (c.message) {
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
            EXPECT_FALSE(s.modified);
            continue;
        }
        testing::internal::CaptureStdout();
        // A second call on the same state must refuse, so the uuid goes into an entry only once.
        EXPECT_FALSE(add_ipod_uuid(s, 1));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "the ipod higher-resolution uuid is already present.\n");
        write(s);
        const std::string written = readFile(out);
        const std::string entry = "moov.trak.mdia.minf.stbl.stsd.avc1";
        EXPECT_EQ(boxTypes(mp4::childBoxes(written, entry)), (std::vector<std::string>{"avcC", "uuid"}));
        auto uuid = mp4::findBox(written, entry + ".uuid");
        ASSERT_TRUE(uuid);
        // 28 bytes: the 8-byte header, a 16-byte extended type and a 32-bit value of 1.
        EXPECT_EQ(written.substr(uuid->offset, size_t(uuid->size)),
            mp4::be32(28) + "uuid" + "\x6b\x68\x40\xf2\x5f\x24\x4f\xc5\xba\x39\xa5\x1b\xcf\x03\x23\xf3" + mp4::be32(1));
        expectChunksKept(readFile(media), written);
        // Found again on a deep scan of the result.
        ToolState again = scan(out, true);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(add_ipod_uuid(again, 1));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "the ipod higher-resolution uuid is already present.\n");
    }
}

TEST_F(UserData, HfsTypeCodeByContentAndName)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool deep;
        const char* output;
        bool audiobook;
        const char* code;
    };
    // Audio gets M4A only with a .mp4 output name, in any case, and otherwise an empty code unless
    // audiobook mode asks for M4B; video gets M4V with any name, after a shallow or a deep scan.
    const Case cases[] = {
        {"audioMp4", mp4::tinyM4a(), false, "out.mp4", false, "M4A "},
        {"audioUpperCaseName", mp4::tinyM4a(), false, "OUT.MP4", false, "M4A "},
        {"audioOtherName", mp4::tinyM4a(), false, "out.m4a", false, ""},
        {"audiobookMode", mp4::tinyM4a(), false, "out.m4a", true, "M4B "},
        {"videoOtherName", avcFile(640, 480, 66, 30), false, "out.m4v", false, "M4V "},
        {"videoDeepScan", avcFile(640, 480, 66, 30), true, "out.mp4", false, "M4V "},
    };
    for (const Case& c : cases) {
        writeFile(media, c.bytes);
        const ToolState s = scan(media, c.deep);
        EXPECT_EQ(hfs_type_code(s, media, dir.file(c.output), c.audiobook), c.code) << c.name;
    }
}

TEST_F(UserData, DumpCopiesTheUserDataAtom)
{
    const std::string bytes = mp4::tinyM4a();
    writeFile(media, bytes);
    ToolState s = scan(media);
    testing::internal::CaptureStdout();
    const std::string path = dump_user_data(s);
    const std::string text = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(path.empty());
    // The dump goes beside the source: its path starts with the source's stem followed by -dump-
    // and ends in .raw.
    EXPECT_EQ(path.rfind(dir.file("in-dump-"), 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".raw");
    EXPECT_EQ(text, " Metadata dumped to " + path + "\n");
    auto udta = mp4::findBox(bytes, "moov.udta");
    // The dumped file holds exactly the bytes of moov.udta, its header included.
    EXPECT_EQ(readFile(path), bytes.substr(udta->offset, size_t(udta->size)));

    // Without tags the file has no udta, so the dump returns an empty path and prints an error.
    writeFile(media, mp4::tinyM4a(with<mp4::TinyOptions>([](auto& o) { o.withTags = false; })));
    ToolState bare = scan(media);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(dump_user_data(bare).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "VornMP4 error: no moov.udta atom was found to dump out to file.\n");
}

} // namespace
