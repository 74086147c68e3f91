// Pictures drawn at the size and in the format the options ask for.
#include "tagging/mp4_tool/ImageResize.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/Mp4ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace vorn::test;
using vorn::mp4_tool::PictureOptions;

namespace {

// Width and height from a PNG header or a JPEG frame header; {0, 0} when there is none.
std::pair<int, int> pictureSize(const std::string& b)
{
    // Reads a big-endian 16-bit value. The uint8_t casts keep bytes of 0x80 and up from
    // sign-extending where char is signed.
    auto be16 = [&](size_t at) { return int(uint8_t(b[at])) << 8 | int(uint8_t(b[at + 1])); };
    // Bytes 1–3 of the PNG signature spell "PNG". The IHDR width and height are 32-bit at offsets
    // 16 and 20, and only their low 16 bits are read; 24 bytes keep offset 23 in range.
    if (b.size() >= 24 && b.compare(1, 3, "PNG") == 0) return {be16(18), be16(22)};
    // JPEG segments start after the 2-byte start marker. Each is 0xFF, a marker byte, then a
    // length that counts itself but not those two bytes, hence the step of 2 + length. at + 9 <
    // size keeps bytes up to at + 8 readable.
    for (size_t at = 2; at + 9 < b.size();) {
        if (uint8_t(b[at]) != 0xFF) break;
        const int marker = uint8_t(b[at + 1]);
        // SOF0–SOF3: precision sits at at+4, height at at+5 and width at at+7, returned as {width,
        // height}.
        if (marker >= 0xC0 && marker <= 0xC3) return {be16(at + 7), be16(at + 5)};
        at += 2 + size_t(be16(at + 2));
    }
    return {0, 0};
}

// Sizes follow the options. For example, 64×32 with a longest side of 16 keeps the ratio, 32·16/64
// = 8, giving 16×8. square crops 30×20 to its shorter side, giving 20×20.
TEST(ImageResize, SizesAndFormats)
{
    struct Case {
        const char* name;
        std::string image;
        const char* file;
        PictureOptions options;
        const char* extension;
        std::pair<int, int> size;
    };
    const Case cases[] = {
        {"jpegLongerSide", makeJpeg(64, 32), "a.jpg", with<PictureOptions>([](auto& o) { o.maxDimension = 16; }), ".jpg", {16, 8}},
        {"pngLongerSide", makePng(40, 40), "b.png", with<PictureOptions>([](auto& o) { o.maxDimension = 10; }), ".png", {10, 10}},
        {"square", makeJpeg(30, 20), "c.jpg", with<PictureOptions>([](auto& o) { o.square = true; }), ".jpg", {20, 20}},
        {"givenSize", makeJpeg(30, 20), "d.jpg", with<PictureOptions>([](auto& o) { o.width = 8; o.height = 6; }), ".jpg", {8, 6}},
        {"pngToJpeg", makePng(12, 12), "e.png", with<PictureOptions>([](auto& o) { o.output = PictureOptions::Output::Jpeg; }), ".jpg", {12, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file(c.file);
        writeFile(path, c.image);
        const auto resized = vorn::mp4_tool::resize_image(path, c.options);
        ASSERT_TRUE(resized);
        // The output must start with the source path minus its extension followed by "-resized-";
        // rfind at 0 is a prefix test.
        const std::string stem = path.substr(0, path.rfind('.')) + "-resized-";
        EXPECT_EQ(resized->rfind(stem, 0), 0u) << *resized;
        // The last four characters must be the expected extension. pngToJpeg expects ".jpg" from a
        // .png source.
        EXPECT_EQ(resized->substr(resized->size() - 4), c.extension);
        EXPECT_EQ(pictureSize(readFile(*resized)), c.size);
        EXPECT_EQ(readFile(path), c.image); // the source stays
    }
}

TEST(ImageResize, NothingToDoKeepsThePathAndBadImagesAreRefused)
{
    TempDir dir;
    const std::string path = dir.file("a.jpg");
    writeFile(path, makeJpeg(16, 16));
    // 16×16 already fits within 100, so the same path comes back and no second file is made.
    EXPECT_EQ(vorn::mp4_tool::resize_image(path, with<PictureOptions>([](auto& o) { o.maxDimension = 100; })), path);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    const std::string junk = dir.file("junk.jpg");
    writeFile(junk, "not a picture");
    testing::internal::CaptureStdout();
    // Unloadable input gives an empty result and prints its message to stdout.
    EXPECT_FALSE(vorn::mp4_tool::resize_image(junk, {}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Image '" + junk + "' could not be loaded.\n");
}

TEST(ImageResize, ByteLimitThatCannotBeMetStillGivesAPicture)
{
    // The quality is lowered at most ten times; the last attempt is kept.
    TempDir dir;
    const std::string path = dir.file("a.jpg");
    writeFile(path, makeJpeg(64, 64));
    PictureOptions o;
    o.maxBytes = 1;
    const auto resized = vorn::mp4_tool::resize_image(path, o);
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->substr(resized->size() - 4), ".jpg");
    // The 1-byte limit cannot be met, yet a .jpg still comes back with the size unchanged at
    // 64×64.
    EXPECT_EQ(pictureSize(readFile(*resized)), (std::pair<int, int>{64, 64}));
}

} // namespace
