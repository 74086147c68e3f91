/*
 * Tests picture handling at two levels. First, the header readers, MIME detection and
 * flac_tool_parse_picture_specification are called directly on images built by pngBytes, jpegBytes
 * and gifBytes, checking the size, depth, colour count, MIME type or failure reason each yields.
 * Then the tool imports and exports pictures on FLAC files. blockTypes, inodeOf and filesInDir
 * show whether the file was changed in place or rewritten, that failures leave its bytes alone and
 * that no temporary file is left. The last import tests check which file gets the kept
 * modification time when another user swaps the name mid-write.
 */
#include "platform/foundation/FileReplace.h"
#include "tagging/flac_tool/FlacNames.h"
#include "tagging/flac_tool/ImageHeader.h"
#include "tagging/flac_tool/PictureSpecification.h"
#include "tests/support/FlacFixture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/FlacToolFixtures.h"
#include "tests/tagging/FlacToolRun.h"
#include "tests/tagging/ImageBytes.h"

#include <FLAC/metadata.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn::test;
using namespace vorn::flac_tool;
namespace fs = std::filesystem;

namespace {

const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(FlacToolImageHeader, Png)
{
    // Depth is bits per sample times samples per pixel: 8 for grey, 24 for 8-bit RGB, 16 for grey
    // with alpha, 32 for RGBA. A colour type 3 image with 16 palette entries reports 24 and 16
    // colors, while the -1 case fails. Colour type 5 still yields a header, with depth 0.
    struct Case {
        uint8_t bitDepth, colourType;
        int palette;
        std::optional<uint32_t> depth;
        uint32_t colors;
    } const cases[] = {
        {8, 0, -1, 8, 0}, {16, 0, -1, 16, 0}, {8, 2, -1, 24, 0}, {8, 4, -1, 16, 0},
        {8, 6, -1, 32, 0}, {8, 3, 16, 24, 16}, {8, 3, -1, std::nullopt, 0}, {8, 5, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.colourType));
        const std::string png = pngBytes(640, 480, c.bitDepth, c.colourType, c.palette);
        const auto info = read_png_header(bytesOf(png), png.size());
        ASSERT_EQ(info.has_value(), c.depth.has_value());
        if (!info)
            continue;
        EXPECT_EQ(info->width, 640u);
        EXPECT_EQ(info->height, 480u);
        EXPECT_EQ(info->depth, *c.depth);
        EXPECT_EQ(info->colors, c.colors);
    }
}

TEST(FlacToolImageHeader, PngChunkLongerThanTheDataFails)
{
    std::string png = pngBytes(4, 4, 8, 3, 2);
    // Claim a huge tEXt chunk right after IHDR (8 + 25 bytes).
    png[33] = '\x7f';
    // Index 33 is the first byte of the big-endian length of the chunk after IHDR, so 0x7f there
    // claims far more bytes than exist, and the read must fail.
    EXPECT_FALSE(read_png_header(bytesOf(png), png.size()));
    // Each prefix shorter than the signature plus IHDR must fail as well.
    for (size_t size = 0; size < 8 + 25; ++size)
        EXPECT_FALSE(read_png_header(bytesOf(png), size)) << size;
}

TEST(FlacToolImageHeader, Jpeg)
{
    // All three frame markers are accepted and give the same size, depth 24 and no colour count.
    // The image built with 1 as its fourth argument reports depth 8.
    for (uint8_t marker : {uint8_t(0xC0), uint8_t(0xC2), uint8_t(0xCF)}) {
        const std::string jpeg = jpegBytes(600, 400, marker);
        const auto info = read_jpeg_header(bytesOf(jpeg), jpeg.size());
        ASSERT_TRUE(info) << int(marker);
        EXPECT_EQ(info->width, 600u);
        EXPECT_EQ(info->height, 400u);
        EXPECT_EQ(info->depth, 24u);
        EXPECT_EQ(info->colors, 0u);
    }
    const std::string grey = jpegBytes(10, 20, 0xC0, 1);
    EXPECT_EQ(read_jpeg_header(bytesOf(grey), grey.size())->depth, 8u);
    // When the scan comes before the frame header, no header is found.
    const std::string afterScan = jpegBytes(600, 400, 0xC0, 3, true);
    EXPECT_FALSE(read_jpeg_header(bytesOf(afterScan), afterScan.size()));
    // Every truncation fails rather than reading past the end.
    const std::string jpeg = jpegBytes(600, 400);
    for (size_t size = 0; size + 2 + 3 * 3 + 2 < jpeg.size() - 2; ++size)
        EXPECT_FALSE(read_jpeg_header(bytesOf(jpeg), size)) << size;
}

