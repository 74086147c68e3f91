/*
 * Runs the tool's three export options against a file holding every block type and checks where
 * the bytes land: through a symbolic link into its target, into a FIFO without replacing it, into
 * an existing file whose mode is kept, and never into a folder or into a FLAC file being read.
 * kExports pairs each option with a piece of the text it must write. Three of the four tests loop
 * over that table, with SCOPED_TRACE naming the option. Each test gets a fresh temporary folder
 * and the FLAC file written in SetUp.
 */
#include "tests/support/TempDir.h"
#include "tests/tagging/FlacToolFixtures.h"
#include "tests/tagging/FlacToolRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn::test;
namespace fs = std::filesystem;

namespace {

struct Export {
    const char* option;
    const char* expected; // a piece of what the export holds
};

// Each expected piece comes from writeAllBlocksFlac: the ARTIST comment, the cuesheet's lead-out
// track at sample 4410, and the first bytes of the stored picture.
const Export kExports[] = {
    {"--export-tags-to=", "ARTIST=Vorn"},
    {"--export-cuesheet-to=", "REM FLAC__lead-out 255 4410"},
    {"--export-picture-to=", "\x89PNG"},
};

class FlacToolExport : public ::testing::Test {
protected:
    void SetUp() override { writeAllBlocksFlac(flac); }
    TempDir dir;
    std::string flac = dir.file("all.flac");
};

TEST_F(FlacToolExport, WritesIntoTheTargetOfALink)
{
    for (const Export& e : kExports) {
        SCOPED_TRACE(e.option);
        const std::string target = dir.file("target.out");
        const std::string link = dir.file("link.out");
        // This old text is longer than some of the exports, so if the tool wrote without
        // truncating, a tail of it would survive and be caught below.
        writeFile(target, "old content that is longer than some exports, old content, old content");
        fs::remove(link);
        fs::create_symlink(target, link);
        const ToolResult r = runTool({std::string(e.option) + link, flac});
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(link)) << "the link was replaced";
        const std::string written = readFile(target);
        EXPECT_NE(written.find(e.expected), std::string::npos);
        EXPECT_EQ(written.find("old content"), std::string::npos) << "the target was not truncated";
    }
}

TEST_F(FlacToolExport, WritesIntoAFifo)
{
    for (const Export& e : kExports) {
        SCOPED_TRACE(e.option);
        const std::string fifo = dir.file("pipe");
        const std::string second = dir.file("pipe-link"); // opens the FIFO should the export miss it
        fs::remove(fifo);
        fs::remove(second);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        fs::create_hard_link(fifo, second);
        // The reader opens the FIFO for reading, which waits for a writer, and then reads until
        // every writer has closed, returning all the bytes it got.
        auto reader = std::async(std::launch::async, [&] {
            const int fd = open(fifo.c_str(), O_RDONLY);
            std::string bytes;
            char buffer[4096];
            for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;)
                bytes.append(buffer, size_t(n));
            if (fd >= 0)
                close(fd);
            return bytes;
        });
        const ToolResult r = runTool({std::string(e.option) + fifo, flac});
        EXPECT_EQ(r.rc, 0) << r.err;
        // If the tool never opened the FIFO, the reader is still waiting in open. Opening the hard
        // link for writing reaches the same FIFO even if the tool replaced the name fifo; this
        // releases the reader, and closing gives it end of file. With no reader left, the
        // nonblocking open fails and nothing is done.
        const int release = open(second.c_str(), O_WRONLY | O_NONBLOCK);
        if (release >= 0)
            close(release);
        EXPECT_NE(reader.get().find(e.expected), std::string::npos);
        struct stat st{};
        ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced by a file";
    }
}

TEST_F(FlacToolExport, KeepsTheModeOfAnExistingFileAndFailsOnAFolder)
{
    for (const Export& e : kExports) {
        SCOPED_TRACE(e.option);
        const std::string out = dir.file("kept.out");
        writeFile(out, "x");
        ASSERT_EQ(chmod(out.c_str(), 0640), 0);
        const ToolResult r = runTool({std::string(e.option) + out, flac});
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(fs::status(out).permissions(), fs::perms(0640));

        const ToolResult folder = runTool({std::string(e.option) + dir.path().string(), flac});
        EXPECT_EQ(folder.rc, 1);
        EXPECT_EQ(folder.err, flac + ": ERROR: can't open export file " + dir.path().string() + ": Is a directory\n");
    }
}

TEST_F(FlacToolExport, IntoTheFlacFileItselfIsRefusedBeforeAnythingIsWritten)
{
    // The FLAC file is reached under three names: itself, a symbolic link and a hard link. other
    // is a separate FLAC file.
    const std::string link = dir.file("link.flac"), hard = dir.file("hard.flac"), other = dir.file("other.flac");
    fs::create_symlink(flac, link);
    fs::create_hard_link(flac, hard);
    writeAllBlocksFlac(other);
    struct Case {
        std::vector<std::string> args;
        std::string target; // the export file the message names
    };
    // The last case names other before flac, so the check has to cover every named file before any
    // is written. other must stay unchanged, and the message is prefixed by flac, the file the
    // hard link shares.
    const std::vector<Case> cases = {
        {{"--export-tags-to=" + flac, flac}, flac},
        {{"--set-tag=A=b", "--export-picture-to=" + flac, flac}, flac},
        {{"--export-cuesheet-to=" + link, flac}, link},
        {{"--set-tag=A=b", "--export-tags-to=" + hard, other, flac}, hard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args[1]);
        const std::string before = readFile(flac), otherBefore = readFile(other);
        const ToolResult r = runTool(c.args);
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.err, flac + ": ERROR: the export file " + c.target + " is this FLAC file; nothing was written\n");
        EXPECT_TRUE(readFile(flac) == before);
        EXPECT_TRUE(readFile(other) == otherBefore) << "another file named was written";
    }
}

} // namespace
