/*
 * Exercises the tool's file writer, through the command line and in process, on generated and real
 * m4a files. A rewrite to a new file places moov before mdat with a 2000-byte free inside meta and
 * a 48-byte free at the top level, keeps the media bytes unchanged and honours VM_PADDING.
 * In-place updates keep mdat where it was when the change fits the padding and otherwise rewrite
 * within the same inode, keeping its permissions. Cut sources and unwritable outputs must fail
 * without leaving an output or a temporary file behind.
 */
#include "tagging/mp4_tool/Artwork.h"
#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/FileScan.h"
#include "tagging/mp4_tool/FileWriter.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/Mp4Fixtures.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/Mp4ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vorn::test;
using Boxes = std::vector<std::pair<std::string, uint64_t>>;

namespace {

// run writes a tiny file built from the given options, adds jpeg as the cover through the command
// line and returns the output, or an empty string when none was made.
class WriteLayout : public Mp4ArtworkWrite {
protected:
    std::string run(const mp4::TinyOptions& o)
    {
        writeFile(media, mp4::tinyM4a(o));
        writeFile(image, jpeg);
        Mp4RunResult r = runMp4Tool({media, "--artwork", image}, out);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        // Returning an empty string rather than reading a missing file lets the later checks fail
        // instead of throwing.
        return fs::exists(out) ? readFile(out) : std::string();
    }
};

TEST_F(WriteLayout, MoovMovesBeforeMdatWithPaddingInTwoPlaces)
{
    const std::string result = run({});
    // The tiny source keeps mdat ahead of moov; the write moves moov forward and leaves a free
    // between moov and mdat.
    EXPECT_EQ(boxTypes(mp4::childBoxes(result, "")), (std::vector<std::string>{"ftyp", "moov", "free", "mdat"}));
    // 48 bytes at the top level plus 2000 in meta make the 2048 bytes of padding the in-place
    // tests spend.
    EXPECT_EQ(mp4::childBoxes(result, "")[2].second, 48u);
    Boxes meta = mp4::childBoxes(result, "moov.udta.meta");
    ASSERT_EQ(boxTypes(meta), (std::vector<std::string>{"hdlr", "free", "ilst"}));
    EXPECT_EQ(meta[1].second, 2000u);
    EXPECT_EQ(boxTypes(mp4::childBoxes(result, "moov.udta.meta.ilst")), (std::vector<std::string>{"\xA9nam", "covr"}));
    auto data = mp4::findBox(result, "moov.udta.meta.ilst.covr.data");
    ASSERT_TRUE(data);
    // After the data atom's 8-byte header come type 13, the code written for this JPEG (the PNG
    // below gets 14), and four zero bytes; the image starts at 16.
    EXPECT_EQ(result.substr(data->offset + 8, 8), mp4::be32(13) + mp4::be32(0));
    EXPECT_EQ(result.substr(data->offset + 16, size_t(data->size) - 16), jpeg);
    expectChunksKept(readFile(media), result);
}

// Media data larger than the copy buffer goes out in pieces, through the kernel where the move
// keeps each byte's place in a page and through the buffer where it does not; both byte for byte.
TEST_F(WriteLayout, LargeMediaDataIsCopiedWholeWhateverItsShift)
{
    const std::string source = mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) {
        // Two whole buffers and 12345 bytes more, so the copy needs several pieces and ends on a
        // partial one.
        o.mediaFill = 2 * vorn::mp4_tool::kCopyBufferSize + 12345;
    }));
    writeFile(media, source);
    const auto mdat = [](const std::string& file) { return mp4::findBox(file, "mdat").value_or(mp4::BoxRef{}); };
    const auto shiftWith = [&](const std::string& cover) {
        writeFile(image, cover);
        fs::remove(out);
        Mp4RunResult r = runMp4Tool({media, "--artwork", image}, out);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        // The shift is how far mdat moved between source and output; the source offset is the same
        // for every run.
        return mdat(readFile(out)).offset - mdat(source).offset;
    };
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const size_t shifted = shiftWith(jpeg);
    // The plain image must give a shift that is not a page multiple, or the padded image could not
    // pick the other copy path.
    ASSERT_NE(shifted % page, 0u);
    // Growing the cover by page - shift % page bytes lands the shift on a page multiple: with a
    // 4096-byte page and a shift of 2100, 1996 bytes are added for a shift of 4096.
    const std::string pagePadded = jpeg + std::string(page - shifted % page, 'x');
    for (const std::string& cover : {jpeg, pagePadded}) {
        const size_t shift = shiftWith(cover);
        // Only the padded cover may give a page-aligned shift, so each of the two copy paths runs
        // once.
        EXPECT_EQ(shift % page == 0, cover == pagePadded) << shift;
        const std::string result = readFile(out);
        const mp4::BoxRef in = mdat(source), written = mdat(result);
        ASSERT_EQ(written.size, in.size);
        // The whole mdat, header included, must match the source byte for byte.
        EXPECT_TRUE(result.compare(written.offset, size_t(written.size), source, in.offset, size_t(in.size)) == 0)
            << "shift " << shift;
        expectChunksKept(source, result);
    }
}

