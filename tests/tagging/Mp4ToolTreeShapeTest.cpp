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

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

const std::string kStbl = "moov.trak.mdia.minf.stbl";

std::vector<std::string> types(const std::vector<std::pair<std::string, uint64_t>>& boxes)
{
    std::vector<std::string> t;
    for (const auto& b : boxes) t.push_back(b.first);
    return t;
}

class TreeShape : public testing::Test {
protected:
    TempDir dir;
    std::string media = dir.file("in.m4a");
    std::string out = dir.file("out.m4a");
    std::string image = dir.file("cover.jpg");
    std::string jpeg = makeJpeg(16, 16);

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
            bytes.replace(stsd->offset + 30, 2, mp4::be16(uint16_t(std::max(c.referenceIndex, 0))));
        }
        Mp4RunResult r = run(bytes);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("externally referenced"), std::string::npos) << r.out;
        const std::string result = readFile(out);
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
    for (const Case& c : {Case{"moovLast", true}, Case{"moovFirst", false}}) {
        SCOPED_TRACE(c.name);
        std::string bytes = mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) { o.mdatFirst = c.mdatFirst; }));
        auto stsc = mp4::findBox(bytes, kStbl + ".stsc");
        auto moov = mp4::findBox(bytes, "moov");
        const size_t end = size_t(moov->offset + moov->size);
        bytes.replace(stsc->offset, end - stsc->offset, std::string(end - stsc->offset, '\0'));
        Mp4RunResult r = run(bytes);
        EXPECT_NE(r.status, 0);
        EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(r.out.find("Finished writing"), std::string::npos);
        EXPECT_NE(r.err.find("inside the 'stbl' atom"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("smaller than its header"), std::string::npos) << r.err;
    }
}

TEST_F(TreeShape, UnknownChildrenAreKeptAsTheyAre)
{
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
        EXPECT_EQ(types(mp4::childBoxes(result, c.parent)), c.children);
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
    vorn::mp4_tool::scan_file(s, media, false);
    vorn::mp4_tool::set_uuid_atom(s, "moov.udta.meta", "abcd", 88, attachment, "liner notes", "application/zip");
    ASSERT_TRUE(vorn::mp4_tool::compute_atom_lengths(s));
    ASSERT_TRUE(vorn::mp4_tool::write_file(s, media, out));
    testing::internal::GetCapturedStdout();

    const std::string written = readFile(out);
    auto uuid = mp4::findBox(written, "moov.udta.meta.uuid");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(written.substr(uuid->offset + 36, size_t(uuid->size) - 36),
        mp4::be32(11) + "liner notes" + "\x04" ".zip" + "\x0f" "application/zip" + mp4::be32(uint32_t(payload.size())) + payload);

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
    for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file() && !e.is_symlink();
    EXPECT_EQ(files, 3); // source, image and the real output: no temporary is left
}

TEST_F(TreeShape, NewArtworkGoesBeforeTheNameOfCovr)
{
    const std::string covr = mp4::box("covr", mp4::fullBox("data", 13, mp4::be32(0) + jpeg)
            + mp4::fullBox("data", 13, mp4::be32(0) + jpeg) + mp4::fullBox("name", 1, "front"));
    Mp4RunResult r = run(mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) { o.extraItems = covr; })));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string result = readFile(out);
    EXPECT_EQ(types(mp4::childBoxes(result, "moov.udta.meta.ilst.covr")),
        (std::vector<std::string>{"data", "data", "data", "name"}));
    auto third = mp4::findBox(result, "moov.udta.meta.ilst.covr.data[3]");
    ASSERT_TRUE(third);
    EXPECT_EQ(result.substr(third->offset + 16, size_t(third->size) - 16), jpeg);
}

} // namespace
