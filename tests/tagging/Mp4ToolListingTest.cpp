/*
 * Tests the mp4 tool's listing and extraction functions against small M4A and 3GP files built in
 * memory. The Listing fixture writes a file into its own temp folder, scans it into a ToolState
 * with stdout silenced, and output() captures whatever a listing call prints, dropping a leading
 * UTF-8 byte order mark. Tests that add atoms first recompute lengths, write a second file and
 * scan it into a fresh ToolState, so the listing reads what was really written. Extraction tests
 * check the names given to artwork and attachment files, and that links planted under those names
 * are not written through.
 */
#include "tagging/mp4_tool/Artwork.h"
#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/FileScan.h"
#include "tagging/mp4_tool/FileWriter.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/Listing.h"
#include "tagging/mp4_tool/ListingHooks.h"
#include "tagging/mp4_tool/Uuid.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/Mp4Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/Mp4ToolRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vorn::test;
using namespace vorn::mp4_tool;

namespace {

// Builds an ilst item: a box named `name` holding a full "data" box. `type` is passed as that
// box's full-box field, and a zero 32-bit word comes before the value.
std::string item(const char* name, uint32_t type, const std::string& value)
{
    return mp4::box(name, mp4::fullBox("data", type, mp4::be32(0) + value));
}

// Only a mark at the very start is dropped; a mark later in the text is left in place.
std::string withoutBom(const std::string& text) { return text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text; }

// The tool's own uuid atom for `name` carrying a file attachment.
std::string toolAttachment(const char* name, const std::string& suffix, const std::string& data)
{
    // 17 bytes are filled, but only the first 16 go into the atom.
    uint8_t u[17];
    uuid_for_atom_name(reinterpret_cast<const uint8_t*>(name), u);
    uuid_swap_byte_order(u);
    const std::string description = "notes";
    // Value layout: a 32-bit description length and the description, then a one-byte suffix length
    // and the suffix, then a one-byte mime length and the mime type (15 is the length of
    // "application/zip"), then a 32-bit data length and the data.
    const std::string value = mp4::be32(uint32_t(description.size())) + description + char(suffix.size()) + suffix + char(15)
        + "application/zip" + mp4::be32(uint32_t(data.size())) + data;
    // Atom body: 16 uuid bytes, the four-character name, two 32-bit words, then the value.
    return mp4::box("uuid", std::string(reinterpret_cast<const char*>(u), 16) + name + mp4::be32(88) + mp4::be32(0) + value);
}

// A 3GP user-data asset: a full box with a zero version/flags field around the payload.
std::string asset(const char* name, const std::string& payload) { return mp4::fullBox(name, 0, payload); }

class Listing : public testing::Test {
protected:
    TempDir dir;
    ToolState s;
    // Only the JPEG start and APP0 markers followed by filler; enough for the tests to expect a
    // .jpg name.
    std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg";
    std::string png = makePng(2, 2);

