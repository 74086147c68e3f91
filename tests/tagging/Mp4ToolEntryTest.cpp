/*
 * Runs the tool's command-line entry point and the HVMetaMpegAudio wrapper against tiny generated
 * M4A files in a fresh temporary folder. Help and list pages are checked by their opening text and
 * line count. Edit runs are checked by the boxes found in the output and by the source staying
 * byte for byte the same. Refusals are checked by their messages on standard output or error and
 * by no output file appearing. The MetaMpegAudio tests call saveAlbumArt and editItemsInPlace
 * directly and compare the item list item by item before and after, with two writers also run at
 * once on separate files.
 */
#include "tagging/mp4_tool/HVMetaMpegAudio.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/Mp4Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/Mp4ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <thread>

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

// One page run of the tool; the name becomes the test instance's suffix through the generator at
// the end of the instantiation, and the case with empty args runs the tool with no options at all.
struct Shape {
    const char* name;
    std::vector<std::string> args;
    const char* begins;   // start of standard output
    int lines;            // -1: not checked
};

// Lets gtest print a failing parameter by its name instead of as raw bytes.
void PrintTo(const Shape& c, std::ostream* os) { *os << c.name; }

class EntryShapes : public testing::TestWithParam<Shape> {};

TEST_P(EntryShapes, PrintsThePageAndWritesNothing)
{
    const Shape& shape = GetParam();
    TempDir dir;
    Mp4RunResult r = runMp4Tool(shape.args, dir.file("out.m4a"));
    EXPECT_EQ(r.status, 0);
    // rfind with start position 0 can only match at index 0, so this is a prefix test; on failure
    // the first 200 characters of output are shown. The version case has an empty prefix, which
    // always matches, so only its line count of 0 checks it.
    EXPECT_EQ(r.out.rfind(shape.begins, 0), 0u) << r.out.substr(0, 200);
    if (shape.lines >= 0) {
        EXPECT_EQ(lineCount(r.out), shape.lines);
    }
    // Page options must not create the output file even though an output path is passed.
    EXPECT_FALSE(fs::exists(dir.file("out.m4a")));
}

// The generator turns each Shape's name into the instance suffix, so names must be distinct and
// usable as identifiers, hence languages2 beside languages for the second spelling of the same
// 485-line list.
INSTANTIATE_TEST_SUITE_P(Pages, EntryShapes,
    testing::Values(Shape{"none", {}, "\nVornMP4 sets metadata into MPEG-4 files & derivatives supporting 3 tag\n", -1},
        Shape{"help", {"--help"}, "\nVornMP4 sets metadata", -1},
        Shape{"h", {"-h"}, "\nVornMP4 sets metadata", -1},
        Shape{"version", {"--version"}, "", 0},
        Shape{"longhelp", {"-Lh"}, "VornMP4 help page for setting iTunes-style metadata into MPEG-4 files. ", -1},
        Shape{"gp", {"--3gp-help"}, "VornMP4 3gp help page for setting 3GPP-style metadata.", -1},
        Shape{"iso", {"-Ih"}, "VornMP4 help page for setting ISO copyright notices at movie & track level.", -1},
        Shape{"file", {"-fh"}, "VornMP4 help page for general & file level options.", -1},
        Shape{"uuid", {"--uuid-help"}, "VornMP4 help page for setting uuid user extension metadata tags.", -1},
        Shape{"rdns", {"-rh"}, "VornMP4 help page for setting reverse domain '----' metadata atoms.", -1},
        Shape{"id3", {"-ID3h"}, "VornMP4 help page for ID32 atoms with ID3 tags.", -1},
        Shape{"genres", {"--genre-list"}, "\tAvailable standard genres - case sensitive.\n(1.)  Blues\n", 127},
        Shape{"stik", {"--stik-list"}, "\tAvailable stik settings", 9},
        Shape{"languages", {"-ll"}, "\tAvailable language codes\nISO639-2 code  ... English name:\n aar  ... Afar\n", 485},
        Shape{"languages2", {"--list-languages"}, "\tAvailable language codes", 485},
        Shape{"ratings", {"--ratings-list"}, "\tAvailable ratings for the U.S. rating system:\n TV-MA\n", 13}),
    [](const auto& info) { return std::string(info.param.name); });

