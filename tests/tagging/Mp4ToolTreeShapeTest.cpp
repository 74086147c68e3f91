// Atom trees as other writers lay them out: each is scanned, given artwork and written, and the
// result must hold the same media at the right offsets, or the write must be refused.
#include "tagging/mp4_tool/Artwork.h"
#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/FileScan.h"
#include "tagging/mp4_tool/FileWriter.h"
#include "tagging/mp4_tool/Listing.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/Mp4Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/Mp4ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

// The sample table path, joined with child names to locate boxes.
const std::string kStbl = "moov.trak.mdia.minf.stbl";

class TreeShape : public Mp4ArtworkWrite {
protected:
    // Writes the given media bytes and the JPEG, then deletes any earlier output so a refused
    // write leaves no file for the existence checks. It runs the tool with the second argument,
    // --artwork by default, before the image path.
    Mp4RunResult run(const std::string& bytes, const char* second = "--artwork")
    {
        writeFile(media, bytes);
        writeFile(image, jpeg);
        fs::remove(out);
        return runMp4Tool({media, second, image}, out);
    }
};

TEST_F(TreeShape, TrackWithoutUsableDataReferenceHasItsDataHere)
{
    struct Case {
        const char* name;
        mp4::TinyOptions o;
        int referenceIndex; // data reference index of the sample entry (0: leave it)
    };
    // Each case leaves the track without a data reference that names another file. The tool must
    // therefore treat its samples as held in this file and move them with the rest.
    const Case cases[] = {
        {"noDinf", with<mp4::TinyOptions>([](auto& o) { o.withDinf = false; }), 0},
        {"urlFlagsZeroNoLocation", with<mp4::TinyOptions>([](auto& o) { o.drefFlags = 0; }), 0},
        {"indexPastTheEntries", {}, 2},
        {"indexZero", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = mp4::tinyM4a(c.o);
        if (c.referenceIndex != 0) {
            auto stsd = mp4::findBox(bytes, kStbl + ".stsd");
            // The data reference index sits 30 bytes into stsd. Before it come an 8-byte box
            // header, 4 bytes of version and flags, a 4-byte entry count, then the sample entry's
            // size, type and 6 reserved bytes. The value -1 is clamped so that index 0 is written.
            bytes.replace(stsd->offset + 30, 2, mp4::be16(uint16_t(std::max(c.referenceIndex, 0))));
        }
        Mp4RunResult r = run(bytes);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("externally referenced"), std::string::npos) << r.out;
        const std::string result = readFile(out);
        // Adding artwork grows moov ahead of the media data, so every chunk offset must change.
        EXPECT_NE(mp4::chunkOffsets(result), mp4::chunkOffsets(bytes)); // the media data moved
        expectChunksKept(bytes, result);
    }
}

TEST_F(TreeShape, ZerosInsideAContainerAreATruncationNotPadding)
{
    struct Case {
        const char* name;
        bool mdatFirst;
    };
    // Both layouts are tried. With mdatFirst set, moov ends the file, so the zeros run to its end.
    for (const Case& c : {Case{"moovLast", true}, Case{"moovFirst", false}}) {
        SCOPED_TRACE(c.name);
        std::string bytes = mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) { o.mdatFirst = c.mdatFirst; }));
        auto stsc = mp4::findBox(bytes, kStbl + ".stsc");
        auto moov = mp4::findBox(bytes, "moov");
        const size_t end = size_t(moov->offset + moov->size);
        // Everything from stsc to the end of moov is overwritten with zeros while every earlier
        // length is kept, so the parser meets zeroed box headers inside stbl.
        bytes.replace(stsc->offset, end - stsc->offset, std::string(end - stsc->offset, '\0'));
        Mp4RunResult r = run(bytes);
        // The write must be refused: non-zero exit, no output file, and an error that names the
        // stbl path and a cut-short file rather than a box smaller than its header.
        EXPECT_NE(r.status, 0);
        EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(r.out.find("Finished writing"), std::string::npos);
        EXPECT_NE(r.err.find("inside 'moov.trak.mdia.minf.stbl'"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("the file is cut short"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("smaller than its header"), std::string::npos) << r.err;
    }
}