    // Each call rewrites in.m4a. A failed ASSERT here leaves only this helper, not the calling
    // test.
    void scan(const mp4::TinyOptions& o)
    {
        writeFile(dir.file("in.m4a"), mp4::tinyM4a(o));
        testing::internal::CaptureStdout();
        scan_file(s, dir.file("in.m4a"), false);
        testing::internal::GetCapturedStdout();
        ASSERT_FALSE(s.stopped());
    }
    // Stripping the mark lets each test compare listing lines whether or not a mark was printed
    // before them.
    template <typename F>
    std::string output(F&& f)
    {
        testing::internal::CaptureStdout();
        f();
        return withoutBom(testing::internal::GetCapturedStdout());
    }
};

// At level 1 each item is decoded by kind. For example, the trkn bytes 0,0 | 0x0005 | 0x000C read
// as "5 of 12", gnre 0x0011 = 17 prints as Reggae, and stik 10 prints as TV Show. The two covr
// atoms hold four data boxes between them and are summed into one line.
TEST_F(Listing, ItemsByKind)
{
    // A JPEG whose first marker is a table, not JFIF or Exif: embedded as JPEG, so named as one.
    const std::string tableFirstJpeg = std::string("\xFF\xD8\xFF\xDB\0\x43", 6) + std::string(20, 'q');
    const std::string items = item("trkn", 0, std::string("\0\0\0\x05\0\x0C\0\0", 8)) + item("disk", 0, std::string("\0\0\0\x02\0\0", 6))
        + item("gnre", 0, std::string("\0\x11", 2)) + item("tmpo", 21, mp4::be16(120)) + item("rtng", 21, "\x01")
        + item("cpil", 21, "\x01") + item("stik", 21, "\x0A") + item("sfID", 21, mp4::be32(143462))
        + item("xtra", 0, std::string(20, '\x01')) + item("covr", 13, jpeg)
        + mp4::box("covr", mp4::fullBox("data", 14, mp4::be32(0) + png) + mp4::fullBox("data", 0, mp4::be32(0) + "BMxx")
            + mp4::fullBox("data", 13, mp4::be32(0) + tableFirstJpeg));
    scan(with<mp4::TinyOptions>([&](auto& o) { o.extraItems = items; }));
    EXPECT_EQ(output([&] { list_itunes_items(s, dir.file("x"), false, 1); }),
        "Atom \"\xC2\xA9nam\" contains: Tiny\n"
        "Atom \"trkn\" contains: 5 of 12\n"
        "Atom \"disk\" contains: 2\n"
        "Atom \"gnre\" contains: Reggae\n"
        "Atom \"tmpo\" contains: 120\n"
        "Atom \"rtng\" contains: Explicit Content\n"
        "Atom \"cpil\" contains: true\n"
        "Atom \"stik\" contains: TV Show\n"
        "Atom \"sfID\" contains: Japan (143462)\n"
        "Atom \"xtra\" contains: hex 0x01010101 01010101 01010101 01010101 01010101 \n"
        "Atom \"covr\" contains: 4 pieces of artwork\n");
    // At level 20 only extraction lines appear, one per piece in order. Each file is the base plus
    // "_artwork_N", with an extension chosen from the data: type 13 gives .jpg, type 14 gives
    // .png, and type 0 ("BMxx") gives none.
    const std::string extracted = output([&] { list_itunes_items(s, dir.file("x"), false, 20); });
    EXPECT_EQ(extracted, "Extracted artwork to file: " + dir.file("x_artwork_1.jpg") + "\nExtracted artwork to file: "
            + dir.file("x_artwork_2.png") + "\nExtracted artwork to file: " + dir.file("x_artwork_3")
            + "\nExtracted artwork to file: " + dir.file("x_artwork_4.jpg") + "\n");
    EXPECT_EQ(readFile(dir.file("x_artwork_1.jpg")), jpeg);
    EXPECT_EQ(readFile(dir.file("x_artwork_2.png")), png);
    EXPECT_EQ(readFile(dir.file("x_artwork_3")), "BMxx");
    // Too long a base extracts nothing.
    EXPECT_EQ(output([&] { list_itunes_items(s, dir.path().string() + "/" + std::string(1020, 'b'), false, 20); }), "");
}

// Artwork files are made new: a link planted under the predictable name is not followed, the
// other pieces are still extracted.
TEST_F(Listing, ArtworkIsNeverWrittenThroughAPlantedLink)
{
    writeFile(dir.file("victim/precious.txt"), "keep me");
    struct Case {
        const char* name;
        std::string target;
    };
    // A link to an existing file, and a dangling link to a name that does not exist yet.
    const std::vector<Case> cases = {
        {"link to a file", dir.file("victim/precious.txt")},
        {"link to a free name", dir.file("victim/new.jpg")},
    };
    scan(with<mp4::TinyOptions>([&](auto& o) {
        o.extraItems = mp4::box("covr", mp4::fullBox("data", 13, mp4::be32(0) + jpeg) + mp4::fullBox("data", 14, mp4::be32(0) + png));
    }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string planted = dir.file("x_artwork_1.jpg"), second = dir.file("x_artwork_2.png");
        // Both names are cleared so create_symlink can succeed and the second piece is written
        // afresh in each case.
        fs::remove(planted);
        fs::remove(second);
        fs::create_symlink(c.target, planted);
        const std::string extracted = output([&] { list_itunes_items(s, dir.file("x"), false, 20); });
        // Opening the planted name fails with the EEXIST text. The second piece is still
        // extracted.
        EXPECT_EQ(extracted, "VM error trying to fopen " + planted + ": File exists\nExtracted artwork to file: " + second + "\n");
        EXPECT_TRUE(fs::is_symlink(planted));
        EXPECT_EQ(fs::read_symlink(planted), c.target);
        EXPECT_EQ(readFile(dir.file("victim/precious.txt")), "keep me");
        // Even the dangling link's target must not be created through the link.
        EXPECT_FALSE(fs::exists(dir.file("victim/new.jpg")));
        EXPECT_EQ(readFile(second), png);
    }
}

// Missing bytes read as zero. A 4-byte trkn gives track 5 with no total, and an empty disk gives
// 0. Neither odd-length gnre gets a name; the figure printed is the first two bytes read
// big-endian and zero-padded: 0x11,(0) → 4352 and 0,0x11 → 17.
TEST_F(Listing, ShortNumberValuesReadAsZerosPastTheirEnd)
{
    const std::string items = item("trkn", 0, std::string("\0\0\0\x05", 4)) + item("disk", 0, "")
        + item("gnre", 0, "\x11") + item("gnre", 0, std::string("\0\x11\0", 3));
    scan(with<mp4::TinyOptions>([&](auto& o) { o.extraItems = items; }));
    EXPECT_EQ(output([&] { list_itunes_items(s, "", false, 1); }),
        "Atom \"\xC2\xA9nam\" contains: Tiny\n"
        "Atom \"trkn\" contains: 5\n"
        "Atom \"disk\" contains: 0\n"
        "Atom \"gnre\" contains:  out of bound value - 4352\n"
        "Atom \"gnre\" contains:  out of bound value - 17\n");
}

TEST_F(Listing, GenreOutOfBoundAndByteOrderMarkOnce)
{
    // A gnre of 0 has no genre name and is printed as out of bound.
    scan(with<mp4::TinyOptions>([&](auto& o) { o.extraItems = item("gnre", 0, std::string("\0\0", 2)); }));
    // The table is printed first so that any mark goes out with it. The second listing, captured
    // without stripping, must then carry none.
    output([&] { print_atom_table(s); });
    testing::internal::CaptureStdout();
    list_itunes_items(s, "", false, 1);
    const std::string second = testing::internal::GetCapturedStdout();
    EXPECT_EQ(second, "Atom \"\xC2\xA9nam\" contains: Tiny\nAtom \"gnre\" contains:  out of bound value - 0\n");
}

// In a fresh process (the test program started again), the mark comes before the first listing
// line and never again.
TEST_F(Listing, ByteOrderMarkOncePerProcess)
{
    scan(mp4::TinyOptions{});
    // The child runs this test again with a folder of its own: it writes to the parent's file,
    // named in the environment it inherits, and removes its own folder.
    const char* const kOut = "VORN_TEST_LISTING_OUT";
    ::setenv(kOut, dir.file("listing.txt").c_str(), 0);
    const std::string out = std::getenv(kOut);
    // The "threadsafe" style runs the test program again for this test alone, so the child starts
    // with fresh process state. That fresh state is what a per-process mark needs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, 1) < 0) std::_Exit(2);
            print_atom_table(s);
            list_itunes_items(s, "", false, 1);
            print_brands(dir.file("in.m4a"));
            std::fflush(stdout);
            std::error_code ignored;
            fs::remove_all(dir.path(), ignored);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    ::unsetenv(kOut);
    const std::string text = readFile(out);
    // The mark must be followed directly by the table's first line. Searching from offset 3 then
    // finds no second mark.
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF" "0  -  Atom \"ftyp\"", 0), 0u) << text.substr(0, 40);
    EXPECT_EQ(text.find("\xEF\xBB\xBF", 3), std::string::npos);
    EXPECT_NE(text.find("Atom \"\xC2\xA9nam\" contains: Tiny\n"), std::string::npos);
    EXPECT_NE(text.find(" Major Brand: M4A "), std::string::npos);
}