// Each test gets its own folder holding in.m4a and cover.png; out.m4a is only a path until a run
// writes it.
class EntryEditRun : public testing::Test {
protected:
    // dir must stay declared before the path members: members are initialised in declaration order
    // and each path is built from dir.file.
    TempDir dir;
    std::string media = dir.file("in.m4a");
    std::string image = dir.file("cover.png");
    std::string out = dir.file("out.m4a");
    void SetUp() override
    {
        writeFile(media, mp4::tinyM4a());
        writeFile(image, makePng(8, 8));
    }
};

TEST_F(EntryEditRun, ArtworkRunWritesTheOutputAndLeavesTheSource)
{
    // The source's bytes are kept to show that no run writes into its input.
    const std::string before = readFile(media);
    // The same media and image are given with two different option words, and both runs must write
    // the cover the same way, so here the second word alone does not change the outcome.
    for (const char* second : {"--artwork", "--anything"}) {
        // Removing the previous output makes the second pass prove its own write instead of
        // finding the first pass's file.
        fs::remove(out);
        Mp4RunResult r = runMp4Tool({media, second, image}, out);
        EXPECT_EQ(r.status, 0) << second << r.err;
        EXPECT_NE(r.out.find(" Started writing to " + out), std::string::npos);
        EXPECT_NE(r.out.find(" Finished writing to " + out), std::string::npos);
        EXPECT_TRUE(mp4::findBox(readFile(out), "moov.udta.meta.ilst.covr.data")) << second;
        EXPECT_EQ(readFile(media), before);
    }
    // No temporary file is left in the output's folder.
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
    // Only in.m4a, cover.png and out.m4a may remain after both passes.
    EXPECT_EQ(files, 3);
}