TEST_F(TreeShape, UnknownChildrenAreKeptAsTheyAre)
{
    // The keys, pasp, esds and chan boxes are ones the writer must carry through without
    // interpreting. The cases place them before or after known siblings.
    const std::string keys = mp4::fullBox("keys", 0, mp4::be32(1) + mp4::box("mdta", "com.example.key"));
    const std::string pasp = mp4::box("pasp", mp4::be32(1) + mp4::be32(1));
    const std::string esds = mp4::fullBox("esds", 0, std::string("\x03\x05\x00\x01\x00\x04\x00", 7));
    const std::string entry = kStbl + ".stsd.mp4a";
    struct Case {
        const char* name;
        std::string bytes;
        const char* second;
        std::string parent;
        std::vector<std::string> children;
        std::vector<std::string> opaque; // kept byte for byte
    };
    const std::string tiny = mp4::tinyM4a();
    // The sample-entry cases pass --DeepScan in place of --artwork. Every case must still end with
    // a covr data box.
    const Case cases[] = {
        {"keysBeforeIlst", mp4::insertBefore(tiny, "moov.udta.meta.ilst", keys), "--artwork", "moov.udta.meta",
            {"hdlr", "free", "keys", "ilst"}, {"keys"}},
        {"keysAfterIlst", mp4::appendChild(tiny, "moov.udta.meta", keys), "--artwork", "moov.udta.meta",
            {"hdlr", "free", "ilst", "keys"}, {"keys"}},
        {"paspBeforeEsdsDeep", mp4::insertBefore(mp4::appendChild(tiny, entry, esds), entry + ".esds", pasp),
            "--DeepScan", entry, {"pasp", "esds"}, {"pasp", "esds"}},
        {"twoUnknownInEntryDeep", mp4::appendChild(mp4::appendChild(tiny, entry, pasp), entry, mp4::box("chan", "x")),
            "--DeepScan", entry, {"pasp", "chan"}, {"pasp", "chan"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mp4RunResult r = run(c.bytes, c.second);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string result = readFile(out);
        // Child order under the parent must match the case. Each opaque box must reappear byte for
        // byte, wherever it now sits.
        EXPECT_EQ(boxTypes(mp4::childBoxes(result, c.parent)), c.children);
        for (const std::string& name : c.opaque) {
            auto before = mp4::findBox(c.bytes, c.parent + "." + name), after = mp4::findBox(result, c.parent + "." + name);
            ASSERT_TRUE(before && after) << name;
            EXPECT_EQ(result.substr(after->offset, size_t(after->size)), c.bytes.substr(before->offset, size_t(before->size)))
                << name;
        }
        EXPECT_TRUE(mp4::findBox(result, "moov.udta.meta.ilst.covr.data"));
        expectChunksKept(c.bytes, result);
    }
}

TEST_F(TreeShape, FullBoxesWithoutEntriesAreAccepted)
{
    // A chapter track's sample sizes may be an 8-byte stsz; other empty tables appear alike.
    const std::string tiny = mp4::tinyM4a();
    struct Case {
        const char* name;
        std::string bytes;
        std::string path;
    };
    // Each box is only its 8-byte header: stsz is replaced, an empty stss is added, and mdhd is
    // replaced. Each must be written back still 8 bytes long.
    const Case cases[] = {
        {"stsz8", mp4::replaceBox(tiny, kStbl + ".stsz", mp4::box("stsz", "")), kStbl + ".stsz"},
        {"stss8", mp4::appendChild(tiny, kStbl, mp4::box("stss", "")), kStbl + ".stss"},
        {"mdhd8", mp4::replaceBox(tiny, "moov.trak.mdia.mdhd", mp4::box("mdhd", "")), "moov.trak.mdia.mdhd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mp4RunResult r = run(c.bytes);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string result = readFile(out);
        auto kept = mp4::findBox(result, c.path);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->size, 8u);
        expectChunksKept(c.bytes, result);
    }
}

TEST_F(TreeShape, UuidFileAttachmentReadsBack)
{
    writeFile(media, mp4::tinyM4a());
    const std::string attachment = dir.file("notes.zip");
    const std::string payload = std::string("PK\x03\x04", 4) + std::string(300, 'z');
    writeFile(attachment, payload);
    vorn::mp4_tool::ToolState s;
    testing::internal::CaptureStdout();
    // Drives the library directly in order: scan, add a uuid atom holding the attachment, compute
    // atom lengths, then write. The test asserts that the last two steps succeed.
    vorn::mp4_tool::scan_file(s, media, false);
    vorn::mp4_tool::set_uuid_atom(s, "moov.udta.meta", "abcd", 88, attachment, "liner notes", "application/zip");
    ASSERT_TRUE(vorn::mp4_tool::compute_atom_lengths(s));
    ASSERT_TRUE(vorn::mp4_tool::write_file(s, media, out));
    testing::internal::GetCapturedStdout();

    const std::string written = readFile(out);
    auto uuid = mp4::findBox(written, "moov.udta.meta.uuid");
    ASSERT_TRUE(uuid);
    // After the first 36 bytes come a 4-byte length 11 and the description, a 1-byte length 4 and
    // .zip, and a 1-byte length 15 and the MIME type. Then come the payload's 4-byte length and
    // its 304 bytes.
    EXPECT_EQ(written.substr(uuid->offset + 36, size_t(uuid->size) - 36),
        mp4::be32(11) + "liner notes" + "\x04" ".zip" + "\x0f" "application/zip" + mp4::be32(uint32_t(payload.size())) + payload);

    // Reading back uses a fresh state on the written file. The second listing call writes the
    // attachment to a name built from the prefix x, the atom name abcd and the stored suffix.
    vorn::mp4_tool::ToolState again;
    testing::internal::CaptureStdout();
    vorn::mp4_tool::scan_file(again, out, false);
    vorn::mp4_tool::list_uuid_atoms(again, 1);
    vorn::mp4_tool::list_uuid_atoms(again, 21, dir.file("x"));
    const std::string listing = testing::internal::GetCapturedStdout();
    EXPECT_NE(listing.find("FILE.zip; mime-type=application/zip; description=liner notes\n"), std::string::npos) << listing;
    EXPECT_EQ(readFile(dir.file("x-abcd-uuid.zip")), payload);
}

TEST_F(TreeShape, OutputThroughASymlinkReplacesTheFileItNames)
{
    const std::string real = dir.file("real.m4a"), link = dir.file("link.m4a");
    writeFile(real, "old");
    // The target gets a permission set unlike a default new file, to show the mode survives the
    // replacement.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(real, link);
    writeFile(media, mp4::tinyM4a());
    writeFile(image, jpeg);
    Mp4RunResult r = runMp4Tool({media, "--artwork", image}, link);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), real);
    const std::string result = readFile(real);
    EXPECT_TRUE(mp4::findBox(result, "moov.udta.meta.ilst.covr.data"));
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    int files = 0;
    // is_regular_file follows symlinks, so the link itself is excluded explicitly. A leftover
    // temporary would raise the count.
    for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file() && !e.is_symlink();
    EXPECT_EQ(files, 3); // source, image and the real output: no temporary is left
}