TEST_F(Listing, AtomTreeAndTable)
{
    // mdat is placed last and its length runs to the end of the file, which the tree shows as
    // "(0*)".
    scan(with<mp4::TinyOptions>([&](auto& o) { o.mdatFirst = false; o.mdatToEnd = true; o.withTags = false; }));
    const std::string tree = output([&] { print_atom_tree(s); });
    // ftyp takes bytes 0–27 and moov starts at 28; mvhd at 36 sits right after moov's 8-byte
    // header.
    EXPECT_EQ(tree.rfind("Atom ftyp @ 0 of size: 28, ends @ 28\nAtom moov @ 28 of size: ", 0), 0u) << tree;
    EXPECT_NE(tree.find("     Atom mvhd @ 36 of size: 108, ends @ 144\n"), std::string::npos);
    EXPECT_NE(tree.find("(0*), ends @ " + std::to_string(s.sourceSize) + "\n\t\t\t (*)denotes length of atom goes to End-of-File\n"),
        std::string::npos);
    // The printed atom count is one less than the state's atomCount().
    EXPECT_NE(tree.find("\nTotal size: " + std::to_string(s.sourceSize) + " bytes; " + std::to_string(s.atomCount() - 1)
                  + " atoms total.\nMedia data: 308 bytes; "),
        std::string::npos);
    EXPECT_EQ(s.mediaDataTotal, 308u);
    // 117 characters = "waste.\n" (7) plus two rules of 54 dashes and a newline (55 each).
    EXPECT_EQ(tree.substr(tree.size() - 117), "waste.\n" + std::string(54, '-') + "\n" + std::string(54, '-') + "\n");
    const std::string table = output([&] { print_atom_table(s); });
    EXPECT_EQ(table.rfind("0  -  Atom \"ftyp\" (level 1) has next atom at #1\n1  -  Atom \"moov\" (level 1) has next atom at #2\n", 0), 0u);
    // One line per atom plus one more.
    EXPECT_EQ(lineCount(table), s.atomCount() + 1);
}