TEST_F(EntryEditRun, ThreeGppFileWarnsAndWritesNothing)
{
    mp4::TinyOptions o;
    // A 3gp brand makes the cover edit refused with a warning and No changes, a nonzero status and
    // no output file.
    o.brand = "3gp6";
    writeFile(media, mp4::tinyM4a(o));
    Mp4RunResult r = runMp4Tool({media, "--artwork", image}, out);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("VM warning:\n\tSetting the coverart tag is for ordinary MPEG-4 files.\n\tIt is not supported on "
                         "3gp/amc files.\nSkipping\n"),
        std::string::npos);
    EXPECT_NE(r.out.find("No changes.\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(EntryEditRun, TwoArgumentsScanSilently)
{
    // With the media path alone and no option the tool fails, prints nothing and writes nothing.
    Mp4RunResult r = runMp4Tool({media}, out);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(EntryEditRun, BrandsReport)
{
    // Every report ends with these two lines whatever the brand, even for a file with no brand
    // box.
    const std::string schemesTail = "   ISO-copyright notices @ movie and/or track level allowed.\n"
                                    "   uuid private user extension tags allowed.\n";
    struct Case {
        std::string file;
        std::string expected;
    };
    // Each case pairs file bytes with the whole expected report. The second case builds an ftyp by
    // hand: brand 3gp7, minor version 5, then compatible entries 3gp7 and four zero bytes; the
    // expected text lists 3gp7 alone, so the all-zero entry is not reported.
    const Case cases[] = {
        {mp4::tinyM4a(), " Major Brand: M4A   -  version 0\n Compatible Brands: M4A  mp42 isom\n Tagging schemes available:\n"
                         "   iTunes-style metadata allowed.\n   ID3 tags on ID32 atoms @ file/movie/track level allowed.\n"
                + schemesTail},
        {mp4::box("ftyp", std::string("3gp7") + mp4::be32(5) + "3gp7" + std::string(4, '\0')) + mp4::box("free", ""),
            " Major Brand: 3gp7  -  version 5\n Compatible Brands: 3gp7\n Tagging schemes available:\n"
            "   3GP-style asset metadata allowed.\n   ID3 tags on ID32 atoms @ file/movie/track level allowed.\n"
                + schemesTail},
        // Motion JPEG 2000: the brand box follows the signature box.
        {std::string("\0\0\0\x0CjP  \r\n\x87\n", 12) + mp4::box("ftyp", "mjp2" + mp4::be32(0) + "mjp2mp42")
                + mp4::box("free", ""),
            " Major Brand: mjp2  -  version 0\n Compatible Brands: mjp2 mp42\n Tagging schemes available:\n"
            "   ID3 tags on ID32 atoms @ file/movie/track level allowed.\n"
                + schemesTail},
        {"no brand box here", " Tagging schemes available:\n" + schemesTail},
        // An isom file is scanned: one the scan refuses (an atom smaller than its header) takes no tags.
        {mp4::tinyM4a(with<mp4::TinyOptions>([](auto& o) { o.brand = "isom"; })),
            " Major Brand: isom  -  version 0\n Compatible Brands: M4A  mp42 isom\n Tagging schemes available:\n"
            "   iTunes-style metadata allowed.\n   ID3 tags on ID32 atoms @ file/movie/track level allowed.\n"
                + schemesTail},
        {mp4::tinyM4a(with<mp4::TinyOptions>([](auto& o) {
            // be32(2) followed by junk is a file-level atom claiming two bytes, fewer than its own
            // eight-byte header; its expected report differs from the case above only by losing
            // the first scheme line.
            o.brand = "isom";
            o.extraFileLevel = mp4::be32(2) + "junk";
        })),
            " Major Brand: isom  -  version 0\n Compatible Brands: M4A  mp42 isom\n Tagging schemes available:\n"
            "   ID3 tags on ID32 atoms @ file/movie/track level allowed.\n"
                + schemesTail},
    };
    for (const Case& c : cases) {
        writeFile(media, c.file);
        // Both spellings of the option must give the same report.
        for (const char* option : {"--brands", "-brands"}) {
            Mp4RunResult r = runMp4Tool({media, option}, out);
            EXPECT_EQ(r.status, 0);
            // A leading UTF-8 byte-order mark, when present, is dropped before comparing.
            std::string text = r.out.rfind("\xEF\xBB\xBF", 0) == 0 ? r.out.substr(3) : r.out;
            EXPECT_EQ(text, c.expected);
            // Reporting brands never writes the output file.
            EXPECT_FALSE(fs::exists(out));
        }
    }
}

TEST_F(EntryEditRun, TooLongMediaPathIsRefused)
{
    // Pads the folder path with 'a' characters to exactly 1014 in all; with a 20-character folder
    // that is 20 + 1 + 993. The file need not exist, since the expected error is the length one
    // and not a failed open.
    std::string longPath = dir.path().string() + "/" + std::string(1014 - dir.path().string().size() - 1, 'a');
    ASSERT_EQ(longPath.size(), 1014u);
    Mp4RunResult r = runMp4Tool({longPath, "--artwork", image}, out);
    EXPECT_NE(r.status, 0);
    // The length error goes to standard error and begins with a bell character.
    EXPECT_NE(r.err.find("\a VornMP4 error: filename/filepath was too long.\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(EntryEditRun, MissingMediaIsReportedOnBothStreams)
{
    Mp4RunResult r = runMp4Tool({dir.file("gone.m4a"), "--artwork", image}, out);
    EXPECT_NE(r.status, 0);
    // A missing input is reported on both streams: an fopen note on standard output and a
    // can't-open line on standard error, whose reason after the colon is not checked.
    EXPECT_NE(r.out.find("VM error trying to fopen " + dir.file("gone.m4a")), std::string::npos);
    EXPECT_NE(r.err.find("VornMP4 error: can't open " + dir.file("gone.m4a") + " for reading: "), std::string::npos);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(EntryEditRun, OutputEqualToTheMediaLeavesATemporaryBesideIt)
{
    const std::string before = readFile(media);
    // The media path is also passed as the output: the media must stay unchanged, and the result
    // goes into one temporary beside it that must hold the cover item.
    Mp4RunResult r = runMp4Tool({media, "--artwork", image}, media);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(media), before);
    int temps = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        std::string name = e.path().filename().string();
        // Counts names beginning with in-temp- and ending in .m4a; the text between is not
        // checked.
        if (name.rfind("in-temp-", 0) == 0 && e.path().extension() == ".m4a") {
            ++temps;
            EXPECT_TRUE(mp4::findBox(readFile(e.path()), "moov.udta.meta.ilst.covr"));
        }
    }
    EXPECT_EQ(temps, 1);
}

// Reuses EntryEditRun's folder, media and image for direct calls on HVMetaMpegAudio.
class MetaMpegAudio : public EntryEditRun {};

// An edit of the cover alone: `image` as its only image.
vorn::mp4_tool::ItemEdit coverEdit(const std::string& image)
{
    vorn::mp4_tool::ItemEdit edit;
    edit.cover = vorn::mp4_tool::ItemEdit::Cover::Replace;
    edit.image.assign(image.begin(), image.end());
    return edit;
}

TEST_F(MetaMpegAudio, SaveAlbumArtResults)
{
    HVMetaMpegAudio writer;
    // The writer's version text is checked literally.
    EXPECT_EQ(writer.mpeg4Version(), "halvoran_encoder version 1.0.0");
    // Without an image, or with an image path that does not exist, the call returns -1 and creates
    // no output.
    EXPECT_EQ(writer.saveAlbumArt(media, std::nullopt, out), -1);
    EXPECT_EQ(writer.saveAlbumArt(media, dir.file("missing.png"), out), -1);
    EXPECT_FALSE(fs::exists(out));
    // Standard output is captured around the short help printed for a missing media path and the
    // progress text of the successful run.
    testing::internal::CaptureStdout();
    EXPECT_EQ(writer.saveAlbumArt(std::nullopt, image, out), -1); // short help only
    EXPECT_EQ(writer.saveAlbumArt(media, image, out), 0);
    testing::internal::GetCapturedStdout();
    // The output holds exactly one cover: the PNG bytes that were passed.
    EXPECT_EQ(mp4::coverImages(out), std::vector<std::string>{readFile(image)});
    // A run that completes no output is a failure: the caller keeps its own file.
    writeFile(dir.file("empty.png"), "");
    fs::remove(out);
    testing::internal::CaptureStdout();
    // An empty image file leads to no completed output, so the call returns -1 and out.m4a,
    // removed just before, must still be absent.
    EXPECT_EQ(writer.saveAlbumArt(media, dir.file("empty.png"), out), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fs::exists(out));
    // runMetaMpeg given an output path of 4096 characters returns -1.
    EXPECT_EQ(writer.runMetaMpeg({"halvoran", media}, std::string(4096, 'x')), -1);
}

// The cover of a save goes into the save's own temporary, in place: into the cover item where
// the file has one, with the items around it and the audio as they were.
TEST_F(MetaMpegAudio, AlbumArtInPlaceFillsTheCoverItem)
{
    // An empty covr item followed by a day item: the edit must fill this item where it stands
    // instead of adding another.
    const std::string emptyCover = mp4::box("covr", "");
    const std::string tail = mp4::box("\xA9" "day", mp4::fullBox("data", 1, mp4::be32(0) + "2001"));
    // Each layout is tried, with the movie atom after the media data and then before it;
    // expectChunksKept checks the audio in both.
    for (const bool moovFirst : {false, true}) {
        SCOPED_TRACE(moovFirst ? "moov first" : "moov last");
        const std::string before = mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) {
            o.mdatFirst = !moovFirst;
            o.extraItems = emptyCover + tail;
        }));
        writeFile(media, before);
        const std::string png = readFile(image);
        ASSERT_TRUE(HVMetaMpegAudio().editItemsInPlace(media, coverEdit(png)));
        const std::string after = readFile(media);
        // The item names must stay in order, with the cover still between the title and the day
        // item.
        EXPECT_EQ(boxTypes(mp4::childBoxes(after, "moov.udta.meta.ilst")), (std::vector<std::string>{"\xA9nam", "covr", "\xA9" "day"}));
        const auto data = mp4::findBox(after, "moov.udta.meta.ilst.covr.data");
        ASSERT_TRUE(data);
        // Inside the data box, the four bytes after its eight-byte header must read 14, the type
        // word this edit writes for a PNG; the image starts at byte 16, after four more bytes.
        EXPECT_EQ(after.substr(data->offset + 8, 4), mp4::be32(14));
        EXPECT_EQ(after.substr(data->offset + 16, size_t(data->size) - 16), png);
        expectChunksKept(before, after);
    }
    // Bytes that are no image change nothing.
    const std::string file = readFile(media);
    std::string problem;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(HVMetaMpegAudio().editItemsInPlace(media, coverEdit("not an image"), &problem));
    // The reason handed back through problem must also appear in what went to standard error.
    EXPECT_NE(testing::internal::GetCapturedStderr().find(problem), std::string::npos);
    EXPECT_EQ(problem, "the cover is neither a JPEG nor a PNG image.");
    EXPECT_EQ(readFile(media), file);
}

// The update in place checks what a new output checks: a chunk outside the media data refuses
// it, and the file stays as it was.
TEST_F(MetaMpegAudio, AlbumArtInPlaceRefusesChunksOutsideTheMediaData)
{
    for (const bool moovFirst : {false, true}) {
        SCOPED_TRACE(moovFirst ? "moov first" : "moov last");
        std::string bytes = mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) { o.mdatFirst = !moovFirst; }));
        const auto stco = mp4::findBox(bytes, "moov.trak.mdia.minf.stbl.stco");
        ASSERT_TRUE(stco);
        // stco is a full box: eight bytes of header, four of version and flags and four of entry
        // count, so offset + 16 is the first chunk offset. Setting it 100 bytes past the end of
        // the file puts chunk 1 outside the media data.
        bytes.replace(stco->offset + 16, 4, mp4::be32(uint32_t(bytes.size() + 100)));
        writeFile(media, bytes);
        std::string problem;
        testing::internal::CaptureStderr();
        const bool updated = HVMetaMpegAudio().editItemsInPlace(media, coverEdit(readFile(image)), &problem);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(updated);
        EXPECT_NE(problem.find("chunk 1 of track 1 (offset " + std::to_string(bytes.size() + 100) + ") lies outside the media data"),
            std::string::npos) << problem;
        EXPECT_NE(err.find(problem), std::string::npos) << err;
        // Wrapped in EXPECT_TRUE so a failure prints a short note instead of both whole files.
        EXPECT_TRUE(readFile(media) == bytes) << "the file changed";
    }
}

