/*
 * Tests the MPEG-4 scanner and the edits built on its atom table. Each Scan test writes fixture
 * bytes to a temporary file and calls scan_file into a ToolState. It then looks atoms up with
 * find_atom and edits them with the set_, remove_ and move_ functions, checking the tree links and
 * the captured messages. Some tests go on to compute_atom_lengths and write_file and parse the
 * written bytes, or scan them again. The WriteRefusals cases run the whole tool through
 * runMp4Tool, to check that a refused artwork write reports on standard error and leaves no output
 * file.
 */
#include "tagging/mp4_tool/Artwork.h"
#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/Uuid.h"
#include "tagging/mp4_tool/FileScan.h"
#include "tagging/mp4_tool/FileWriter.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/KnownAtoms.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/Mp4Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/Mp4ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using namespace vorn::test;
using namespace vorn::mp4_tool;

namespace {

class Scan : public testing::Test {
protected:
    TempDir dir;
    std::string media = dir.file("in.m4a");
    ToolState s;

    // The fixture's state s is kept between calls, so tests that scan more than once reset it to a
    // fresh ToolState first. The output of each scan replaces what out and err held before.
    void scan(const std::string& bytes, bool deep = false)
    {
        writeFile(media, bytes);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        scan_file(s, media, deep);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
    }
    std::string out, err;
};

TEST_F(Scan, TinyFileTable)
{
    scan(mp4::tinyM4a());
    ASSERT_FALSE(s.stopped()) << err;
    EXPECT_EQ(s.metadataStyle, kStyleITunes);
    int stco = find_atom(s, "moov.trak.mdia.minf.stbl.stco", {});
    ASSERT_GE(stco, 0);
    // stco sits at level 6, counting moov as 1, then trak, mdia, minf, stbl and stco.
    EXPECT_EQ(s.atoms[size_t(stco)].ancillary, 1u);
    EXPECT_EQ(s.atoms[size_t(stco)].level, 6);
    int stsd = find_atom(s, "moov.trak.mdia.minf.stbl.stsd", {});
    EXPECT_EQ(s.atoms[size_t(stsd)].ancillary, four_cc("mp4a"));
    EXPECT_LT(find_atom(s, "moov.trak.mdia.minf.stbl.stsd.mp4a", {}), 0); // not descended without a deep scan
    int hdlr = find_atom(s, "moov.udta.meta.hdlr", with<FindOptions>([&](auto& o) { o.atomClass = kFullBox; }));
    EXPECT_EQ(s.atoms[size_t(hdlr)].ancillary, four_cc("mdir"));
    // Values are found inside an atom only: the handler type, a 16-bit value, nothing past it.
    const AtomRecord& h = s.atoms[size_t(hdlr)];
    // hdlr is a full box: 8 header bytes, 4 bytes of version and flags and 4 bytes before the
    // handler type, so 'mdir' is found at start + 16.
    EXPECT_EQ(find_value_in_atom(s, h, h.start, four_cc("mdir")), h.start + 16);
    EXPECT_EQ(find_value_in_atom(s, h, h.start, 0x6170), h.start + 20); // "ap" of "appl"
    // Starting the search one byte into the handler type skips it, and 0 means nothing was found.
    EXPECT_EQ(find_value_in_atom(s, h, h.start + 17, four_cc("mdir")), 0u);
    // A value that is not inside the hdlr payload is not found, even though an ilst follows
    // elsewhere in the file.
    EXPECT_EQ(find_value_in_atom(s, h, h.start, four_cc("ilst")), 0u);
    EXPECT_LT(find_atom(s, "moov.udta.meta.ilst.covr", {}), 0);
    // Removing a path that does not exist must not mark the state as modified.
    remove_atom_by_path(s, "moov.udta.meta.ilst.covr", kBox, 0);
    EXPECT_FALSE(s.modified);
    // Atom 0 is the file's first atom, whose ancillary value holds the brand read from the
    // fixture.
    EXPECT_EQ(s.atoms[0].ancillary, four_cc("mp42"));
}

TEST_F(Scan, DeepScanDescendsIntoSampleEntries)
{
    scan(mp4::tinyM4a(), true);
    EXPECT_GE(find_atom(s, "moov.trak.mdia.minf.stbl.stsd.mp4a", {}), 0);
}

TEST_F(Scan, CreationChainOnAFileWithoutUdta)
{
    scan(mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) { o.withTags = false; })));
    EXPECT_LT(find_atom(s, "moov.udta.meta.hdlr", {}), 0);
    const int moov = find_atom(s, "moov", {});
    // Recorded before the creation, to show where the new chain is linked into file order.
    const int lastBefore = last_descendant(s, moov);
    int covr = find_atom(s, "moov.udta.meta.ilst.covr", with<FindOptions>([&](auto& o) { o.create = true; o.atomClass = kBox; }));
    ASSERT_GE(covr, 0);
    int udta = find_atom(s, "moov.udta", {});
    // The new udta follows moov's last descendant in file order, so it becomes moov's last child
    // rather than a sibling of moov.
    EXPECT_EQ(s.atoms[size_t(lastBefore)].next, udta);
    int meta = s.atoms[size_t(udta)].next, ilst = s.atoms[size_t(meta)].next;
    EXPECT_TRUE(s.atoms[size_t(meta)].is("meta"));
    EXPECT_EQ(s.atoms[size_t(meta)].containerKind, kDataContainer);
    EXPECT_EQ(s.atoms[size_t(meta)].atomClass, kFullBox);
    EXPECT_TRUE(s.atoms[size_t(ilst)].is("ilst"));
    EXPECT_EQ(s.atoms[size_t(ilst)].next, covr);
    // moov is level 1, so udta, meta, ilst and covr land at 2, 3, 4 and 5.
    EXPECT_EQ(s.atoms[size_t(covr)].level, 5);
    EXPECT_EQ(parent_atom(s, covr), ilst);
}