TEST_F(WriteLayout, FaststartFileGetsDefaultPaddingAgain)
{
    // The source already has moov before mdat, and the rewrite still adds the 2000-byte free in
    // meta and the top-level free.
    const std::string result = run(with<mp4::TinyOptions>([&](auto& o) { o.mdatFirst = false; }));
    EXPECT_EQ(boxTypes(mp4::childBoxes(result, "")), (std::vector<std::string>{"ftyp", "moov", "free", "mdat"}));
    EXPECT_EQ(mp4::childBoxes(result, "moov.udta.meta")[1], (std::pair<std::string, uint64_t>{"free", 2000}));
    expectChunksKept(readFile(media), result);
}

TEST_F(WriteLayout, PaddingPreferences)
{
    struct Case {
        const char* env;
        std::vector<std::string> top;
        std::vector<std::string> meta;
    };
    const Case cases[] = {
        {"DEFAULT_PAD=0:MAX_PAD=0", {"ftyp", "moov", "mdat"}, {"hdlr", "ilst"}},
        {"'DEFAULT_PAD=1000", {"ftyp", "moov", "mdat"}, {"hdlr", "free", "ilst"}},
        {"MIN_PAD=10:junk", {"ftyp", "moov", "free", "mdat"}, {"hdlr", "free", "ilst"}},
    };
    for (const Case& c : cases) {
        // The setting holds for this case only; out is removed so each case's run writes a fresh
        // file.
        ScopedEnv env("VM_PADDING", c.env);
        fs::remove(out);
        const std::string result = run({});
        EXPECT_EQ(boxTypes(mp4::childBoxes(result, "")), c.top) << c.env;
        EXPECT_EQ(boxTypes(mp4::childBoxes(result, "moov.udta.meta")), c.meta) << c.env;
        expectChunksKept(readFile(media), result);
    }
}

TEST(PaddingSetting, HugeFiguresAreClamped)
{
    vorn::mp4_tool::ToolState s;
    // Figures above kMaxPadding are held at it, while a MIN_PAD of 7 is kept as given.
    vorn::mp4_tool::read_padding_preferences(s, "DEFAULT_PAD=4000000000:MIN_PAD=7:MAX_PAD=4294967295");
    EXPECT_EQ(s.padding.defaultPad, vorn::mp4_tool::kMaxPadding);
    EXPECT_EQ(s.padding.minPad, 7u);
    EXPECT_EQ(s.padding.maxPad, vorn::mp4_tool::kMaxPadding);
}

TEST_F(WriteLayout, FileWithoutUdtaGetsTheWholeChain)
{
    // Without tags the source has no udta, so the write has to build udta, meta, hdlr, free and
    // ilst itself.
    const std::string result = run(with<mp4::TinyOptions>([&](auto& o) { o.withTags = false; }));
    Boxes moov = mp4::childBoxes(result, "moov");
    ASSERT_EQ(moov.back().first, "udta");
    Boxes meta = mp4::childBoxes(result, "moov.udta.meta");
    ASSERT_EQ(boxTypes(meta), (std::vector<std::string>{"hdlr", "free", "ilst"}));
    // 34 bytes: the 8-byte header, 4 version and flag bytes, 4 zero bytes, the handler type mdir,
    // appl and 10 zero bytes.
    EXPECT_EQ(meta[0].second, 34u);
    auto hdlr = mp4::findBox(result, "moov.udta.meta.hdlr");
    EXPECT_EQ(result.substr(hdlr->offset, 34),
        mp4::be32(34) + "hdlr" + mp4::be32(0) + mp4::be32(0) + "mdir" + "appl" + std::string(10, '\0'));
    expectChunksKept(readFile(media), result);
}