TEST(FlacToolImageHeader, GifAndMimeDetection)
{
    // The colour count follows 2 << (flags & 7): 0xF2 gives 8 here, and 0x01 gives 4 in the table
    // below. Depth is 24 in both.
    const std::string gif = gifBytes(33, 44, 0xF2);
    const auto info = read_gif_header(bytesOf(gif), gif.size());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 33u);
    EXPECT_EQ(info->height, 44u);
    EXPECT_EQ(info->depth, 24u);
    EXPECT_EQ(info->colors, 8u);
    EXPECT_FALSE(read_gif_header(bytesOf(gif), 13));

    // Detection needs the whole signature: 6 bytes for GIF, 8 for PNG (7 is too few) and 2 for
    // JPEG. Unknown data such as BM gives an empty string.
    EXPECT_EQ(detect_image_mime_type(bytesOf(gif), 6), "image/gif");
    const std::string png = pngBytes(1, 1, 8, 2);
    EXPECT_EQ(detect_image_mime_type(bytesOf(png), 8), "image/png");
    EXPECT_EQ(detect_image_mime_type(bytesOf(png), 7), "");
    EXPECT_EQ(detect_image_mime_type(bytesOf(std::string("\xFF\xD8", 2)), 2), "image/jpeg");
    EXPECT_EQ(detect_image_mime_type(bytesOf(std::string("BM")), 2), "");
}

class FlacToolPictureSpecification : public ::testing::Test {
protected:
    std::string file(const std::string& name, const std::string& bytes)
    {
        writeFile(dir.path() / name, bytes);
        return dir.file(name);
    }
    TempDir dir;
};

