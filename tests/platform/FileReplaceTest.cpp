#include "platform/foundation/FileReplace.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::FileReplacement;
using vorn::test::TempDir;

namespace {

bool replaceWith(const std::string& target, const std::string& bytes)
{
    FileReplacement replacement(target);
    return replacement.isOpen() && replacement.write(bytes) && replacement.commit();
}

int entriesIn(const fs::path& folder)
{
    int n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(folder))
        ++n;
    return n;
}

struct stat statOf(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

} // namespace

TEST(FileReplace, ResolvesLinksAndKeepsModeAndHardLinks)
{
    TempDir dir;
    const fs::path real = dir.path() / "music" / "a.flac";
    fs::create_directories(real.parent_path());
    vorn::test::writeFile(real, "old content");
    ::chmod(real.c_str(), 0640);
    const fs::path link = dir.path() / "link.flac";
    fs::create_symlink(real, link);

    ASSERT_TRUE(replaceWith(link, "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(vorn::test::readFile(real), "new");
    EXPECT_EQ(statOf(real).st_mode & 07777, 0640u);
    EXPECT_EQ(entriesIn(real.parent_path()), 1);

    const fs::path second = dir.path() / "second-name.flac";
    fs::create_hard_link(real, second);
    const ino_t inode = statOf(real).st_ino;
    ASSERT_TRUE(replaceWith(second, "through the hard link, longer"));
    EXPECT_EQ(vorn::test::readFile(real), "through the hard link, longer");
    EXPECT_EQ(statOf(real).st_ino, inode);
    ASSERT_TRUE(replaceWith(real, "short"));
    EXPECT_EQ(vorn::test::readFile(second), "short");
    EXPECT_EQ(entriesIn(real.parent_path()), 1);
}

TEST(FileReplace, DanglingLinkCreatesItsTarget)
{
    TempDir dir;
    fs::create_symlink("made.json", dir.path() / "link.json");
    ASSERT_TRUE(replaceWith(dir.path() / "link.json", "{}"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.json"));
    EXPECT_EQ(vorn::test::readFile(dir.path() / "made.json"), "{}");
}

TEST(FileReplace, KeepsOwnerAndGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing a file's owner needs root";
    TempDir dir;
    const fs::path file = dir.path() / "owned.m4a";
    vorn::test::writeFile(file, "x");
    ASSERT_EQ(::chown(file.c_str(), 1234, 4321), 0);
    ASSERT_TRUE(replaceWith(file, "y"));
    EXPECT_EQ(statOf(file).st_uid, 1234u);
    EXPECT_EQ(statOf(file).st_gid, 4321u);
}

TEST(FileReplace, UncommittedOrFailedLeavesOriginalAndNoTemporary)
{
    TempDir dir;
    const fs::path file = dir.path() / "keep.txt";
    vorn::test::writeFile(file, "original");
    {
        FileReplacement replacement(file);
        ASSERT_TRUE(replacement.isOpen());
        EXPECT_EQ(fs::path(replacement.temporaryPath()).parent_path(), dir.path());
        replacement.write("abandoned");
    }
    EXPECT_EQ(vorn::test::readFile(file), "original");
    EXPECT_EQ(entriesIn(dir.path()), 1);

    FileReplacement missingFolder((dir.path() / "no" / "such" / "file").string());
    EXPECT_FALSE(missingFolder.isOpen());
    EXPECT_FALSE(missingFolder.error().empty());

    fs::create_directory(dir.path() / "taken");
    FileReplacement overFolder((dir.path() / "taken").string());
    EXPECT_FALSE(overFolder.isOpen());
    EXPECT_FALSE(overFolder.commit());
    EXPECT_NE(overFolder.error().find("taken"), std::string::npos) << overFolder.error();
    EXPECT_EQ(entriesIn(dir.path()), 2);
}

TEST(FileReplace, NewAndReplacedFilesGetTheirBytesWhicheverFlushIsAsked)
{
    const mode_t mask = ::umask(022);
    for (const auto flush : {FileReplacement::Flush::Always, FileReplacement::Flush::WhenReplacing}) {
        TempDir dir;
        const fs::path fresh = dir.path() / "new.m4a", kept = dir.path() / "kept.m4a";
        vorn::test::writeFile(kept, "old bytes");
        ::chmod(kept.c_str(), 0600);
        for (const auto& [target, mode] : {std::pair{fresh, 0644u}, std::pair{kept, 0600u}}) {
            FileReplacement replacement(target);
            ASSERT_TRUE(replacement.isOpen());
            EXPECT_EQ(replacement.targetExists(), target == kept);
            ASSERT_TRUE(replacement.write("new bytes"));
            ASSERT_TRUE(replacement.commit(flush)) << replacement.error();
            EXPECT_TRUE(replacement.targetExists());
            EXPECT_EQ(vorn::test::readFile(target), "new bytes");
            EXPECT_EQ(statOf(target).st_mode & 07777, mode) << target;
        }
        EXPECT_EQ(entriesIn(dir.path()), 2);
    }
    ::umask(mask);
}

TEST(FileReplace, ADeviceOrAFifoIsWrittenIntoAndNeverRenamedOver)
{
    struct Case {
        const char* name;
        mode_t type;
    } cases[] = {{"fifo", S_IFIFO}, {"null", S_IFCHR}};
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path node = dir.path() / c.name;
        if (::mknod(node.c_str(), c.type | 0666, c.type == S_IFCHR ? makedev(1, 3) : 0) != 0) {
            ASSERT_EQ(c.type, S_IFCHR) << std::strerror(errno);
            continue;   // making a device node needs root
        }
        // A reader of the FIFO is there before the replacement opens it, so that it never waits.
        const int reader = c.type == S_IFIFO ? ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        {
            FileReplacement replacement(node);
            ASSERT_TRUE(replacement.isOpen()) << replacement.error();
            EXPECT_NE(fs::path(replacement.temporaryPath()).parent_path(), dir.path());
            EXPECT_TRUE(replacement.write("streamed bytes"));
            EXPECT_TRUE(replacement.commit()) << replacement.error();
        }
        if (reader >= 0) {
            char buffer[64] = {};
            EXPECT_EQ(::read(reader, buffer, sizeof buffer), 14);
            EXPECT_STREQ(buffer, "streamed bytes");
            ::close(reader);
        }
        EXPECT_EQ(statOf(node).st_mode & S_IFMT, c.type) << c.name;
        EXPECT_EQ(entriesIn(dir.path()), 1) << c.name;
    }
}

TEST(FileReplace, TemporariesThatStoppedWritersLeftAreSweptHeldOnesKept)
{
    TempDir dir;
    const fs::path file = dir.path() / "song.flac";
    vorn::test::writeFile(file, "old");
    struct Case {
        const char* name;
        bool swept;
    } cases[] = {
        {".song.flac.Ab12Cd", true},
        {".song.flac.held99", false},     // locked below: a writer is still at it
        {".song.flac.toolong", false},    // not a name the replacement makes
        {".other.flac.Ab12Cd", false},    // a temporary of another file
        {"song.flac.Ab12Cd", false},
    };
    for (const Case& c : cases)
        vorn::test::writeFile(dir.path() / c.name, "partial");
    const int held = ::open((dir.path() / ".song.flac.held99").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    ASSERT_TRUE(replaceWith(file, "new"));
    ::close(held);
    for (const Case& c : cases)
        EXPECT_EQ(!fs::exists(dir.path() / c.name), c.swept) << c.name;
    EXPECT_EQ(vorn::test::readFile(file), "new");
}