TEST_F(TreeShape, NewArtworkGoesBeforeTheNameOfCovr)
{
    // An existing covr with two data boxes and a trailing name box.
    const std::string covr = mp4::box("covr", mp4::fullBox("data", 13, mp4::be32(0) + jpeg)
            + mp4::fullBox("data", 13, mp4::be32(0) + jpeg) + mp4::fullBox("name", 1, "front"));
    Mp4RunResult r = run(mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) { o.extraItems = covr; })));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string result = readFile(out);
    EXPECT_EQ(boxTypes(mp4::childBoxes(result, "moov.udta.meta.ilst.covr")),
        (std::vector<std::string>{"data", "data", "data", "name"}));
    auto third = mp4::findBox(result, "moov.udta.meta.ilst.covr.data[3]");
    ASSERT_TRUE(third);
    // The new image is the third data box, ahead of name. Its bytes start 16 in, after the 8-byte
    // header, the 4-byte version and flags, and a 4-byte zero field.
    EXPECT_EQ(result.substr(third->offset + 16, size_t(third->size) - 16), jpeg);
}

// A movie box with tags and no tracks, for trees whose media data is found another way.
std::string taggedMoov()
{
    const std::string hdlr = mp4::fullBox("hdlr", 0, mp4::be32(0) + "mdir" + "appl" + std::string(10, '\0'));
    const std::string ilst = mp4::box("ilst", mp4::box("\xA9nam", mp4::fullBox("data", 1, mp4::be32(0) + "Frag")));
    // mvhd gets 96 zero bytes, the size of a version 0 movie header body. udta holds a meta with
    // an mdir handler and one title item.
    return mp4::box("moov", mp4::fullBox("mvhd", 0, std::string(96, '\0')) + mp4::box("udta", mp4::fullBox("meta", 0, hdlr + ilst)));
}