// The box tree and the file order agree after every kind of edit: each atom is a child of its
// parent, one level below it, and file order is the tree's pre-order.
void expectTreeHolds(const ToolState& s, const std::string& after)
{
    SCOPED_TRACE(after);
    std::vector<int> preorder;
    // Walks the children lists depth first, recording the pre-order while checking each child's
    // parent link and level.
    std::function<void(int)> walk = [&](int a) {
        preorder.push_back(a);
        for (int c : s.atoms[size_t(a)].children) {
            EXPECT_EQ(s.atoms[size_t(c)].parent, a);
            EXPECT_EQ(s.atoms[size_t(c)].level, s.atoms[size_t(a)].level + 1);
            walk(c);
        }
    };
    for (int a : s.fileLevel) {
        EXPECT_EQ(s.atoms[size_t(a)].parent, -1);
        EXPECT_EQ(s.atoms[size_t(a)].level, 1);
        walk(a);
    }
    // The flat file order produced by list_order must match the pre-order of the tree exactly.
    EXPECT_EQ(list_order(s), preorder);
    // No atom reached from the live tree may be flagged as removed.
    for (int a : preorder) EXPECT_FALSE(s.atoms[size_t(a)].removed());
}

TEST_F(Scan, TreeAndFileOrderAgreeThroughEdits)
{
    // The extra file-level 'free' box gives remove_padding_atoms something to take later in the
    // test.
    scan(mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) { o.withTags = false; o.extraFileLevel = mp4::box("free", ""); })));
    expectTreeHolds(s, "scan");
    const int covr = find_atom(s, "moov.udta.meta.ilst.covr", with<FindOptions>([&](auto& o) { o.create = true; o.atomClass = kBox; }));
    ASSERT_GE(covr, 0);
    expectTreeHolds(s, "created");
    const int moov = find_atom(s, "moov", {}), mdat = find_atom(s, "mdat", {});
    // Moving moov in front of mdat reorders the file-level list as well as the linked order.
    move_atom(s, moov, mdat);
    expectTreeHolds(s, "moved");
    EXPECT_LT(std::find(s.fileLevel.begin(), s.fileLevel.end(), moov), std::find(s.fileLevel.begin(), s.fileLevel.end(), mdat));
    remove_atom_by_path(s, "moov.udta", kBox, 0);
    expectTreeHolds(s, "removed");
    EXPECT_LT(find_atom(s, "moov.udta", {}), 0);
    EXPECT_LT(find_atom(s, "moov.udta.meta.ilst.covr", {}), 0) << "its descendants went with it";
    // With -1, padding is removed wherever it is, which takes the file-level 'free', leaving ftyp,
    // moov and mdat.
    remove_padding_atoms(s, -1);
    expectTreeHolds(s, "padding removed");
    EXPECT_EQ(boxTypes([&] {
        std::vector<std::pair<std::string, uint64_t>> top;
        for (int a : s.fileLevel) top.emplace_back(std::string(s.atoms[size_t(a)].type()), 0);
        return top;
    }()), (std::vector<std::string>{"ftyp", "moov", "mdat"}));
}