TEST_F(WriteLayout, ChunkOffsetVariants)
{
    struct Case {
        const char* name;
        mp4::TinyOptions o;
    };
    const Case cases[] = {
        {"co64", with<mp4::TinyOptions>([&](auto& o) { o.co64 = true; })},
        {"mdat64", with<mp4::TinyOptions>([&](auto& o) { o.mdat64 = true; })},
        {"mdatToEnd", with<mp4::TinyOptions>([&](auto& o) { o.mdatFirst = false; o.mdatToEnd = true; })},
        {"trailingZeros", with<mp4::TinyOptions>([&](auto& o) { o.trailingZeros = 5; })},
        {"extraUuid", with<mp4::TinyOptions>([&](auto& o) { o.extraFileLevel = mp4::box("uuid", std::string(16, '\x11') + "xyz"); })},
    };
    for (const Case& c : cases) {
        fs::remove(out);
        const std::string result = run(c.o);
        SCOPED_TRACE(c.name);
        expectChunksKept(readFile(media), result);
        EXPECT_TRUE(mp4::findBox(result, "moov.udta.meta.ilst.covr.data"));
    }
    // The 64-bit mdat keeps its form; trailing zeros end the output again.
    fs::remove(out);
    std::string result = run(with<mp4::TinyOptions>([&](auto& o) { o.mdat64 = true; }));
    auto mdat = mp4::findBox(result, "mdat");
    ASSERT_TRUE(mdat);
    // A size field of 1 means the real size follows as 64 bits; the rewrite keeps that header
    // form.
    EXPECT_EQ(result.substr(mdat->offset, 8), mp4::be32(1) + "mdat");
    fs::remove(out);
    result = run(with<mp4::TinyOptions>([&](auto& o) { o.trailingZeros = 5; }));
    EXPECT_EQ(result.substr(result.size() - 5), std::string(5, '\0'));
    fs::remove(out);
    result = run(with<mp4::TinyOptions>([&](auto& o) { o.mdatFirst = false; o.mdatToEnd = true; }));
    // A size of 0 means the box runs to the end of the file, and the written mdat keeps it.
    EXPECT_EQ(result.substr(mp4::findBox(result, "mdat")->offset, 4), mp4::be32(0));
}

TEST_F(WriteLayout, ExternalDataKeepsItsOffsets)
{
    const std::string result = run(with<mp4::TinyOptions>([&](auto& o) {
        o.drefFlags = 0;
        // A data reference without the self-contained flag and with a location places the samples
        // in another file, so the chunk offsets must not follow this file's moves.
        o.drefLocation = "file:///music/elsewhere.m4a";
    }));
    EXPECT_EQ(mp4::chunkOffsets(result), mp4::chunkOffsets(readFile(media)));
}

TEST_F(WriteLayout, ModificationTimeIsRewritten)
{
    for (uint8_t version : {0, 1}) {
        fs::remove(out);
        const std::string result = run(with<mp4::TinyOptions>([&](auto& o) { o.mvhdVersion = version; }));
        auto mvhd = mp4::findBox(result, "moov.mvhd");
        ASSERT_TRUE(mvhd);
        // MP4 times count seconds from 1904; adding 2082844800 converts the Unix time.
        const uint64_t now = uint64_t(std::time(nullptr)) + 2082844800;
        uint64_t stored = 0;
        // Version 1 has 8-byte times, so the modification time starts at 20 (8 header, 4 version
        // and flags, 8 creation); version 0 has 4-byte times, starting at 16.
        size_t at = mvhd->offset + (version == 1 ? 20 : 16), width = version == 1 ? 8 : 4;
        for (size_t i = 0; i < width; ++i) stored = stored << 8 | uint8_t(result[at + i]);
        // The stored time may lag the test's clock by at most 5 seconds.
        EXPECT_LE(now - stored, 5u) << int(version);
        // The creation time stays.
        EXPECT_EQ(uint8_t(result[mvhd->offset + (version == 1 ? 19 : 15)]), 1);
    }
}

