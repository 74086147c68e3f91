/*
 * Tests vornflac's removal of metadata blocks, its handling of padding and its work over several
 * files, by running the tool through runTool. The fixture from writeAllBlocksFlac holds
 * STREAMINFO, PADDING, APPLICATION, SEEKTABLE, VORBIS_COMMENT, CUESHEET and PICTURE in that order.
 * blockTypes turns a --list run into that order as text, and most tests compare against it.
 * inodeOf shows whether a rewrite stayed within the same file. The Ogg test checks that listing
 * works but that every change fails and leaves the file's bytes alone.
 */
#include "tests/support/FlacFixture.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/FlacToolFixtures.h"
#include "tests/tagging/FlacToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace vorn::test;
namespace fs = std::filesystem;

namespace {

// If stat fails, the EXPECT records a failure and the zeroed struct makes the result 0.
ino_t inodeOf(const std::string& path)
{
    struct stat st{};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_ino;
}

std::string blockTypes(const std::string& file)
{
    const ToolResult r = runTool({"--list", file});
    EXPECT_EQ(r.rc, 0) << r.err;
    std::string types;
    const std::string marker = "METADATA block #";
    // For each block header in the listing, takes the text between the parentheses after the next
    // "type: ". For example, "type: 6 (PICTURE)" adds "PICTURE ". Every name, the last one
    // included, is followed by a space, and the expected strings match that.
    for (size_t pos = r.out.find(marker); pos != std::string::npos; pos = r.out.find(marker, pos + 1)) {
        const size_t t = r.out.find("(", r.out.find("type: ", pos));
        types += r.out.substr(t + 1, r.out.find(")", t) - t - 1) + " ";
    }
    return types;
}

class FlacToolRemove : public ::testing::Test {
protected:
    void SetUp() override { writeAllBlocksFlac(file); }
    TempDir dir;
    // Members are initialised in the order they are declared, so dir exists before file is named
    // inside it.
    std::string file = dir.file("all.flac");
};

// With padding in use, the picture's space and the old padding end up as one PADDING block at the
// end. The size and the inode stay the same, so the file was rewritten in place.
TEST_F(FlacToolRemove, PicturesBecomePaddingInPlace)
{
    const ino_t before = inodeOf(file);
    const auto size = fs::file_size(file);
    const ToolResult r = runTool({"--remove", "--block-type=PICTURE", file});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(blockTypes(file), "STREAMINFO APPLICATION SEEKTABLE VORBIS_COMMENT CUESHEET PADDING ");
    EXPECT_EQ(fs::file_size(file), size);
    EXPECT_EQ(inodeOf(file), before);
}

// The file shrinks by the block header (4 bytes) plus the 132 bytes this test expects the
// fixture's picture to hold, and the old padding keeps its place.
TEST_F(FlacToolRemove, WithoutPaddingTheFileShrinks)
{
    const auto size = fs::file_size(file);
    const ToolResult r = runTool({"--remove", "--block-type=PICTURE", "--dont-use-padding", file});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(blockTypes(file), "STREAMINFO PADDING APPLICATION SEEKTABLE VORBIS_COMMENT CUESHEET ");
    EXPECT_EQ(fs::file_size(file), size - (4 + 132));
    // The rewrite left nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
}

// Naming block 0, the STREAMINFO block, still exits 0 but changes nothing; even --remove-all keeps
// STREAMINFO.
TEST_F(FlacToolRemove, BlockZeroIsNeverRemoved)
{
    const auto size = fs::file_size(file);
    EXPECT_EQ(runTool({"--remove", "--block-number=0", "--dont-use-padding", file}).rc, 0);
    EXPECT_EQ(blockTypes(file), "STREAMINFO PADDING APPLICATION SEEKTABLE VORBIS_COMMENT CUESHEET PICTURE ");
    EXPECT_EQ(fs::file_size(file), size);
    EXPECT_EQ(runTool({"--remove-all", "--dont-use-padding", file}).rc, 0);
    EXPECT_EQ(blockTypes(file), "STREAMINFO ");
}

// Without --dont-use-padding, the space of everything removed ends up as a single PADDING block.
TEST_F(FlacToolRemove, RemoveAllLeavesOnePadding)
{
    EXPECT_EQ(runTool({"--remove-all", file}).rc, 0);
    EXPECT_EQ(blockTypes(file), "STREAMINFO PADDING ");
}

TEST_F(FlacToolRemove, SelectedByNumberAndType)
{
    // Blocks 2, 3 and 4 are APPLICATION, SEEKTABLE and VORBIS_COMMENT; the exception spares the
    // SEEKTABLE.
    EXPECT_EQ(runTool({"--remove", "--block-number=2,3,4", "--except-block-type=SEEKTABLE", "--dont-use-padding", file}).rc, 0);
    EXPECT_EQ(blockTypes(file), "STREAMINFO PADDING SEEKTABLE CUESHEET PICTURE ");
}

TEST_F(FlacToolRemove, PaddingMergedAndSorted)
{
    // Removing with padding leaves PADDING blocks where the others were; sort gathers them.
    ASSERT_EQ(runTool({"--remove", "--block-type=APPLICATION", "--dont-use-padding", file}).rc, 0);
    // After the removal the order is STREAMINFO PADDING SEEKTABLE …, and sorting moves the padding
    // to the end.
    ASSERT_EQ(runTool({"--sort-padding", file}).rc, 0);
    EXPECT_EQ(blockTypes(file), "STREAMINFO SEEKTABLE VORBIS_COMMENT CUESHEET PICTURE PADDING ");
    // With only one padding block left, merging keeps the order as it is.
    ASSERT_EQ(runTool({"--merge-padding", file}).rc, 0);
    EXPECT_EQ(blockTypes(file), "STREAMINFO SEEKTABLE VORBIS_COMMENT CUESHEET PICTURE PADDING ");
}

// A new 10-byte PADDING block is added at the end, and the existing padding stays where it was;
// the file grows by 4 + 10 bytes.
TEST_F(FlacToolRemove, AddPaddingNeitherUsesNorSortsPadding)
{
    const auto size = fs::file_size(file);
    const ToolResult r = runTool({"--add-padding=10", file});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(blockTypes(file), "STREAMINFO PADDING APPLICATION SEEKTABLE VORBIS_COMMENT CUESHEET PICTURE PADDING ");
    EXPECT_EQ(fs::file_size(file), size + 4 + 10);
}

TEST_F(FlacToolRemove, AppendIsNotImplemented)
{
    const std::string before = readFile(file);
    // --append exits 1 with a fixed message, and the file's bytes are left as they were.
    const ToolResult r = runTool({"--append", file});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "ERROR: --append not implemented yet\n");
    EXPECT_TRUE(readFile(file) == before);
}