std::string mediaBytes()
{
    // A 300-byte pattern of i*13+5 modulo 256. Since 13 is odd, a copy shifted by fewer than 256
    // bytes differs, so media read from a wrong offset fails the comparison.
    std::string bytes(300, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 13 + 5);
    return bytes;
}

uint64_t readBe(const std::string& f, size_t at, size_t width)
{
    uint64_t v = 0;
    // Reads width bytes at the given offset as a big-endian number.
    for (size_t i = 0; i < width; ++i) v = v << 8 | uint8_t(f[at + i]);
    return v;
}

TEST_F(TreeShape, FragmentOffsetsFollowTheirData)
{
    // moov, moof with an absolute base data offset, mdat, and mfra pointing at the moof.
    const std::string ftyp = mp4::box("ftyp", "M4A " + mp4::be32(0) + "M4A isom"), moov = taggedMoov(), media = mediaBytes();
    // moof is built once with base 0 to learn its size, then again with the real base. The base
    // field is a fixed 8 bytes, so the size does not change.
    const auto moof = [&](uint64_t base) {
        return mp4::box("moof", mp4::fullBox("mfhd", 0, mp4::be32(1))
                + mp4::box("traf", mp4::fullBox("tfhd", 1, mp4::be32(1) + mp4::be64(base)) + mp4::fullBox("trun", 0, mp4::be32(0))));
    };
    // The media starts after ftyp, moov, the moof and the 8-byte mdat header.
    const uint64_t moofStart = ftyp.size() + moov.size(), mediaStart = moofStart + moof(0).size() + 8;
    // The tfra body holds track 1 and a sizes field of 0, giving one-byte traf, trun and sample
    // numbers. It then has one entry with time 0, the moof offset and those three one-byte
    // numbers.
    const std::string tfra = mp4::fullBox("tfra", 0, mp4::be32(1) + mp4::be32(0) + mp4::be32(1) + mp4::be32(0)
            + mp4::be32(uint32_t(moofStart)) + "\1\1\1");
    // mfro records the size of the whole mfra: its 8-byte header, the tfra, and the 16-byte mfro
    // itself.
    const std::string mfra = mp4::box("mfra", tfra + mp4::fullBox("mfro", 0, mp4::be32(8 + uint32_t(tfra.size()) + 16)));
    const std::string bytes = ftyp + moov + moof(mediaStart) + mp4::box("mdat", media) + mfra;
    Mp4RunResult r = run(bytes);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string result = readFile(out);
    auto tfhd = mp4::findBox(result, "moof.traf.tfhd");
    ASSERT_TRUE(tfhd);
    // The base offset sits after tfhd's 8-byte header, its version and flags (flag 1 makes the
    // base present) and the 4-byte track id.
    const uint64_t base = readBe(result, tfhd->offset + 16, 8);
    // Artwork makes moov larger, so the base must change and still point at the media.
    EXPECT_NE(base, mediaStart);
    EXPECT_EQ(result.substr(size_t(base), media.size()), media);
    auto entry = mp4::findBox(result, "mfra.tfra");
    ASSERT_TRUE(entry);
    // The moof offset lies 28 bytes into tfra, after the header, version and flags, track id,
    // sizes field, entry count and time. Adding 4 to it must land on the moof type.
    EXPECT_EQ(result.substr(size_t(readBe(result, entry->offset + 28, 4)) + 4, 4), "moof");
}