TEST_F(Scan, SetArtworkBuildsTheItemAndRefusesBadImages)
{
    scan(mp4::tinyM4a());
    struct ImageCase {
        const char* name;
        std::string bytes;
        int type; // 0: refused, table unchanged
    };
    const ImageCase cases[] = {
        {"png", makePng(2, 2), 14},
        {"jfif", std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF", 13},
        {"exif", std::string("\xFF\xD8\xFF\xE1", 4) + "Exif", 13},
        {"comment", std::string("\xFF\xD8\xFF\xFE", 4) + "note", 13},
        {"tableFirst", std::string("\xFF\xD8\xFF\xDB\0\x43", 6) + "dqt", 13}, // a valid JPEG without JFIF or Exif
        {"empty", "", 0},
        {"gif", "GIF89a....", 0},
    };
    // Counts the images accepted so far, so the n-th accepted image is looked up as covr's n-th
    // data child, starting at data[1].
    int images = 0;
    for (const ImageCase& c : cases) {
        // A refused image must leave the atom count unchanged.
        const int before = s.atomCount();
        writeFile(dir.file(c.name), c.bytes);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        set_artwork(s, dir.file(c.name));
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        if (c.type == 0) {
            EXPECT_EQ(s.atomCount(), before) << c.name;
            continue;
        }
        ++images;
        int data = find_atom(s, "moov.udta.meta.ilst.covr.data[" + std::to_string(images) + "]", {});
        ASSERT_GE(data, 0) << c.name;
        const AtomRecord& d = s.atoms[size_t(data)];
        // The data type is stored in versionFlags: 14 for the PNG and 13 for every JPEG start in
        // the table.
        EXPECT_EQ(d.versionFlags, uint32_t(c.type)) << c.name;
        // The data atom is 16 bytes plus the image: 8 header bytes, 4 bytes of type and 4 bytes
        // that precede the image in the payload.
        EXPECT_EQ(d.length, 16 + c.bytes.size());
        EXPECT_EQ(std::string(d.data->begin() + 4, d.data->end()), c.bytes);
    }
    // All accepted images stay as separate data children of a single covr.
    EXPECT_EQ(child_count_or_nth(s, find_atom(s, "moov.udta.meta.ilst.covr", {}), 0), images);
    EXPECT_TRUE(s.modified);
    // After the artwork edits, mvhd's ancillary value is kFlagMark.
    EXPECT_EQ(s.atoms[size_t(find_atom(s, "moov.mvhd", {}))].ancillary, kFlagMark);
    // REMOVE_ALL takes covr and its data atoms.
    set_artwork(s, "REMOVE_ALL");
    EXPECT_LT(find_atom(s, "moov.udta.meta.ilst.covr", {}), 0);
}

TEST_F(Scan, Brands)
{
    struct BrandCase {
        const char* brand;
        int style;
        const char* message;
    };
    const BrandCase cases[] = {
        {"M4A ", 100, nullptr}, {"mp42", 100, nullptr}, {"isom", 100, nullptr}, {"3gp4", 300, nullptr},
        {"3gs6", 306, nullptr}, {"3gp7", 307, nullptr}, {"kddi", 320, nullptr}, {"3g2b", 321, nullptr},
        {"mjp2", 400, nullptr},
        {"qt  ", 0, "VornMP4 error: Quicktime movie files are not supported.\n"},
        {"abcd", 0, "VornMP4 error: unsupported MPEG-4 file brand found 'abcd'\n"},
    };
    for (const BrandCase& c : cases) {
        // Each brand is scanned into a fresh state, so an earlier refusal or style cannot carry
        // over.
        s = ToolState();
        scan(mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) { o.brand = c.brand; })));
        EXPECT_EQ(s.metadataStyle, c.style) << c.brand;
        if (c.message) {
            EXPECT_EQ(err, c.message);
            // A refused brand stops with status 2 and leaves no atoms in the table.
            EXPECT_EQ(s.stopStatus, 2);
            EXPECT_TRUE(s.atoms.empty());
        }
    }
    s = ToolState();
    // The MSNV brand is checked apart from the table, since it sets a flag of its own.
    scan(mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) { o.brand = "MSNV"; })));
    EXPECT_TRUE(s.msnvBrand);
}

TEST_F(Scan, IsomUuidRuleTurnsMetadataOff)
{
    const std::string fixed("\x63\x70\x67\x64\xa8\x8c\x11\xd4\x81\x97\x00\x90\x27\x08\x77\x03", 16);
    // The isom brand together with a file-level uuid box carrying this 16-byte identifier turns
    // metadata off, which the next check shows as style 0.
    scan(mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) { o.brand = "isom"; o.extraFileLevel = mp4::box("uuid", fixed + "data"); })));
    EXPECT_EQ(s.metadataStyle, 0);
    writeFile(dir.file("c.png"), makePng(2, 2));
    // The full tool run refuses the artwork on such a file with a message on standard output and
    // writes no output file.
    Mp4RunResult r = runMp4Tool({media, "--artwork", dir.file("c.png")}, dir.file("out.m4a"));
    EXPECT_NE(r.out.find("Setting the coverart tag is for ordinary MPEG-4 files."), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.file("out.m4a")));
}