TEST_F(WriteLayout, ImagesAccumulateUnderOneCovr)
{
    // first already carries the JPEG cover and the tool's padding; writing it again adds the PNG.
    std::string first = run({});
    std::string png = makePng(4, 4);
    writeFile(dir.file("second.png"), png);
    writeFile(media, first);
    fs::remove(out);
    Mp4RunResult r = runMp4Tool({media, "--artwork", dir.file("second.png")}, out);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string result = readFile(out);
    EXPECT_EQ(boxTypes(mp4::childBoxes(result, "moov.udta.meta.ilst.covr")), (std::vector<std::string>{"data", "data"}));
    auto second = mp4::findBox(result, "moov.udta.meta.ilst.covr.data[2]");
    // Type 14 follows the second data atom's header, the code written for this PNG.
    EXPECT_EQ(result.substr(second->offset + 8, 4), mp4::be32(14));
    // Old padding is collected and made anew: still 2000 + 48.
    EXPECT_EQ(mp4::childBoxes(result, "moov.udta.meta")[1], (std::pair<std::string, uint64_t>{"free", 2000}));
    EXPECT_EQ(mp4::childBoxes(result, "")[2], (std::pair<std::string, uint64_t>{"free", 48}));
    expectChunksKept(first, result);
}

TEST_F(WriteLayout, UnwritableOutputFailsAndLeavesNothing)
{
    writeFile(media, mp4::tinyM4a({}));
    writeFile(image, jpeg);
    // The output lies in a directory that does not exist, so creating the temporary fails.
    Mp4RunResult r = runMp4Tool({media, "--artwork", image}, dir.file("missing/out.m4a"));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("VornMP4 error: an error occurred while trying to create a temp file.\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Finished writing"), std::string::npos);
}

TEST_F(WriteLayout, RemovedPaddingIsNotMadeAgain)
{
    for (bool mdatFirst : {true, false}) {
        writeFile(media, mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) { o.mdatFirst = mdatFirst; })));
        fs::remove(out);
        vorn::mp4_tool::ToolState s;
        testing::internal::CaptureStdout();
        vorn::mp4_tool::scan_file(s, media, false);
        // After this call the write makes no free atom at all, as the checks below show for both
        // mdat positions.
        vorn::mp4_tool::remove_padding_atoms(s, -1);
        ASSERT_TRUE(vorn::mp4_tool::compute_atom_lengths(s));
        ASSERT_TRUE(vorn::mp4_tool::write_file(s, media, out));
        // The captured text is discarded; only the result is checked.
        testing::internal::GetCapturedStdout();
        const std::string result = readFile(out);
        EXPECT_EQ(boxTypes(mp4::childBoxes(result, "")), (std::vector<std::string>{"ftyp", "moov", "mdat"}));
        EXPECT_EQ(boxTypes(mp4::childBoxes(result, "moov.udta.meta")), (std::vector<std::string>{"hdlr", "ilst"}));
        expectChunksKept(readFile(media), result);
    }
}

TEST_F(WriteLayout, SourceEndingEarlyFailsTheWriteAndLeavesNoOutput)
{
    const std::string bytes = mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) { o.mdatFirst = false; }));
    writeFile(media, bytes);
    writeFile(image, jpeg);
    vorn::mp4_tool::ToolState s;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    vorn::mp4_tool::scan_file(s, media, false);
    vorn::mp4_tool::set_artwork(s, image);
    ASSERT_TRUE(vorn::mp4_tool::compute_atom_lengths(s));
    // The scan and the lengths saw the whole file; cutting 150 bytes now makes the copy of the
    // last atom, mdat, run short during write_file.
    fs::resize_file(media, bytes.size() - 150); // the media data now ends early
    const bool written = vorn::mp4_tool::write_file(s, media, out);
    const std::string stdoutText = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(written);
    EXPECT_NE(err.find("the source ended early"), std::string::npos) << err;
    // The early end is the only reason given, with no second failure for the output path.
    EXPECT_EQ(err.find("writing " + out + " failed"), std::string::npos) << "no second reason: " << err;
    EXPECT_EQ(stdoutText.find("Finished writing"), std::string::npos);
    EXPECT_FALSE(fs::exists(out));
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 2); // the source and the image: no temporary is left
}