TEST_F(TreeShape, ItemLocationsFollowTheirData)
{
    const std::string ftyp = mp4::box("ftyp", "M4A " + mp4::be32(0) + "M4A isom"), moov = taggedMoov(), media = mediaBytes();
    // A pict handler in a top-level meta, outside moov.
    const std::string pict = mp4::fullBox("hdlr", 0, mp4::be32(0) + "pict" + std::string(13, '\0'));
    struct Case {
        const char* name;
        uint32_t versionFlags;
        std::function<std::string(uint64_t)> body; // the iloc payload for media data at this offset
        size_t field, width;                       // the offset field in the iloc payload
        bool moves;
    };
    // 0x4400 gives 4-byte offsets and lengths with no base offset, and 0x4480 under version 1 adds
    // an 8-byte base offset. The third case sets construction method 1, whose offset points into
    // idat and must not change.
    const Case cases[] = {
        {"extentOffset", 0,
            [](uint64_t at) { return mp4::be16(0x4400) + mp4::be16(1) + mp4::be16(1) + mp4::be16(0) + mp4::be16(1) + mp4::be32(uint32_t(at)) + mp4::be32(300); },
            10, 4, true},
        {"baseOffset", 1u << 24,
            [](uint64_t at) { return mp4::be16(0x4480) + mp4::be16(1) + mp4::be16(1) + mp4::be16(0) + mp4::be16(0) + mp4::be64(at) + mp4::be16(1) + mp4::be32(0) + mp4::be32(300); },
            10, 8, true},
        {"idatIsNotMoved", 1u << 24,
            [](uint64_t) { return mp4::be16(0x4400) + mp4::be16(1) + mp4::be16(1) + mp4::be16(1) + mp4::be16(0) + mp4::be16(1) + mp4::be32(5) + mp4::be32(3); },
            12, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto meta = [&](uint64_t at) { return mp4::fullBox("meta", 0, pict + mp4::fullBox("iloc", c.versionFlags, c.body(at))); };
        // meta is built once to measure it. The media follows ftyp, meta, moov and the 8-byte mdat
        // header, so growth of moov shifts it.
        const uint64_t mediaStart = ftyp.size() + meta(0).size() + moov.size() + 8;
        const std::string bytes = ftyp + meta(mediaStart) + moov + mp4::box("mdat", media);
        Mp4RunResult r = run(bytes);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string result = readFile(out);
        auto before = mp4::findBox(bytes, "meta.iloc"), after = mp4::findBox(result, "meta.iloc");
        ASSERT_TRUE(after);
        // Each offset is read 12 bytes into iloc, past the box header and version and flags, plus
        // the field's position in the payload.
        const uint64_t was = readBe(bytes, before->offset + 12 + c.field, c.width), now = readBe(result, after->offset + 12 + c.field, c.width);
        if (c.moves) {
            EXPECT_NE(now, was);
            EXPECT_EQ(result.substr(size_t(now), media.size()), media);
        } else {
            EXPECT_EQ(now, was);
        }
    }
}

} // namespace