// An edit the tool refuses gives the editor the tool's reason, as standard error has it, and
// leaves the file as it was.
TEST_F(MetaMpegAudio, AnItemEditTheToolRefusesSaysWhy)
{
    std::string cutChunk = mp4::tinyM4a();
    const auto stco = mp4::findBox(cutChunk, "moov.trak.mdia.minf.stbl.stco");
    const auto mdat = mp4::findBox(cutChunk, "mdat");
    ASSERT_TRUE(stco && mdat);
    // offset + 24 is the third stco entry, so chunk 3 is moved to start 40 bytes before the end of
    // mdat; the expected reason gives it 100 bytes, so it runs 60 bytes past. With mdat ending at
    // byte 5000, the chunk would start at 4960.
    cutChunk.replace(stco->offset + 24, 4, mp4::be32(uint32_t(mdat->offset + mdat->size - 40)));
    // Each case is a file the in-place edit must refuse, with text its reason must contain: a
    // second ftyp at file level, a qt brand, and the shifted chunk.
    const struct {
        const char* name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"two ftyp", mp4::tinyM4a(with<mp4::TinyOptions>([](auto& o) { o.extraFileLevel = mp4::box("ftyp", "M4A " + mp4::be32(0)); })),
         "unresolved looping of atoms. Aborting."},
        {"brand", mp4::tinyM4a(with<mp4::TinyOptions>([](auto& o) { o.brand = "qt  "; })), "Quicktime movie files are not supported."},
        {"chunk out of mdat", cutChunk, "chunk 3 of track 1 (offset " + std::to_string(mdat->offset + mdat->size - 40)
                                            + ", 100 bytes) runs past the end of the media data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(media, c.bytes);
        std::string problem;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(HVMetaMpegAudio().editItemsInPlace(media, coverEdit(readFile(image)), &problem));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
        EXPECT_NE(err.find(problem), std::string::npos) << err;
        EXPECT_TRUE(readFile(media) == c.bytes) << "the file changed";
    }
}