TEST_F(Listing, AtomTreeReportsTrailingZeros)
{
    // 40 zero bytes appended after the last atom.
    scan(with<mp4::TinyOptions>([&](auto& o) { o.trailingZeros = 40; }));
    const std::string tree = output([&] { print_atom_tree(s); });
    EXPECT_NE(tree.find(" waste.\nGapless playback null space at end of file: 40 bytes.\n---"), std::string::npos) << tree;
}

TEST(ListingHelpers, DurationsAndSums)
{
    // Hours appear only from one hour up, and seconds are not zero-padded. For example, 60 gives
    // "01:0.00" and 3725.25 = 1 h 2 min 5.25 s.
    EXPECT_EQ(format_duration(75.5), "01:15.50");
    EXPECT_EQ(format_duration(3725.25), "01:02:05.25");
    EXPECT_EQ(format_duration(60), "01:0.00");
    EXPECT_EQ(format_duration(0.5), "0:0.50");
    // Figures from a file: negative, not a number, or beyond any whole number of seconds.
    EXPECT_EQ(format_duration(-3), "0:0.00");
    EXPECT_EQ(format_duration(std::nan("")), "0:0.00");
    // Only some text is required for a figure too large for a whole number of seconds.
    EXPECT_FALSE(format_duration(1e300).empty());
}

TEST_F(Listing, ItemValueBoundedByTheFile)
{
    scan(mp4::TinyOptions{});
    // The path uses the single byte 0xA9 for ©, as stored in the file.
    const int data = find_atom(s, "moov.udta.meta.ilst.\xA9nam.data", FindOptions{});
    ASSERT_GE(data, 0);
    EXPECT_EQ(output([&] { print_item_data(s, data); }), "Tiny\n");
    // A length beyond the file (a table entry that no longer matches it) reads nothing.
    s.atoms[size_t(data)].length = uint64_t(1) << 40;
    EXPECT_EQ(output([&] { print_item_data(s, data); }), "\n");
}