TEST_F(Scan, UuidStyles)
{
    uint8_t mine[17];
    // Derives the UUID the tool uses for atom name "abcd" into a 17-byte buffer.
    uuid_for_atom_name(reinterpret_cast<const uint8_t*>("abcd"), mine);
    std::string fileOrder(reinterpret_cast<const char*>(mine), 16);
    // These swaps reverse the first four bytes and each of the next two byte pairs, turning the
    // derived value into the byte order the file stores.
    std::swap(fileOrder[0], fileOrder[3]);
    std::swap(fileOrder[1], fileOrder[2]);
    std::swap(fileOrder[4], fileOrder[5]);
    std::swap(fileOrder[6], fileOrder[7]);
    std::string other = fileOrder;
    // Flipping one bit of the last byte makes a UUID that no longer matches the derived one.
    other[15] ^= 1;
    const std::string zeroMiddle = std::string("nm01") + std::string(12, '\0');
    scan(mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) { o.extraFileLevel = mp4::box("uuid", fileOrder + "abcd" + mp4::be32(1) + "text")
                           + mp4::box("uuid", other + "abcd" + mp4::be32(1)) + mp4::box("uuid", zeroMiddle + "xx"); })));
    ASSERT_FALSE(s.stopped()) << err;
    std::vector<int> styles;
    for (int a : list_order(s))
        if (s.atoms[size_t(a)].atomClass == kUuidBox) styles.push_back(s.atoms[size_t(a)].uuidStyle);
    // In file order, the derived UUID scans as style 2, the altered one as style 1, and the one
    // whose bytes after its four-character prefix are all zero as style 0.
    EXPECT_EQ(styles, (std::vector<int>{2, 1, 0}));
    // That zero-filled uuid box is found by the path "nm01", its first four bytes.
    EXPECT_GE(find_atom(s, "nm01", {}), 0);
}

TEST_F(Scan, CorruptedDataChildIsMended)
{
    // The covr item holds a data child whose size is larger than the item.
    std::string file = mp4::tinyM4a();
    std::vector<mp4::BoxRef> outer;
    for (const char* p : {"moov", "moov.udta", "moov.udta.meta", "moov.udta.meta.ilst"}) outer.push_back(*mp4::findBox(file, p));
    // The covr item is 27 bytes, but its data child declares 99, more than the item holds.
    const std::string item = mp4::box("covr", mp4::be32(99) + "data" + mp4::be32(13) + mp4::be32(0) + "img");
    // The item is inserted at the end of ilst's payload, so it becomes ilst's last child.
    file.insert(outer.back().offset + size_t(outer.back().size), item);
    // The enclosing boxes all start before the insertion point, so their offsets stay valid, and
    // each grows by the item's size.
    for (const mp4::BoxRef& b : outer) file.replace(b.offset, 4, mp4::be32(uint32_t(b.size + item.size())));
    scan(file);
    EXPECT_NE(out.find("VornMP4 warning: the 'data' child of the 'covr' atom seems to be corrupted.\n"), std::string::npos)
        << out << err;
}

TEST_F(Scan, MalformedSizesAreRefused)
{
    // With moov first, the mvhd and stsz offsets used below sit before the mdat.
    const std::string good = mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) { o.mdatFirst = false; }));
    auto stsz = mp4::findBox(good, "moov.trak.mdia.minf.stbl.stsz");
    auto mvhd = mp4::findBox(good, "moov.mvhd");
    struct Bad {
        const char* name;
        size_t at;
        uint32_t size;
    };
    const Bad cases[] = {
        {"size2", stsz->offset, 2}, {"size7", stsz->offset, 7}, {"size1OnLeaf", mvhd->offset, 1},
        {"childOverrunsParent", stsz->offset, 5000}, {"zeroSizeInside", stsz->offset, 0},
        {"moovPastEnd", mvhd->offset - 8, uint32_t(good.size())},
    };
    for (const Bad& c : cases) {
        std::string file = good;
        file.replace(c.at, 4, mp4::be32(c.size));
        s = ToolState();
        scan(file);
        EXPECT_TRUE(s.stopped()) << c.name;
        EXPECT_TRUE(s.atoms.empty()) << c.name;
        EXPECT_NE(err.find("Aborting"), std::string::npos) << c.name << err;
    }
    s = ToolState();
    // Bytes that are not an MPEG-4 file at all get the missing-ftyp error.
    scan("nothing here at all");
    EXPECT_NE(err.find("\nVornMP4 error: bad mpeg4 file (ftyp atom missing or alignment error).\n\n"), std::string::npos);
}

// A file-level mdat that declares more than the file holds is read to the end of the file; whether
// its samples are all there is for the media check to say.
TEST_F(Scan, AnMdatDeclaredPastTheEndIsReadToTheEndOfTheFile)
{
    for (const bool wide : {false, true}) {
        std::string file = mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) {
            o.mdatFirst = false;
            o.mdat64 = wide;
        }));
        const auto mdat = mp4::findBox(file, "mdat");
        ASSERT_TRUE(mdat && mdat->offset + mdat->size == file.size());
        // A 64-bit mdat keeps its size in the 8 bytes after the type, at offset + 8; a 32-bit mdat
        // keeps it in its first 4 bytes.
        if (wide) file.replace(mdat->offset + 8, 8, mp4::be64(mdat->size + 1000));
        else file.replace(mdat->offset, 4, mp4::be32(uint32_t(mdat->size + 1000)));
        s = ToolState();
        scan(file);
        ASSERT_FALSE(s.stopped()) << wide << err;
        const auto m = std::find_if(s.atoms.begin(), s.atoms.end(), [](const AtomRecord& r) { return r.level == 1 && r.is("mdat"); });
        ASSERT_NE(m, s.atoms.end());
        // The scanned size is clipped, so the mdat ends exactly at the end of the file rather than
        // 1000 bytes past it.
        EXPECT_EQ(m->start + atom_size(s, *m), file.size()) << wide;
    }
}