TEST_F(WriteLayout, FileCutBeforeItsMoovSaysSo)
{
    const std::string bytes = mp4::tinyM4a(); // ftyp, free, mdat, moov
    // Only the bytes before moov are kept, so the scan meets ftyp, free and mdat and then the end
    // of the file.
    writeFile(media, bytes.substr(0, mp4::findBox(bytes, "moov")->offset));
    writeFile(image, jpeg);
    const Mp4RunResult r = runMp4Tool({media, "--artwork", image}, out);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(media + " has no 'moov' atom (the file may be cut short); nothing was written."), std::string::npos) << r.err;
    // The failure must be reported as a missing moov, not as a file with nothing to change.
    EXPECT_EQ(r.out.find("No changes."), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(out));
}

// Files written by libavformat and files from elsewhere: the audio packets are untouched and the
// cover read back is the image.
struct MediaCase {
    const char* name;
    mp4::M4aOptions options;
    const char* real;   // a real fixture instead
    bool deepScan = false;
};

void PrintTo(const MediaCase& c, std::ostream* os) { *os << c.name; }

class WriteMedia : public testing::TestWithParam<MediaCase> {};

TEST_P(WriteMedia, PacketsAndCoverSurvive)
{
    const MediaCase& c = GetParam();
    TempDir dir;
    // A real fixture is used from where it lies; otherwise a file is generated with the case's
    // options.
    const std::string media = c.real ? realFixture(c.real) : dir.file("in.m4a");
    if (!c.real) writeM4a(media, c.options);
    const std::string image = dir.file("cover.png"), out = dir.file("out.m4a");
    const std::string png = makePng(24, 24);
    writeFile(image, png);
    // Covers already in the file must stay, in order, with the new PNG after them.
    std::vector<std::string> coversBefore = mp4::coverImages(media);
    Mp4RunResult r = runMp4Tool({media, c.deepScan ? "--DeepScan" : "--artwork", image}, out);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(mp4::audioPackets(out), mp4::audioPackets(media));
    std::vector<std::string> covers = mp4::coverImages(out);
    coversBefore.push_back(png);
    EXPECT_EQ(covers, coversBefore);
    // Whatever the source's layout, moov must end up second, right after ftyp.
    EXPECT_EQ(boxTypes(mp4::childBoxes(readFile(out), "")).at(1), "moov");
}