TEST_F(Listing, SumOfAtomLengths)
{
    scan(with<mp4::TinyOptions>([&](auto& o) { o.mdat64 = true; }));
    // The sum covers every atom of that name, read here with a 64-bit size header.
    EXPECT_EQ(sum_atom_lengths(s, "mdat"), 316u);
    EXPECT_EQ(sum_atom_lengths(s, "free"), 8u);
}

TEST_F(Listing, ToolUuidAtoms)
{
    scan(mp4::TinyOptions{});
    // The uuid atom is added under meta and written out before listing.
    set_uuid_atom(s, "moov.udta.meta", "note", 1, "hello");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(compute_atom_lengths(s));
    ASSERT_TRUE(write_file(s, dir.file("in.m4a"), dir.file("out.m4a")));
    testing::internal::GetCapturedStdout();
    ToolState again;
    testing::internal::CaptureStdout();
    scan_file(again, dir.file("out.m4a"), false);
    testing::internal::GetCapturedStdout();
    // The expected uuid is derived the way the tool derives it, then formatted as 36 characters
    // plus a NUL.
    uint8_t u[17];
    uuid_for_atom_name(reinterpret_cast<const uint8_t*>("note"), u);
    uuid_host h;
    std::memcpy(&h, u, 16);
    char text[37];
    uuid_format(h, text);
    EXPECT_EQ(output([&] { list_uuid_atoms(again, 1); }),
        std::string("Atom uuid=") + text + " (VM uuid for \"note\") contains: hello\n");
}

TEST_F(Listing, UserDataAssets)
{
    scan(with<mp4::TinyOptions>([&](auto& o) { o.brand = "3gp6"; o.withTags = false; }));
    // titl is stored at movie level in UTF-8. The second call stores auth for track 1 with the
    // flag set, listed as utf16.
    set_3gp_asset(s, "titl", "Hello", 0, pack_language("eng"), false);
    set_3gp_asset(s, "auth", "\xC3\xA9", 1, pack_language("fre"), true);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(compute_atom_lengths(s));
    ASSERT_TRUE(write_file(s, dir.file("in.m4a"), dir.file("out.m4a")));
    testing::internal::GetCapturedStdout();
    ToolState again;
    testing::internal::CaptureStdout();
    scan_file(again, dir.file("out.m4a"), false);
    testing::internal::GetCapturedStdout();
    // The full listing shows the track-level asset before the movie-level one.
    EXPECT_EQ(output([&] { list_all_user_data(again); }),
        "User data; level: track=1; atom \"auth\" [lang=fre (utf16)] : \xC3\xA9\n"
        "User data; level: movie; atom \"titl\" [lang=eng (utf8)] : Hello\n");
    // Only movie-level assets are listed here.
    EXPECT_EQ(output([&] { list_movie_user_data(again, false); }), "User data \"titl\" [lang=eng (utf8)] : Hello\n");
}