// A recording that stopped inside the header of its 64-bit mdat: a file cut short (one cut in
// the media is the media check's: WriteRefusals).
TEST_F(Scan, ACut64BitMdatIsACutFile)
{
    const std::string whole = mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) { o.mdat64 = true; }));
    const auto mdat = mp4::findBox(whole, "mdat");
    ASSERT_TRUE(mdat);
    // A 64-bit mdat header takes 16 bytes (size, type and the 8-byte size), so keeping 12 or 15
    // bytes cuts the file inside its size field.
    for (const size_t kept : {size_t(12), size_t(15)}) {
        s = ToolState();
        scan(whole.substr(0, mdat->offset + kept));
        EXPECT_TRUE(s.stopped()) << kept;
        EXPECT_NE(err.find("the file is cut short"), std::string::npos) << kept << ": " << err;
        // The cut must be reported as a cut file, not as the message that begins "only a
        // file-level".
        EXPECT_EQ(err.find("only a file-level"), std::string::npos) << kept << ": " << err;
    }
}

TEST_F(Scan, RefusalsNameWhatWasFound)
{
    std::string file = mp4::tinyM4a();
    const auto item = mp4::findBox(file, "moov.udta.meta.ilst.\xA9nam");
    ASSERT_TRUE(item);
    // Makes the item 100 bytes larger than it is, so it runs past the end of ilst.
    file.replace(item->offset, 4, mp4::be32(uint32_t(item->size + 100)));
    scan(file);
    EXPECT_TRUE(s.stopped());
    // The message gives the type as UTF-8 (©nam), the item's offset, its parent's path and its
    // declared size. It places the parent's end item->size bytes past the item's start.
    EXPECT_NE(err.find("the '\xC2\xA9nam' atom at offset " + std::to_string(item->offset)
        + " inside 'moov.udta.meta.ilst' (size " + std::to_string(item->size + 100) + ") overruns its parent, which ends "
        + std::to_string(item->size) + " bytes later. Aborting."), std::string::npos) << err;
    // The 0xA9 byte of the type must not be written raw into the message.
    EXPECT_EQ(err.find("'\xA9nam"), std::string::npos) << "no raw Latin-1 byte";
}

TEST_F(Scan, TrailingZerosAreCounted)
{
    scan(mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) { o.trailingZeros = 11; })));
    EXPECT_EQ(s.trailingZeros, 11u);
    EXPECT_FALSE(s.stopped());
}

TEST_F(Scan, GenreAndTextItems)
{
    scan(mp4::tinyM4a());
    const std::string numbered = "moov.udta.meta.ilst.gnre.data", text = "moov.udta.meta.ilst.\xA9gen.data";
    auto payload = [&](const std::string& path) {
        int a = find_atom(s, path, {});
        return a < 0 || !s.atoms[size_t(a)].data ? std::string("none")
                                                 : std::string(s.atoms[size_t(a)].data->begin(), s.atoms[size_t(a)].data->end());
    };
    set_genre(s, "Rock");
    // A known genre goes to gnre as a 16-bit number, here 18, after four zero bytes. No ©gen text
    // item is written.
    EXPECT_EQ(payload(numbered), std::string(4, '\0') + mp4::be16(18));
    EXPECT_EQ(payload(text), "none");
    // A genre without a number moves to a text ©gen item, and the numbered gnre is removed.
    set_genre(s, "Chiptune");
    EXPECT_EQ(payload(numbered), "none");
    EXPECT_EQ(payload(text), std::string(4, '\0') + "Chiptune");
    // The text genre is stored with data type 1.
    EXPECT_EQ(s.atoms[size_t(find_atom(s, text, {}))].versionFlags, 1u);
    // An empty genre removes both forms.
    set_genre(s, "");
    EXPECT_EQ(payload(text), "none");
    EXPECT_EQ(payload(numbered), "none");

    // A long UTF-8 text keeps 255 characters.
    std::string longText;
    // 300 two-byte characters make 600 bytes.
    for (int i = 0; i < 300; ++i) longText += "\xC3\xA9";
    int data = set_itunes_item(s, "\xA9" "cmt", longText, 1);
    ASSERT_GE(data, 0);
    testing::internal::CaptureStdout();
    append_text(s, data, longText, 0);
    // 300 characters trimmed to 255 is 45 over.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "VornMP4 warning: \xA9" "cmt was trimmed to 255 characters (45 characters over)\n");
    // 255 characters of 2 bytes each leave 510 bytes of text after the 16-byte data prefix.
    EXPECT_EQ(s.atoms[size_t(data)].length, 16u + 510u);
    // Appending with 16 writes UTF-16: a FE FF byte order mark, then 00 E9 for the character.
    append_text(s, data, "\xC3\xA9", 16);
    EXPECT_EQ(payload("moov.udta.meta.ilst.\xA9" "cmt.data").substr(4 + 510), std::string("\xFE\xFF\x00\xE9", 4));

    // The items are written out with the file.
    set_genre(s, "Rock");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(compute_atom_lengths(s));
    ASSERT_TRUE(write_file(s, media, dir.file("out.m4a")));
    testing::internal::GetCapturedStdout();
    const std::string written = readFile(dir.file("out.m4a"));
    auto gnre = mp4::findBox(written, numbered);
    ASSERT_TRUE(gnre);
    // The gnre data box is 18 bytes: 8 header bytes, 4 bytes of type 0, 4 zero bytes and the
    // 2-byte number.
    EXPECT_EQ(written.substr(gnre->offset, size_t(gnre->size)), mp4::be32(18) + "data" + mp4::be32(0) + mp4::be32(0) + mp4::be16(18));
    // The written data box grows by the 4 appended bytes: 16 + 510 + 4.
    EXPECT_EQ(mp4::findBox(written, "moov.udta.meta.ilst.\xA9" "cmt.data")->size, 16u + 514u);
}

