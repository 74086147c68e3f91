/*
 * Tests HVMetaFlac by checking its results with a run of the flac tool: importing, exporting and
 * removing pictures, limits on the argument vector, concurrent imports and the extension and
 * folder helpers. Each test starts from a freshly written tagged FLAC and captures log lines
 * through a hook, which TearDown swaps back for the previous hook. pictureCount lists only PICTURE
 * blocks and counts their headers, so every picture assertion rests on the tool's own listing.
 */
#include "tagging/flac_tool/HVMetaFlac.h"
#include "platform/foundation/Log.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/FlacToolFixtures.h"
#include "tests/tagging/FlacToolRun.h"
#include "tests/tagging/ImageBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace vorn::test;
namespace fs = std::filesystem;

namespace {

size_t pictureCount(const std::string& flac)
{
    const ToolResult r = runTool({"--list", "--block-type=PICTURE", flac});
    EXPECT_EQ(r.rc, 0) << r.err;
    size_t n = 0;
    // Searching resumes one character past each match, so every block header is counted once.
    for (size_t pos = r.out.find("METADATA block #"); pos != std::string::npos; pos = r.out.find("METADATA block #", pos + 1))
        ++n;
    return n;
}

class HVMetaFlacTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeTaggedFlac(flac, 0);
        // The previous hook is saved so TearDown can restore it and later tests log normally.
        previousHook = platform::setLogHook([this](const std::string& line) { logged.push_back(line); });
    }
    void TearDown() override { platform::setLogHook(previousHook); }
    // Writes the given bytes under the temp folder and returns that full path for use as a picture
    // argument.
    std::string picture(const std::string& name, const std::string& bytes)
    {
        writeFile(dir.path() / name, bytes);
        return dir.file(name);
    }
    TempDir dir;
    // dir is declared before flac, so it is built first and dir.file is valid here.
    std::string flac = dir.file("song.flac");
    std::vector<std::string> logged;
    platform::LogHook previousHook;
};

TEST_F(HVMetaFlacTest, ImportPictureAddsAFrontCoverAndDeletesThePicture)
{
    // A 300 by 300 PNG whose name carries the "_tmp_" marker; a successful import deletes it.
    const std::string cover = picture("song.flac_tmp_.png", pngBytes(300, 300, 8, 2));
    HVMetaFlac meta;
    EXPECT_EQ(meta.importPicture(flac, cover), 0);
    EXPECT_FALSE(fs::exists(cover));
    EXPECT_EQ(pictureCount(flac), 1u);
}

TEST_F(HVMetaFlacTest, ImportPictureReportsTheToolsFailure)
{
    const std::string before = readFile(flac);
    const std::string cover = picture("bad.png", "not a picture");
    // A failed import returns 1, leaves the FLAC bytes unchanged and still deletes the picture.
    EXPECT_EQ(HVMetaFlac().importPicture(flac, cover), 1);
    EXPECT_FALSE(fs::exists(cover)); // deleted whatever the tool did
    EXPECT_TRUE(readFile(flac) == before);
    EXPECT_EQ(HVMetaFlac().importPicture(flac, dir.file("missing.png")), 1);
    EXPECT_TRUE(logged.empty()); // a missing picture is not worth a log line
}

TEST_F(HVMetaFlacTest, MissingPathsRunNothing)
{
    const std::string cover = picture("c.png", pngBytes(1, 1, 8, 2));
    // An empty path returns -1 before anything runs, so the picture is not deleted.
    EXPECT_EQ(HVMetaFlac().importPicture("", cover), -1);
    EXPECT_TRUE(fs::exists(cover));
    EXPECT_EQ(HVMetaFlac().importPicture(flac, ""), -1);
    EXPECT_EQ(HVMetaFlac().exportPicture("", cover), -1);
    EXPECT_EQ(HVMetaFlac().exportPicture(flac, ""), -1);
}

TEST_F(HVMetaFlacTest, ExportAndRemovePicture)
{
    const std::string png = pngBytes(4, 4, 8, 2);
    ASSERT_EQ(HVMetaFlac().importPicture(flac, picture("c.png", png)), 0);
    const std::string out = dir.file("out.png");
    EXPECT_EQ(HVMetaFlac().exportPicture(flac, out), 0);
    EXPECT_EQ(readFile(out), png);
    EXPECT_EQ(HVMetaFlac().removetPicture(flac), 0);
    EXPECT_EQ(pictureCount(flac), 0u);
    // Once the picture block is removed there is nothing to export, so the call returns 1.
    EXPECT_EQ(HVMetaFlac().exportPicture(flac, out), 1);
}