// The missing file makes the exit code 1, but the next file is still processed and loses its
// picture.
TEST_F(FlacToolRemove, EveryFileIsTriedAfterAFailure)
{
    const std::string missing = dir.file("missing.flac");
    const std::string other = dir.file("other.flac");
    writeAllBlocksFlac(other);
    const ToolResult r = runTool({"--remove", "--block-type=PICTURE", missing, other});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(blockTypes(other), "STREAMINFO APPLICATION SEEKTABLE VORBIS_COMMENT CUESHEET PADDING ");
}

TEST(FlacToolOgg, ReadButNeverWritten)
{
    TempDir dir;
    const std::string file = dir.file("song.oga");
    FlacAudio audio;
    audio.ogg = true;
    std::vector<FlacBlock> blocks;
    blocks.push_back(flacPadding(100));
    writeFlac(file, audio, blocks);
    const std::string before = readFile(file);

    // Listing an Ogg FLAC file succeeds and shows its padding block.
    const ToolResult list = runTool({"--list", file});
    EXPECT_EQ(list.rc, 0) << list.err;
    EXPECT_NE(list.out.find("  type: 1 (PADDING)\n"), std::string::npos);

    const ToolResult remove = runTool({"--remove", "--block-type=PADDING", file});
    EXPECT_EQ(remove.rc, 1);
    // The chain write fails with the library's internal-error status, followed by a paragraph for
    // Ogg files.
    EXPECT_EQ(remove.err, file + ": ERROR: writing FLAC file, status = \"FLAC__METADATA_CHAIN_STATUS_INTERNAL_ERROR\"\n"
                              "\nOgg FLAC files can be listed but not changed; the file is left as it was.\n");
    EXPECT_TRUE(readFile(file) == before);

    // Shorthand operations read native FLAC only.
    const ToolResult add = runTool({"--add-padding=10", file});
    EXPECT_EQ(add.rc, 1);
    // Shorthand operations reject the same file as not being a FLAC file at all, which shows they
    // read the native format only.
    EXPECT_EQ(add.err, file + ": ERROR: reading metadata, status = \"FLAC__METADATA_CHAIN_STATUS_NOT_A_FLAC_FILE\"\n"
                              "\nThe file does not appear to be a FLAC file.\n");
    EXPECT_TRUE(readFile(file) == before);
}

} // namespace