INSTANTIATE_TEST_SUITE_P(Files, WriteMedia,
    testing::Values(MediaCase{"aac", {}, nullptr}, MediaCase{"aacFaststart", with<mp4::M4aOptions>([&](auto& o) { o.faststart = true; }), nullptr},
        MediaCase{"alac", with<mp4::M4aOptions>([&](auto& o) { o.codec = "alac"; }), nullptr},
        MediaCase{"alacFaststartTagged", with<mp4::M4aOptions>([&](auto& o) { o.codec = "alac"; o.faststart = true; o.title = "Song"; }), nullptr},
        MediaCase{"aacWithCover", with<mp4::M4aOptions>([&](auto& o) { o.title = "Song"; o.coverJpeg = makeJpeg(16, 16); }), nullptr},
        MediaCase{"realHasTags", {}, "has-tags.m4a"}, MediaCase{"realNoTags", {}, "no-tags.m4a"},
        MediaCase{"realAlac", {}, "alac.m4a"}, MediaCase{"aacDeepScan", {}, nullptr, true},
        MediaCase{"realAlacDeepScan", {}, "alac.m4a", true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Updates of the source itself: a change that fits the padding rewrites only the atoms before the
// media data, anything else replaces the source with a full rewrite.
class WriteInPlace : public testing::Test {
protected:
    TempDir dir;
    std::string media = dir.file("in.m4a");
    std::string image = dir.file("cover.jpg");
    std::string jpeg = makeJpeg(16, 16);
    // Unlike the other fixtures, out holds the text update captured, not a path.
    std::string out;

    // The tool's own layout: moov first with 2000 + 48 bytes of padding.
    std::string padded(const mp4::TinyOptions& o = {})
    {
        // The tool's own command-line write produces the padded layout that the in-place cases
        // then update.
        const std::string raw = dir.file("raw.m4a"), first = dir.file("padded.m4a");
        writeFile(raw, mp4::tinyM4a(o));
        writeFile(image, jpeg);
        EXPECT_EQ(runMp4Tool({raw, "--artwork", image}, first).status, 0);
        return readFile(first);
    }

    bool update(const std::string& imagePath)
    {
        vorn::mp4_tool::ToolState s;
        // The in-process tag writer of an earlier case in this binary may have silenced the report.
        vorn::mp4_tool::set_write_report(stdout);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // Padding preferences are read from VM_PADDING here, so a ScopedEnv in a test reaches this
        // path too.
        vorn::mp4_tool::read_padding_preferences(s, std::getenv("VM_PADDING"));
        vorn::mp4_tool::scan_file(s, media, false);
        vorn::mp4_tool::set_artwork(s, imagePath);
        // Lengths are computed before the in-place write, and a failure skips the write.
        const bool ok = vorn::mp4_tool::compute_atom_lengths(s) && vorn::mp4_tool::write_file_in_place(s, media);
        out = testing::internal::GetCapturedStdout();
        out += testing::internal::GetCapturedStderr();
        return ok;
    }

    int filesInDir() const
    {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir.path())) n += e.is_regular_file();
        return n;
    }
};

TEST_F(WriteInPlace, ChangeThatFitsThePaddingKeepsTheMediaDataWhereItIs)
{
    const std::string before = padded();
    writeFile(media, before);
    const std::string small = makePng(2, 2);
    writeFile(dir.file("small.png"), small);
    const int files = filesInDir();
    ASSERT_TRUE(update(dir.file("small.png"))) << out;
    EXPECT_NE(out.find("\n Updating metadata... "), std::string::npos) << out;
    EXPECT_EQ(out.find("Started writing"), std::string::npos);
    const std::string after = readFile(media);
    // An update that fits leaves the file exactly as long as before.
    ASSERT_EQ(after.size(), before.size());
    const auto mdat = mp4::findBox(before, "mdat");
    EXPECT_EQ(mp4::findBox(after, "mdat")->offset, mdat->offset);
    EXPECT_EQ(after.substr(mdat->offset), before.substr(mdat->offset));
    EXPECT_EQ(mp4::chunkOffsets(after), mp4::chunkOffsets(before));
    EXPECT_EQ(boxTypes(mp4::childBoxes(after, "moov.udta.meta.ilst.covr")), (std::vector<std::string>{"data", "data"}));
    auto added = mp4::findBox(after, "moov.udta.meta.ilst.covr.data[2]");
    EXPECT_EQ(after.substr(added->offset + 16, size_t(added->size) - 16), small);
    // The padding shrank by what was added.
    uint64_t padding = 0;
    for (const auto& b : mp4::childBoxes(after, "moov.udta.meta")) padding += b.first == "free" ? b.second : 0;
    for (const auto& b : mp4::childBoxes(after, "")) padding += b.first == "free" ? b.second : 0;
    // The 2048 bytes of padding shrank by exactly the added data atom: a 100-byte atom would leave
    // 1948.
    EXPECT_EQ(padding, 2048u - added->size);
    EXPECT_EQ(filesInDir(), files); // no temporary file is left
}

TEST_F(WriteInPlace, ChangeLargerThanThePaddingMovesTheMediaDataWithinTheFile)
{
    const std::string before = padded();
    writeFile(media, before);
    // Unusual permissions show that the rewrite keeps the file's own mode.
    fs::permissions(media, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::string big = makePng(24, 24) + std::string(5000, '\0');
    writeFile(dir.file("big.png"), big);
    const int files = filesInDir();
    // The inode shows whether the same file was rewritten or replaced by another; 0 marks a failed
    // stat.
    const auto inode = [&] {
        struct stat st {};
        return ::stat(media.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto before_inode = inode();
    ASSERT_TRUE(update(dir.file("big.png"))) << out;
    EXPECT_NE(out.find("Updating metadata"), std::string::npos) << out;
    EXPECT_EQ(inode(), before_inode) << "the file itself is updated";
    const std::string after = readFile(media);
    // The file grows by at least the image less the 2048 bytes of padding it had.
    EXPECT_GT(after.size(), before.size() + big.size() - 2048);
    expectChunksKept(before, after);
    // After the full rewrite the meta padding is made anew at 2000 bytes.
    EXPECT_EQ(mp4::childBoxes(after, "moov.udta.meta")[1], (std::pair<std::string, uint64_t>{"free", 2000}));
    EXPECT_EQ(fs::status(media).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(filesInDir(), files);
}

TEST_F(WriteInPlace, MediaDataFirstFileIsCutAfterItsShorterMoov)
{
    // An "MSNV" file keeps moov after the media data; with no padding wanted, removing the
    // artwork updates it in place and the file ends where the shorter moov ends.
    ScopedEnv env("VM_PADDING", "DEFAULT_PAD=0");
    // The covr item to be removed; its size is exactly what the file must lose.
    const std::string covr = mp4::box("covr", mp4::fullBox("data", 13, mp4::be32(0) + jpeg));
    const std::string before = mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) {
        o.brand = "MSNV";
        o.extraItems = covr;
    }));
    writeFile(media, before);
    ASSERT_TRUE(update("REMOVE_ALL")) << out;
    EXPECT_NE(out.find("Updating metadata"), std::string::npos) << out;
    const std::string after = readFile(media);
    // With DEFAULT_PAD=0 the freed space becomes no padding, so the file shrinks by exactly the
    // covr size.
    EXPECT_EQ(after.size(), before.size() - covr.size());
    EXPECT_FALSE(mp4::findBox(after, "moov.udta.meta.ilst.covr"));
    // mdat comes before moov, so removing bytes in moov leaves every chunk offset as it was.
    EXPECT_EQ(mp4::chunkOffsets(after), mp4::chunkOffsets(before));
    expectChunksKept(before, after);
}

TEST(PaddingChooser, Cases)
{
    struct Case {
        uint32_t defaultPad, minPad, maxPad;
        uint64_t size;
        bool clamp, inPlace;
        uint64_t expected;
    };
    const Case cases[] = {
        {2048, 0, 5000, 100, false, true, 100},    // in place: the size itself
        {2048, 0, 5000, 100, false, false, 2048},  // rewritten: DEFAULT_PAD
        {2048, 0, 5000, 7, false, true, 0},        // below 8 bytes: none
        {2048, 0, 5000, 9000, true, true, 5000},   // clamped to MAX_PAD
        {2048, 200, 5000, 150, true, true, 2048},  // at most MIN_PAD: DEFAULT_PAD
        {2048, 0, 0, 3000, true, true, 0},         // MAX_PAD 0: no padding
        {4, 0, 5000, 0, true, true, 0},            // a DEFAULT_PAD below 8 makes none
    };
    for (const Case& c : cases) {
        vorn::mp4_tool::PaddingPreferences p{c.defaultPad, c.minPad, c.maxPad};
        // In place keeps the size itself, a rewrite takes DEFAULT_PAD, and anything under 8 bytes
        // cannot hold an atom header and becomes 0.
        EXPECT_EQ(vorn::mp4_tool::choose_padding(p, c.size, c.clamp, c.inPlace), c.expected)
            << c.size << " clamp " << c.clamp << " inPlace " << c.inPlace;
    }
}

TEST_F(WriteInPlace, RoomJustAboveTwoThousandBytesIsOnePaddingAtom)
{
    // After the new picture 2003 bytes are left: they cannot be 2000 and a 3-byte atom.
    const std::string png = makePng(2, 2);
    writeFile(dir.file("small.png"), png);
    const std::string before = mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) {
        o.mdatFirst = false;
        // The free's total is 2003 + 8 + 16 + the image: after the covr header (8), the data
        // header (16) and the image are taken from it, 2003 bytes remain.
        o.extraUserData = mp4::box("free", std::string(2003 + 8 + 16 + png.size() - 8, '\0')); // covr, data, image
    }));
    writeFile(media, before);
    ASSERT_TRUE(update(dir.file("small.png"))) << out;
    const std::string after = readFile(media);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(mp4::findBox(after, "mdat")->offset, mp4::findBox(before, "mdat")->offset);
    // All 2003 bytes become one free atom, since 3 bytes left over could not hold an 8-byte atom
    // header.
    EXPECT_EQ(mp4::childBoxes(after, "moov.udta.meta")[1], (std::pair<std::string, uint64_t>{"free", 2003}));
    expectChunksKept(before, after);
}

} // namespace