TEST_F(HVMetaFlacTest, ArgumentVectors)
{
    HVMetaFlac meta;
    // An empty vector returns 1, while 101 arguments are refused with -1.
    EXPECT_EQ(meta.runMetaFlac({}), 1);
    EXPECT_EQ(meta.runMetaFlac(std::vector<std::string>(101, "--list")), -1);
    EXPECT_EQ(meta.runMetaFlac({"halvoran", "--version"}), 0);
    // An argument far beyond 256 bytes reaches the tool whole.
    const std::string longPath = dir.file(std::string(200, 'd') + "/" + std::string(200, 'e') + "/" +
                                          std::string(200, 'f') + ".flac");
    fs::create_directories(fs::path(longPath).parent_path());
    fs::copy_file(flac, longPath);
    ASSERT_EQ(meta.importPicture(longPath, picture("c.png", pngBytes(1, 1, 8, 2))), 0);
    EXPECT_EQ(pictureCount(longPath), 1u);
}

TEST_F(HVMetaFlacTest, TwoThreadsImportAtOnce)
{
    const std::string other = dir.file("other.flac");
    writeTaggedFlac(other, 0);
    constexpr int kRounds = 10;
    // Each thread imports into its own file, and every round's JPEG has a different width so the
    // pictures differ.
    auto worker = [&](const std::string& target, const std::string& tag) {
        for (int i = 0; i < kRounds; ++i) {
            const std::string cover = dir.file(tag + std::to_string(i) + ".jpg");
            writeFile(cover, jpegBytes(uint16_t(10 + i), 10));
            EXPECT_EQ(HVMetaFlac().importPicture(target, cover), 0);
        }
    };
    std::thread a(worker, flac, "a");
    std::thread b(worker, other, "b");
    a.join();
    b.join();
    // Exactly kRounds pictures in each file show that imports add rather than replace and that
    // neither thread lost a write.
    EXPECT_EQ(pictureCount(flac), size_t(kRounds));
    EXPECT_EQ(pictureCount(other), size_t(kRounds));
}

TEST_F(HVMetaFlacTest, Helpers)
{
    HVMetaFlac meta;
    EXPECT_EQ(meta.flacVersion(), "halvoran_encoder version 1.0.0");
    EXPECT_EQ(meta.loadMetaInfo(flac, nlohmann::json::object()), 0);

    EXPECT_EQ(meta.changeExtention(dir.file("song.flac"), "png"), dir.file("song.png"));
    writeFile(dir.path() / "song.png", "x");
    // When the new name exists, "_new" is added to the stem, and again for each further clash.
    EXPECT_EQ(meta.changeExtention(dir.file("song.flac"), "png"), dir.file("song_new.png"));
    writeFile(dir.path() / "song_new.png", "x");
    EXPECT_EQ(meta.changeExtention(dir.file("song.flac"), "png"), dir.file("song_new_new.png"));
    EXPECT_EQ(meta.changeExtention(dir.file("a.b.flac"), "png"), dir.file("a.b.png"));
    // A dot in a folder name is not taken as an extension; a file without one simply gains the new
    // extension.
    EXPECT_EQ(meta.changeExtention(dir.file("x.d/noext"), "png"), dir.file("x.d/noext.png"));
    EXPECT_EQ(meta.changeExtention("", "png"), "");

    EXPECT_TRUE(meta.checkOutputFolder(dir.path().string()));
    EXPECT_FALSE(meta.checkOutputFolder(flac));
    EXPECT_TRUE(meta.checkOutputFolder(dir.file("new/nested")));
    EXPECT_TRUE(fs::is_directory(dir.file("new/nested")));
    // A folder under a regular file cannot be created; this call alone among the helpers logs, and
    // its single line has the fixed prefix checked below.
    EXPECT_FALSE(meta.checkOutputFolder(flac + "/below"));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("Failed to create directory '" + flac + "/below'. Error: ", 0), 0u);
}

} // namespace