TEST_F(FlacToolPictureSpecification, Table)
{
    const std::string pngAsJpg = file("png.jpg", pngBytes(7, 9, 8, 6));
    const std::string palette = file("palette.png", pngBytes(5, 5, 8, 3, 12));
    const std::string noPalette = file("nopalette.png", pngBytes(5, 5, 8, 3));
    const std::string progressive = file("p.jpg", jpegBytes(300, 200, 0xC2));
    const std::string scanFirst = file("s.jpg", jpegBytes(300, 200, 0xC0, 3, true));
    const std::string text = file("cover.jpg", "not an image");
    const std::string icon = file("icon.png", pngBytes(32, 32, 8, 6));
    const std::string bigIcon = file("big.png", pngBytes(48, 48, 8, 6));
    const std::string gif = file("a.gif", gifBytes(3, 4, 0x01));
    const std::string empty = file("empty.png", "");
    const std::string missing = dir.file("missing.png");

    const char* const kResolution = "invalid picture specification: can't parse resolution/color part";
    const char* const kNoHeader = "unable to extract resolution and color info from file, user must set explicitly";
    // A specification is either a bare file name or five fields,
    // type|mime|description|resolution|file; four or six fields, "a|b" or a non-numeric type are
    // refused. Empty fields are filled in: type 3, the MIME type from the bytes regardless of the
    // file's extension, and size, depth and colors from the image header. That header read fails
    // for a palette PNG without a palette and for a JPEG scanned before its frame header.
    struct Case {
        std::string spec;
        const char* reason; // nullptr: accepted
        // Resolution needs exactly WxHxD with an optional /colors, no spaces and colors that fit
        // in 32 bits (5000000000 does not). 8x8x8/ gives colors 0; 8x8x1/3 is refused while
        // 8x8x2/3 is accepted. With every field given, the file's contents are not checked as an
        // image.
        uint32_t type, width, height, depth, colors;
        // MIME type --> makes the last field a URL, so the resolution must be given. Type 1 must
        // be a 32x32 PNG even when the fields claim JPEG at 32x32; types past the named ones, such
        // as 99, are accepted.
        const char* mime;
        const char* description;
    } const cases[] = {
        {pngAsJpg, nullptr, 3, 7, 9, 32, 0, "image/png", ""},
        {palette, nullptr, 3, 5, 5, 24, 12, "image/png", ""},
        {noPalette, kNoHeader, 0, 0, 0, 0, 0, "", ""},
        {progressive, nullptr, 3, 300, 200, 24, 0, "image/jpeg", ""},
        {scanFirst, kNoHeader, 0, 0, 0, 0, 0, "", ""},
        {"3|image/jpeg|Front|600x600x24|" + text, nullptr, 3, 600, 600, 24, 0, "image/jpeg", "Front"},
        {"|||600x600|" + text, kResolution, 0, 0, 0, 0, 0, "", ""},
        {"1||||" + icon, nullptr, 1, 32, 32, 32, 0, "image/png", ""},
        {"1||||" + bigIcon, "type 1 icon must be a 32x32 pixel PNG", 0, 0, 0, 0, 0, "", ""},
        {"1|image/jpeg||32x32x24|" + icon, "type 1 icon must be a 32x32 pixel PNG", 0, 0, 0, 0, 0, "", ""},
        {"0|image/x-raw||8x8x1/3|" + text, kResolution, 0, 0, 0, 0, 0, "", ""},
        {"0|image/x-raw||8x8x2/3|" + text, nullptr, 0, 8, 8, 2, 3, "image/x-raw", ""},
        {"0|image/x-raw||8x8x32/5000000000|" + text, kResolution, 0, 0, 0, 0, 0, "", ""},
        {"0|image/x-raw||8x8|" + text, kResolution, 0, 0, 0, 0, 0, "", ""},
        {"0|image/x-raw||8x8x8x8|" + text, kResolution, 0, 0, 0, 0, 0, "", ""},
        {"0|image/x-raw||8/8x8|" + text, kResolution, 0, 0, 0, 0, 0, "", ""},
        {"0|image/x-raw||8x8x8/|" + text, nullptr, 0, 8, 8, 8, 0, "image/x-raw", ""},
        {"0|image/x-raw||8 x8x8|" + text, kResolution, 0, 0, 0, 0, 0, "", ""},
        {"0|image/x-raw|||" + text, "unable to extract resolution and color info from file, user must set explicitly",
         0, 0, 0, 0, 0, "", ""},
        {"|||" + text, "invalid picture specification", 0, 0, 0, 0, 0, "", ""},
        {"||||" + text + "|", "invalid picture specification", 0, 0, 0, 0, 0, "", ""},
        {"x||||" + text, "invalid picture type", 0, 0, 0, 0, 0, "", ""},
        {"99||||" + gif, nullptr, 99, 3, 4, 24, 4, "image/gif", ""},
        {"4||Back side||" + gif, nullptr, 4, 3, 4, 24, 4, "image/gif", "Back side"},
        {"|-->||10x20x24|https://example.org/a.png", nullptr, 3, 10, 20, 24, 0, "-->", ""},
        {"|-->|||https://example.org/a.png", "unable to extract resolution and color info from URL, user must set explicitly",
         0, 0, 0, 0, 0, "", ""},
        {empty, "unable to guess MIME type from file, user must set explicitly", 0, 0, 0, 0, 0, "", ""},
        {text, "unable to guess MIME type from file, user must set explicitly", 0, 0, 0, 0, 0, "", ""},
        {missing, "error opening picture file", 0, 0, 0, 0, 0, "", ""},
        {"a|b", "invalid picture specification", 0, 0, 0, 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        const char* reason = nullptr;
        const BlockPtr block = flac_tool_parse_picture_specification(c.spec, &reason);
        if (c.reason) {
            EXPECT_FALSE(block);
            EXPECT_STREQ(reason, c.reason);
            continue;
        }
        ASSERT_TRUE(block) << reason;
        const FLAC__StreamMetadata_Picture& pic = block->data.picture;
        EXPECT_EQ(picture_type_of(pic), c.type);
        EXPECT_EQ(pic.width, c.width);
        EXPECT_EQ(pic.height, c.height);
        EXPECT_EQ(pic.depth, c.depth);
        EXPECT_EQ(pic.colors, c.colors);
        EXPECT_STREQ(pic.mime_type, c.mime);
        EXPECT_STREQ(reinterpret_cast<const char*>(pic.description), c.description);
    }
}

TEST_F(FlacToolPictureSpecification, DataIsTheWholeFileOrTheAddress)
{
    const std::string png = pngBytes(2, 2, 8, 2);
    const char* reason = nullptr;
    BlockPtr block = flac_tool_parse_picture_specification(file("a.png", png), &reason);
    ASSERT_TRUE(block);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->data.picture.data), block->data.picture.data_length), png);
    // With MIME type --> the data is the URL text itself.
    block = flac_tool_parse_picture_specification("|-->||1x1x1|http://x/y", &reason);
    ASSERT_TRUE(block);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->data.picture.data), block->data.picture.data_length),
              "http://x/y");
}