TEST_F(Scan, ToolUuidAtomsRoundTrip)
{
    scan(mp4::tinyM4a());
    testing::internal::CaptureStdout();
    // Type 5 is neither text nor file, so the atom is skipped with a warning and nothing is added.
    set_uuid_atom(s, "moov.udta", "abcd", 5, "x");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "VM warning: only text or file types are allowed on uuid atom abcd (5-0); skipping\n");
    set_uuid_atom(s, "moov.udta", "abcd", 1, "hello");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(compute_atom_lengths(s));
    const std::string out = dir.file("out.m4a");
    ASSERT_TRUE(write_file(s, media, out));
    testing::internal::GetCapturedStdout();
    const std::string written = readFile(out);
    auto uuid = mp4::findBox(written, "moov.udta.uuid");
    ASSERT_TRUE(uuid);
    // 8 header bytes and the 16-byte UUID come first. Then come "abcd", the 4-byte type, 4 zero
    // bytes and the 5 bytes of "hello": 41 bytes in all.
    EXPECT_EQ(uuid->size, 32u + 4u + 5u);
    // The payload after the UUID starts at offset 24.
    EXPECT_EQ(written.substr(uuid->offset + 24, 17), std::string("abcd") + mp4::be32(1) + std::string(4, '\0') + "hello");

    // Scanned again, the atom is recognised as the tool's own and can be removed.
    ToolState again;
    testing::internal::CaptureStdout();
    scan_file(again, out, false);
    testing::internal::GetCapturedStdout();
    int found = -1;
    for (int a : list_order(again))
        if (again.atoms[size_t(a)].atomClass == kUuidBox) found = a;
    ASSERT_GE(found, 0);
    // On a second scan the box is recognised as the tool's own (style 2), with its name and type
    // read back.
    EXPECT_EQ(again.atoms[size_t(found)].uuidStyle, 2);
    EXPECT_EQ(std::string(again.atoms[size_t(found)].uuidAppName.data(), 4), "abcd");
    EXPECT_EQ(again.atoms[size_t(found)].versionFlags, 1u);
    // Setting an empty value on an existing tool uuid atom removes it.
    set_uuid_atom(again, "moov.udta", "abcd", 1, "");
    EXPECT_TRUE(again.atoms[size_t(found)].removed());
}