// Each field edit changes its own items alone, in their place: a field of several values or
// items becomes one item of one value, numbers take their item's layout, an empty value removes
// the field, the cover is replaced or removed where it stands, a plain user-data text of the
// field goes. Every other item, the movie header and the audio stay byte for byte, whichever side
// of the media data the movie atom is on.
TEST_F(MetaMpegAudio, AnItemEditChangesItsOwnItemsAlone)
{
    using Edit = vorn::mp4_tool::ItemEdit;
    // Builds a data item with the given type word and a zero word before the value, the layout
    // both the starting items and the expected bytes use.
    const auto data = [](uint32_t type, const std::string& value) { return mp4::fullBox("data", type, mp4::be32(0) + value); };
    const std::string jpeg = makeJpeg(8, 8), png = readFile(image);
    // The starting list after the fixture's own title item: an artist item with two values, two
    // separate genre items, a track item, a cover with two JPEGs and a comment.
    const std::string items = mp4::box("\xA9" "ART", data(1, "First") + data(1, "Second")) + mp4::box("\xA9gen", data(1, "Rock"))
                              + mp4::box("trkn", data(0, std::string("\0\0\0\x03\0\x0c\0\0", 8))) + mp4::box("covr", data(13, jpeg) + data(13, jpeg))
                              + mp4::box("\xA9gen", data(1, "Pop")) + mp4::box("\xA9" "cmt", data(1, "Note"));
    // A plain user-data title outside the item list: a 16-bit length of 4, another 16-bit word,
    // then the four characters.
    const std::string userTitle = mp4::box("\xA9nam", mp4::be16(4) + mp4::be16(0x15c7) + "Song");
    const auto text = [](std::vector<std::string> types, std::string value) {
        Edit edit;
        edit.fields.push_back({std::move(types), Edit::Kind::Text, std::move(value)});
        return edit;
    };
    // remove asks for the field's items to be deleted, as the track removed case uses.
    const auto number = [](std::string type, uint16_t n, uint16_t total, bool remove = false) {
        Edit edit;
        edit.fields.push_back({{std::move(type)}, Edit::Kind::Number, {}, n, total, remove});
        return edit;
    };
    const auto cover = [&](Edit::Cover how) {
        Edit edit;
        edit.cover = how;
        edit.image.assign(png.begin(), png.end());
        return edit;
    };
    Edit titleEdit = text({"\xA9nam"}, "New");
    // Only the title edit names the user-data title, which the count check below expects to
    // vanish; in every other case it must stay.
    titleEdit.userDataTexts = {"\xA9nam"};
    // Any item not in changed must match one of the items from before, name and bytes alike.
    struct Case {
        const char* name;
        Edit edit;
        std::vector<std::string> types;        // the items afterwards
        std::map<std::string, std::string> changed; // item type -> its new bytes
    };
    // The genre case names both the text and the numeric genre item: the first genre item becomes
    // Jazz and the later Pop item is gone. Track 5 of 9 gives 0 0 0 5 0 9 0 0, and a new disc item
    // is appended last as 0 0 0 1 0 2. Replacing the cover puts the PNG first as type 14 and keeps
    // the second JPEG.
    const std::vector<Case> cases = {
        {"artist", text({"\xA9" "ART"}, "New"), {"\xA9nam", "\xA9" "ART", "\xA9gen", "trkn", "covr", "\xA9gen", "\xA9" "cmt"},
         {{"\xA9" "ART", mp4::box("\xA9" "ART", data(1, "New"))}}},
        {"genre", text({"\xA9gen", "gnre"}, "Jazz"), {"\xA9nam", "\xA9" "ART", "\xA9gen", "trkn", "covr", "\xA9" "cmt"},
         {{"\xA9gen", mp4::box("\xA9gen", data(1, "Jazz"))}}},
        {"track", number("trkn", 5, 9), {"\xA9nam", "\xA9" "ART", "\xA9gen", "trkn", "covr", "\xA9gen", "\xA9" "cmt"},
         {{"trkn", mp4::box("trkn", data(0, std::string("\0\0\0\x05\0\x09\0\0", 8)))}}},
        {"new disc", number("disk", 1, 2), {"\xA9nam", "\xA9" "ART", "\xA9gen", "trkn", "covr", "\xA9gen", "\xA9" "cmt", "disk"},
         {{"disk", mp4::box("disk", data(0, std::string("\0\0\0\x01\0\x02", 6)))}}},
        {"track removed", number("trkn", 0, 0, true), {"\xA9nam", "\xA9" "ART", "\xA9gen", "covr", "\xA9gen", "\xA9" "cmt"}, {}},
        {"comment removed", text({"\xA9" "cmt"}, ""), {"\xA9nam", "\xA9" "ART", "\xA9gen", "trkn", "covr", "\xA9gen"}, {}},
        {"cover replaced", cover(Edit::Cover::Replace), {"\xA9nam", "\xA9" "ART", "\xA9gen", "trkn", "covr", "\xA9gen", "\xA9" "cmt"},
         {{"covr", mp4::box("covr", data(14, png) + data(13, jpeg))}}},
        {"cover removed", cover(Edit::Cover::Remove), {"\xA9nam", "\xA9" "ART", "\xA9gen", "trkn", "\xA9gen", "\xA9" "cmt"}, {}},
        {"title", titleEdit, {"\xA9nam", "\xA9" "ART", "\xA9gen", "trkn", "covr", "\xA9gen", "\xA9" "cmt"},
         {{"\xA9nam", mp4::box("\xA9nam", data(1, "New"))}}},
    };
    for (const bool moovFirst : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (moovFirst ? ", moov first" : ", moov last"));
            const std::string before = mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) {
                o.mdatFirst = !moovFirst;
                o.extraItems = items;
                o.extraUserData = userTitle;
            }));
            writeFile(media, before);
            std::string problem;
            // problem is streamed on failure so the tool's reason shows in the log.
            ASSERT_TRUE(HVMetaMpegAudio().editItemsInPlace(media, c.edit, &problem)) << problem;
            const std::string after = readFile(media);
            const auto itemsOf = [](const std::string& file) {
                std::vector<std::pair<std::string, std::string>> list;
                const auto ilst = mp4::findBox(file, "moov.udta.meta.ilst");
                // Walks the item list's children from just past its eight-byte header by their
                // big-endian lengths; free boxes are skipped so padding never counts as an item,
                // and each step moves at least 8 bytes so a zero or short length cannot stall the
                // loop.
                for (size_t at = ilst->offset + 8; at < ilst->offset + ilst->size;) {
                    const uint32_t length = uint32_t(uint8_t(file[at])) << 24 | uint32_t(uint8_t(file[at + 1])) << 16
                                            | uint32_t(uint8_t(file[at + 2])) << 8 | uint8_t(file[at + 3]);
                    if (file.compare(at + 4, 4, "free") != 0) list.emplace_back(file.substr(at + 4, 4), file.substr(at, length));
                    at += std::max<uint32_t>(length, 8);
                }
                return list;
            };
            const auto was = itemsOf(before), now = itemsOf(after);
            std::vector<std::string> types;
            for (const auto& [type, bytes] : now) {
                types.push_back(type);
                const auto changed = c.changed.find(type);
                if (changed != c.changed.end()) {
                    EXPECT_EQ(bytes, changed->second) << type;
                } else {
                    // An item with no expected bytes must appear unchanged somewhere in the list
                    // from before.
                    EXPECT_NE(std::find(was.begin(), was.end(), std::make_pair(type, bytes)), was.end()) << type << " changed";
                }
            }
            EXPECT_EQ(types, c.types);
            const auto userData = boxTypes(mp4::childBoxes(after, "moov.udta"));
            // The user-data title survives exactly when the edit names no user-data texts.
            EXPECT_EQ(std::count(userData.begin(), userData.end(), "\xA9nam"), c.edit.userDataTexts.empty() ? 1 : 0);
            const auto mvhd = [](const std::string& file) {
                const auto box = mp4::findBox(file, "moov.mvhd");
                return file.substr(box->offset, size_t(box->size));
            };
            // The movie header must stay byte for byte.
            EXPECT_EQ(mvhd(after), mvhd(before));
            expectChunksKept(before, after);
        }
}

TEST_F(MetaMpegAudio, TwoThreadsAtOnce)
{
    // Each thread has its own input and output; the second input is built with mdatFirst off.
    const std::string media2 = dir.file("in2.m4a"), out2 = dir.file("out2.m4a");
    writeFile(media2, mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) { o.mdatFirst = false; })));
    // Both start at 1 so a thread that never assigned a result fails the checks.
    int r1 = 1, r2 = 1;
    // Captured so progress text from both threads stays out of the log.
    testing::internal::CaptureStdout();
    // Each thread writes its output five times over; each last run must succeed and leave exactly
    // one cover.
    std::thread a([&] { for (int i = 0; i < 5; ++i) r1 = HVMetaMpegAudio().saveAlbumArt(media, image, out); });
    std::thread b([&] { for (int i = 0; i < 5; ++i) r2 = HVMetaMpegAudio().saveAlbumArt(media2, image, out2); });
    a.join();
    b.join();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r1, 0);
    EXPECT_EQ(r2, 0);
    EXPECT_EQ(mp4::coverImages(out).size(), 1u);
    EXPECT_EQ(mp4::coverImages(out2).size(), 1u);
}

} // namespace