// --- import and export through the tool ---

struct PictureInfo {
    uint32_t type;
    std::string mime;
};

// Collects each block's type name in file order and, when pictures is given, each PICTURE's type
// and MIME type. A file that can't be walked fails the calling test through EXPECT_TRUE instead of
// returning an error.
std::vector<std::string> blockTypes(const std::string& path, std::vector<PictureInfo>* pictures = nullptr)
{
    std::vector<std::string> types;
    EXPECT_TRUE(vorn::test::forEachFlacBlock(path, [&](const FLAC__StreamMetadata& b) {
        types.push_back(metadata_type_name(b.type));
        if (pictures && b.type == FLAC__METADATA_TYPE_PICTURE)
            pictures->push_back({picture_type_of(b.data.picture), b.data.picture.mime_type});
    }));
    return types;
}

// An in-place write keeps the inode and a rewrite gives a new one, so comparing inodes tells the
// two paths apart.
ino_t inodeOf(const std::string& path)
{
    struct stat st{};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_ino;
}

using Types = std::vector<std::string>;

class FlacToolPictureImport : public ::testing::Test {
protected:
    std::string picture(const std::string& name, const std::string& bytes)
    {
        writeFile(dir.path() / name, bytes);
        return dir.file(name);
    }
    // Counts the folder's entries so a test can assert that no temporary file was left beside the
    // FLAC file.
    size_t filesInDir() const { return size_t(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{})); }
    TempDir dir;
    std::string flac = dir.file("song.flac");
};

TEST_F(FlacToolPictureImport, InPlaceWhenPaddingAbsorbsIt)
{
    // 8192 bytes of padding leave room for the picture, so the block is written in place. Inode
    // and size stay the same, and the PICTURE goes before the smaller PADDING.
    writeTaggedFlac(flac, 8192);
    const std::string cover = picture("cover.png", pngBytes(100, 50, 8, 2));
    const ino_t inode = inodeOf(flac);
    const auto size = fs::file_size(flac);
    const ToolResult r = runTool({"--import-picture-from=" + cover, flac});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<PictureInfo> pictures;
    EXPECT_EQ(blockTypes(flac, &pictures), (Types{"STREAMINFO", "VORBIS_COMMENT", "PICTURE", "PADDING"}));
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].type, 3u);
    EXPECT_EQ(pictures[0].mime, "image/png");
    EXPECT_EQ(inodeOf(flac), inode);
    EXPECT_EQ(fs::file_size(flac), size);
}

TEST_F(FlacToolPictureImport, ThroughARewriteOtherwise)
{
    // With no padding the file must grow, so it is rewritten. The result has a new inode and a
    // larger size, keeps the 0640 mode, and leaves only two entries in the folder.
    writeTaggedFlac(flac, 0);
    ASSERT_EQ(chmod(flac.c_str(), 0640), 0);
    const std::string cover = picture("cover.png", jpegBytes(20, 10));
    const ino_t inode = inodeOf(flac);
    const auto size = fs::file_size(flac);
    const ToolResult r = runTool({"--import-picture-from=" + cover, flac});
    EXPECT_EQ(r.rc, 0) << r.err;
    std::vector<PictureInfo> pictures;
    EXPECT_EQ(blockTypes(flac, &pictures), (Types{"STREAMINFO", "VORBIS_COMMENT", "PICTURE"}));
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].mime, "image/jpeg"); // the name says .png, the data JPEG
    EXPECT_NE(inodeOf(flac), inode);
    EXPECT_GT(fs::file_size(flac), size);
    EXPECT_EQ(fs::status(flac).permissions() & fs::perms::mask, fs::perms(0640));
    EXPECT_EQ(filesInDir(), 2u); // the FLAC file and the picture: no temporary left
}

TEST_F(FlacToolPictureImport, TwoImportsGiveTwoFrontCovers)
{
    // Front covers (type 3) may repeat, so the second import adds a second block.
    writeTaggedFlac(flac, 100);
    const std::string cover = picture("cover.gif", gifBytes(8, 8, 0));
    ASSERT_EQ(runTool({"--import-picture-from=" + cover, flac}).rc, 0);
    ASSERT_EQ(runTool({"--import-picture-from=" + cover, flac}).rc, 0);
    std::vector<PictureInfo> pictures;
    blockTypes(flac, &pictures);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].type, 3u);
    EXPECT_EQ(pictures[1].type, 3u);
}