TEST_F(Scan, ThreeGppAssetsRoundTrip)
{
    scan(mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) { o.brand = "3gp6"; })));
    testing::internal::CaptureStdout();
    // The tiny fixture has a single track, so track 2 does not exist and the asset is skipped with
    // a warning.
    set_3gp_asset(s, "titl", "Hello", 2, pack_language("eng"), false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "VM warning: skipping non-existing track number setting user data atom: titl.\n");
    set_3gp_asset(s, "titl", "Hello", 0, pack_language("eng"), false);
    // A second titl with another language is added beside the first rather than replacing it.
    set_3gp_asset(s, "titl", "Hallo", 0, pack_language("ger"), false);
    // Track 1 puts the asset in the track's udta. The last argument asks for UTF-16, which the
    // auth check below reads back with a byte order mark and a two-byte terminator.
    set_3gp_asset(s, "auth", "\xC3\xA9", 1, pack_language("fre"), true);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(compute_atom_lengths(s));
    ASSERT_TRUE(write_file(s, media, dir.file("out.m4a")));
    testing::internal::GetCapturedStdout();
    const std::string w = readFile(dir.file("out.m4a"));
    auto titl = mp4::findBox(w, "moov.udta.titl");
    ASSERT_TRUE(titl);
    // 20 bytes: 8 header bytes, 4 bytes of version and flags, the 2-byte packed language and
    // "Hello" with its terminating zero.
    EXPECT_EQ(w.substr(titl->offset, size_t(titl->size)), mp4::be32(20) + "titl" + mp4::be32(0) + mp4::be16(5575) + std::string("Hello\0", 6));
    auto second = mp4::findBox(w, "moov.udta.titl[2]");
    ASSERT_TRUE(second);
    // Text starts at offset 14, after the header, the version and flags, and the language.
    EXPECT_EQ(w.substr(second->offset + 14, 5), "Hallo");
    auto auth = mp4::findBox(w, "moov.trak.udta.auth");
    ASSERT_TRUE(auth);
    EXPECT_EQ(w.substr(auth->offset + 14, size_t(auth->size) - 14), std::string("\xFE\xFF\x00\xE9\x00\x00", 6));
    ToolState again;
    testing::internal::CaptureStdout();
    scan_file(again, dir.file("out.m4a"), false);
    testing::internal::GetCapturedStdout();
    // With kPackedLanguageBox and a language given, find_atom picks the titl whose language
    // matches, here the second one.
    int found = find_atom(again, "moov.udta.titl", with<FindOptions>([&](auto& o) { o.atomClass = kPackedLanguageBox; o.language = pack_language("ger"); }));
    ASSERT_GE(found, 0);
    EXPECT_EQ(again.atoms[size_t(found)].packedLanguage, pack_language("ger"));
    // An iTunes-style file takes no assets.
    s = ToolState();
    scan(mp4::tinyM4a());
    testing::internal::CaptureStdout();
    // Assets are refused on an iTunes-style file, whatever the arguments.
    set_3gp_asset(s, "titl", "x", 0, 0, false);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("asset is only available on 3GPP files"), std::string::npos);
}

constexpr const char* kStbl = "moov.trak.mdia.minf.stbl";

// A cover write that cannot be done says why on standard error and writes nothing; the
// counter-rows are written with every chunk where it was.
struct WriteRefusal {
    const char* name;
    std::function<std::string()> file;
    const char* said; // none: the write succeeds
    bool imagePresent = true;
};

void PrintTo(const WriteRefusal& c, std::ostream* os) { *os << c.name; }

// moov last; chunk `chunk` (from 0) moved to start `fromEnd` bytes before the end of the mdat.
std::string chunkMovedTo(size_t chunk, size_t fromEnd, size_t mediaFill = 0)
{
    std::string file = mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) { o.mediaFill = mediaFill; }));
    const auto stco = mp4::findBox(file, "moov.trak.mdia.minf.stbl.stco");
    const auto mdat = mp4::findBox(file, "mdat");
    // stco entries start 16 bytes into the box (8 header bytes, 4 of version and flags, 4 of entry
    // count), 4 bytes each. The chosen entry is pointed fromEnd bytes before the mdat's end.
    file.replace(stco->offset + 16 + chunk * 4, 4, mp4::be32(uint32_t(mdat->offset + mdat->size - fromEnd)));
    return file;
}

class WriteRefusals : public Mp4ArtworkWrite, public testing::WithParamInterface<WriteRefusal> {};

TEST_P(WriteRefusals, SayWhyOnStandardError)
{
    const WriteRefusal& c = GetParam();
    const std::string before = c.file();
    writeFile(media, before);
    if (c.imagePresent) writeFile(image, jpeg);
    const Mp4RunResult r = runMp4Tool({media, "--artwork", image}, out);
    if (!c.said) {
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        expectChunksKept(before, readFile(out));
        return;
    }
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    // Errors must go to standard error only; standard output must not contain the word "error".
    EXPECT_EQ(r.out.find("error"), std::string::npos) << "an error only on standard output: " << r.out;
    EXPECT_FALSE(fs::exists(out));
}