TEST_F(Listing, UuidAttachmentsExtractedUnderSafeNames)
{
    // "evil" has a suffix that climbs out of the folder and must be refused. "ctrl" has six suffix
    // bytes (".a/b", 0x01 and a NUL); the slash, 0x01 and the NUL each become '_', giving
    // ".a_b__".
    const std::string meta = toolAttachment("file", ".zip", "PK-data") + toolAttachment("evil", "/../../x", "bad")
        + toolAttachment("ctrl", std::string(".a/b\x01", 6), "odd");
    scan(with<mp4::TinyOptions>([&](auto& o) { o.extraMeta = meta; }));
    const std::string listed = output([&] { list_uuid_atoms(s, 1); });
    EXPECT_NE(listed.find(" (VM uuid for \"file\") contains: FILE.zip; mime-type=application/zip; description=notes\n"),
        std::string::npos)
        << listed;
    testing::internal::CaptureStderr();
    // Level 21 extracts each attachment to the input's base plus "-<name>-uuid" and the suffix.
    // The refused one is reported on stderr.
    const std::string extracted = output([&] { list_uuid_atoms(s, 21); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(extracted, "Extracted uuid=file attachment (mime-type=application/zip) to file: " + dir.file("in-file-uuid.zip")
            + "\nExtracted uuid=ctrl attachment (mime-type=application/zip) to file: " + dir.file("in-ctrl-uuid.a_b__") + "\n");
    EXPECT_NE(err.find("uuid=evil"), std::string::npos);
    EXPECT_EQ(readFile(dir.file("in-file-uuid.zip")), "PK-data");
    EXPECT_EQ(readFile(dir.file("in-ctrl-uuid.a_b__")), "odd");
    // Only the three files of the folder: nothing was written outside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
    // A given base replaces the input's name.
    EXPECT_NE(output([&] { list_uuid_atoms(s, 21, dir.file("out")); }).find(dir.file("out-file-uuid.zip")), std::string::npos);
    // A name planted beforehand (a link to a file of the user's) is not written through.
    TempDir elsewhere;
    // The victim lives in a separate folder, so its content can be checked apart from the
    // extraction folder.
    writeFile(elsewhere.file("victim"), "the user's own");
    fs::remove(dir.file("in-file-uuid.zip"));
    fs::create_symlink(elsewhere.file("victim"), dir.file("in-file-uuid.zip"));
    EXPECT_NE(output([&] { list_uuid_atoms(s, 21); }).find("VM error trying to fopen " + dir.file("in-file-uuid.zip")),
        std::string::npos);
    EXPECT_EQ(readFile(elsewhere.file("victim")), "the user's own");
}

TEST_F(Listing, MoreUserDataKinds)
{
    // The packed language code, stored as 16 bits.
    const std::string eng = mp4::be16(pack_language("eng"));
    // loci layout: language, NUL-ended name, role byte 3 (printed as reserved), then longitude
    // 0x00018000 and latitude 0xFFFF0000 as 16.16 fixed point (1.5 and −1.0), zero altitude, then
    // body and notes.
    const std::string loci = eng + std::string("Home\0", 5) + '\3' + mp4::be32(0x00018000) + mp4::be32(0xFFFF0000) + mp4::be32(0)
        + std::string("earth\0", 6) + std::string("a note\0", 7);
    // Two keywords: a length of 3 with "one" read as UTF-8, and a length of 4 starting FE FF read
    // as UTF-16 "A".
    const std::string kywd = eng + '\2' + "\3one" + std::string("\4\xFE\xFF\0A", 5);
    // hnti wraps an "rtp " box whose text is printed as is, with no newline of its own. albm ends
    // with track byte 7, and yrrc holds the year as 16 bits.
    const std::string udta = asset("kywd", kywd) + asset("loci", loci) + asset("rtng", "BBFC" + std::string("PG  ") + eng + "ok")
        + asset("clsf", "MPAA" + mp4::be16(3) + eng + "teen") + mp4::box("hnti", mp4::box("rtp ", "sdp text"))
        + asset("albm", eng + std::string("Disc\0\x07", 6)) + asset("yrrc", mp4::be16(2001));
    scan(with<mp4::TinyOptions>([&](auto& o) { o.extraUserData = udta; o.brand = "3gp6"; o.withTags = false; }));
    EXPECT_EQ(output([&] { list_movie_user_data(s, false); }),
        "User data \"kywd\" [Keyword count=2 lang=eng] (utf8): one (utf16): A\n"
        "User data \"loci\" [lang=eng] (utf8) Location: Home (Role: [reserved]) [Long 1.500000 Lat -1.000000 Alt 0.000000  "
        "Body: earth] Notes: a note\n"
        "User data \"rtng\" [Rating Entity=BBFC | Criteria=PG   lang=eng (utf8)] : ok\n"
        "User data \"clsf\" [Classification Entity=MPAA | Index=3 lang=eng (utf8)] : teen\n"
        "User data \"hnti\" for rtp :\nsdp text"
        "User data \"albm\" [lang=eng (utf8)] : Disc  |  Track: 7\n"
        "User data \"yrrc\" : 2001\n");
}

} // namespace