TEST_F(FlacToolPictureImport, FailuresLeaveTheFileUnchanged)
{
    writeTaggedFlac(flac, 100);
    const std::string icon = picture("icon.png", pngBytes(32, 32, 8, 6));
    // A type 1 icon goes in first, so the second type 1 case below is refused as a duplicate.
    ASSERT_EQ(runTool({"--import-picture-from=1||||" + icon, flac}).rc, 0);
    const std::string before = readFile(flac);
    const std::string missing = dir.file("missing.png");

    // Each failure has an exact message: an unreadable picture file, a second standard icon
    // (reported with the chain status still OK), and a MIME type with a control character. The
    // FLAC bytes must be unchanged after each one.
    struct Case {
        std::string spec;
        std::string err;
    } const cases[] = {
        {missing, flac + ": ERROR: while parsing picture specification \"" + missing + "\": error opening picture file\n"},
        {"1||||" + icon, flac + ": ERROR: FLAC stream can only have one 32x32 standard icon (type=1) PICTURE block, "
                                "status = \"FLAC__METADATA_CHAIN_STATUS_OK\"\n"},
        {"3|image/\x01png||1x1x24|" + icon, flac + ": ERROR: new PICTURE block for \"3|image/\x01png||1x1x24|" + icon +
                                          "\" is illegal: MIME type string must contain only printable ASCII characters (0x20-0x7e)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        const ToolResult r = runTool({"--import-picture-from=" + c.spec, flac});
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(readFile(flac) == before);
    }
    // A second type 2 icon is refused the same way.
    ASSERT_EQ(runTool({"--import-picture-from=2||||" + icon, flac}).rc, 0);
    const ToolResult r = runTool({"--import-picture-from=2||||" + icon, flac});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("ERROR: FLAC stream can only have one icon (type=2) PICTURE block"), std::string::npos);
}

TEST_F(FlacToolPictureImport, ABlockOf16MiBIsRefusedAndNothingIsLeft)
{
    writeTaggedFlac(flac, 100);
    const std::string before = readFile(flac);
    std::string big = pngBytes(10, 10, 8, 2);
    // Resizing keeps the PNG signature, so the MIME type is still detected. The block needs 4 for
    // the type, 4 + 9 for the MIME length and "image/png", 4 + 0 for the empty description, 16 for
    // width, height, depth and colors, and 4 for the data length. That is 41 bytes plus 16777216
    // of data, 16777257 in all, over the limit of 16777215.
    big.resize(16 * 1024 * 1024);
    const std::string cover = picture("big.png", big);
    const ToolResult r = runTool({"--import-picture-from=" + cover, flac});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, flac + ": ERROR: new PICTURE block for \"" + cover + "\" is too large: 16777257 bytes, a metadata "
                             "block holds at most 16777215\n");
    EXPECT_TRUE(readFile(flac) == before);
    EXPECT_EQ(filesInDir(), 2u);
}

TEST_F(FlacToolPictureImport, PreserveModtime)
{
    // With the option, the time set 48 hours back must be kept; a run without it must move the
    // time forward.
    for (unsigned padding : {0u, 4096u}) { // through a rewrite and in place
        SCOPED_TRACE(padding);
        writeTaggedFlac(flac, padding);
        const std::string cover = picture("c.png", pngBytes(1, 1, 8, 2));
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
        fs::last_write_time(flac, old);
        ASSERT_EQ(runTool({"--preserve-modtime", "--import-picture-from=" + cover, flac}).rc, 0);
        EXPECT_EQ(fs::last_write_time(flac), old);
        ASSERT_EQ(runTool({"--import-picture-from=" + cover, flac}).rc, 0);
        EXPECT_GT(fs::last_write_time(flac), old);
    }
}

namespace {

// The other user's swap at the first block of a copy-back: the rewritten name becomes a link to
// the victim's file.
std::string swapName, swapVictim;
// The hook receives only the count of bytes copied, so the names it needs live in the globals
// above. On the first call it clears itself, so the swap happens once. As the other user, it then
// moves the FLAC name aside and puts a symbolic link to the victim's file in its place. It returns
// true whatever the swap did.
bool swapAtCopyBack(long long copied)
{
    if (copied == 0) {
        platform::setCopyBackHook(nullptr);
        asOtherUser([] {
            return ::rename(swapName.c_str(), (swapName + ".old").c_str()) == 0
                && ::symlink(swapVictim.c_str(), swapName.c_str()) == 0;
        });
    }
    return true;
}

} // namespace