INSTANTIATE_TEST_SUITE_P(Scan, WriteRefusals,
    testing::Values(
        WriteRefusal{"TwoFtyp",
            [] {
                // A second ftyp at file level makes the scanner report unresolved looping.
                return mp4::tinyM4a(with<mp4::TinyOptions>(
                    [](auto& o) { o.extraFileLevel = mp4::box("ftyp", "M4A " + mp4::be32(0) + "M4A "); }));
            },
            "VornMP4 error: unresolved looping of atoms. Aborting."},
        WriteRefusal{"QuickTimeBrand",
            [] { return mp4::tinyM4a(with<mp4::TinyOptions>([](auto& o) { o.brand = "qt  "; })); },
            "VornMP4 error: Quicktime movie files are not supported."},
        WriteRefusal{"UnknownBrand",
            [] { return mp4::tinyM4a(with<mp4::TinyOptions>([](auto& o) { o.brand = "abcd"; })); },
            "VornMP4 error: unsupported MPEG-4 file brand found 'abcd'"},
        WriteRefusal{"MissingImage", [] { return mp4::tinyM4a(); }, "for reading: No such file or directory", false},
        // The last chunk starts inside the mdat; its samples run into the moov after it.
        WriteRefusal{"ChunkRunsOutOfMdat", [] { return chunkMovedTo(2, 40); },
            "chunk 3 of track 1 (offset "},
        WriteRefusal{"ChunkEndsWithMdat", [] { return chunkMovedTo(2, 100); }, nullptr},
        WriteRefusal{"MdatOverDeclared", [] { return chunkMovedTo(2, 100, 500); }, nullptr},
        // moov first, the mdat cut inside its last chunk.
        WriteRefusal{"MdatCut",
            [] {
                const std::string whole = mp4::tinyM4a(with<mp4::TinyOptions>([](auto& o) { o.mdatFirst = false; }));
                return whole.substr(0, whole.size() - 20);
            },
            "the file is cut short"},
        WriteRefusal{"Mdat64CutInTheMedia",
            [] {
                const std::string whole = mp4::tinyM4a(with<mp4::TinyOptions>([](auto& o) {
                    o.mdatFirst = false;
                    o.mdat64 = true;
                }));
                // Keeps 20 bytes of the 64-bit mdat: its 16-byte header and 4 bytes of media, so
                // the cut falls inside the media.
                return whole.substr(0, mp4::findBox(whole, "mdat")->offset + 20);
            },
            "the file is cut short"},
        // Damaged sample tables: said, and no table makes the check run for long.
        WriteRefusal{"StscRunsOutOfOrder",
            [] {
                // Two stsc runs, the first starting at chunk 2 and the second at chunk 1. The
                // message reports run 1 starting at chunk 2.
                const std::string stsc = mp4::fullBox("stsc", 0, mp4::be32(2) + mp4::be32(2) + mp4::be32(1) + mp4::be32(1)
                    + mp4::be32(1) + mp4::be32(1) + mp4::be32(1));
                return mp4::replaceBox(mp4::tinyM4a(), std::string(kStbl) + ".stsc", stsc);
            },
            "the stsc table of track 1 has run 1 start at chunk 2"},
        WriteRefusal{"StcoDeclaresMoreThanItHolds",
            [] {
                std::string file = mp4::tinyM4a();
                // Offset 12 of stco is its entry count, set to 1000 while the box still holds only
                // its original entries.
                file.replace(mp4::findBox(file, std::string(kStbl) + ".stco")->offset + 12, 4, mp4::be32(1000));
                return file;
            },
            "the stco table of track 1 declares 1000 entries that it does not hold"},
        WriteRefusal{"FixedSizeSamplesBeyondTheChunks",
            [] {
                std::string file = mp4::tinyM4a();
                // Offset 16 of stsz is its sample count. Set to 0xFFFFFFFF, the write must still
                // succeed, and the check must not run for long.
                file.replace(mp4::findBox(file, std::string(kStbl) + ".stsz")->offset + 16, 4, mp4::be32(0xFFFFFFFF));
                return file;
            },
            nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KnownAtoms, Rows)
{
    // The table of known atoms holds 187 rows.
    EXPECT_EQ(known_atom_count(), 187);
    // An unlisted child of ilst gets the generic ilst item row.
    EXPECT_EQ(known_atom_row("abcd", "ilst"), ilst_item_row());
    EXPECT_EQ(known_atom_row("data", "covr", "moov.udta.meta.ilst.covr"), itunes_data_row());
    EXPECT_EQ(known_atom_row("data", "gnre", "moov.meta.ilst.gnre"), itunes_data_row());
    // A data atom under a gnre that sits directly in udta is not given the iTunes data row; only a
    // gnre inside a meta/ilst path is.
    EXPECT_NE(known_atom_row("data", "gnre", "moov.udta.gnre"), itunes_data_row());
    EXPECT_EQ(known_atom_row("esds", "mp4a", "moov.trak.mdia.minf.stbl.stsd.mp4a"), esds_row());
    EXPECT_EQ(known_atom_row("zzzz", "dref"), unknown_dref_child_row());
    // An unknown child of moov has no row, shown as 0.
    EXPECT_EQ(known_atom_row("zzzz", "moov"), 0);
    EXPECT_EQ(known_atom(known_atom_row("free", "stbl")).containerKind, kLeaf);
    EXPECT_EQ(known_atom(known_atom_row("meta", "FILE_LEVEL")).containerKind, kDataContainer);
    EXPECT_EQ(known_atom(known_atom_row("stsd", "stbl")).atomClass, kFullBox);
    EXPECT_EQ(known_atom(known_atom_row("cprt", "udta")).atomClass, kPackedLanguageBox);
}

} // namespace