// The times are kept on the file written, through its descriptor: a link another user puts at
// the name while a hard-linked file's new bytes are copied back into it gets none of them, and
// the victim's file keeps its own.
TEST_F(FlacToolPictureImport, PreserveModtimeSetsTheTimesOfTheFileWrittenNotOfTheName)
{
    if (!canActAsOtherUser())
        GTEST_SKIP() << "needs root to act as another user";
    // place.shared is the folder the swap works in, and place.victim is the file the link will
    // point to. The second hard link gives the FLAC file two links, which sends the import down
    // the copy-back path the hook watches.
    const SharedAndPrivate place(dir.path());
    const std::string shared = place.shared + "/song.flac", second = place.shared + "/second.flac";
    writeTaggedFlac(shared, 0);
    ASSERT_EQ(::link(shared.c_str(), second.c_str()), 0);
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
    // The victim gets its own time, distinct from old, so any time written to it would show.
    const auto victimTime = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(shared, old);
    fs::last_write_time(place.victim, victimTime);
    const std::string cover = picture("c.png", pngBytes(1, 1, 8, 2));
    swapName = shared;
    swapVictim = place.victim;
    platform::setCopyBackHook(swapAtCopyBack);
    const ToolResult r = runTool({"--preserve-modtime", "--import-picture-from=" + cover, shared});
    // The hook is cleared here too, in case the copy-back never reached its first block.
    platform::setCopyBackHook(nullptr);
    EXPECT_EQ(r.rc, 0) << r.err;
    // The swap must have happened. The victim must keep its time, while second, the file the tool
    // actually wrote, has both the kept time and the new PICTURE.
    ASSERT_TRUE(fs::is_symlink(shared));
    EXPECT_EQ(fs::last_write_time(place.victim), victimTime);
    EXPECT_EQ(fs::last_write_time(second), old);
    EXPECT_EQ(blockTypes(second), (Types{"STREAMINFO", "VORBIS_COMMENT", "PICTURE"}));
}

TEST_F(FlacToolPictureImport, Export)
{
    writeAllBlocksFlac(flac);
    const std::string out = dir.file("out.png");
    // The export writes the stored PNG bytes unchanged; with - as the name they go to standard
    // output.
    ToolResult r = runTool({"--export-picture-to=" + out, flac});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(readFile(out), pngBytes(2, 3, 8, 2));

    r = runTool({"--block-number=6", "--export-picture-to=-", flac});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, pngBytes(2, 3, 8, 2));

    // A selected block that is not a PICTURE, a folder that doesn't exist and a file with no
    // picture each end with status 1 and a message prefixed by the FLAC file name.
    r = runTool({"--block-number=1", "--export-picture-to=" + out, flac});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, flac + ": ERROR: FLAC file has no PICTURE block at block #1\n");

    r = runTool({"--export-picture-to=" + dir.file("no/such/folder.png"), flac});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, flac + ": ERROR: can't open export file " + dir.file("no/such/folder.png") +
                         ": No such file or directory\n");

    const std::string plain = dir.file("plain.flac");
    writeTaggedFlac(plain, 0);
    r = runTool({"--export-picture-to=" + out, plain});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, plain + ": ERROR: FLAC file has no PICTURE block\n");
}

TEST_F(FlacToolPictureImport, RealFileGetsAPicture)
{
    fs::copy_file(realFixture("silence-44-s.flac"), flac);
    fs::permissions(flac, fs::perms::owner_write, fs::perm_options::add); // the fixtures may be read-only
    std::vector<PictureInfo> before;
    blockTypes(flac, &before);
    const std::string cover = picture("cover.jpg", jpegBytes(64, 64));
    const ToolResult r = runTool({"--import-picture-from=" + cover, flac});
    EXPECT_EQ(r.rc, 0) << r.err;
    std::vector<PictureInfo> pictures;
    blockTypes(flac, &pictures);
    ASSERT_EQ(pictures.size(), before.size() + 1);
    EXPECT_EQ(pictures.back().mime, "image/jpeg");
    // The fixture's existing comments must survive the rewrite, so comment[1] is looked for after
    // the import.
    const ToolResult list = runTool({"--list", "--block-type=VORBIS_COMMENT", flac});
    EXPECT_NE(list.out.find("comment[1]: artist=piman"), std::string::npos);
}

} // namespace
