#include "platform/foundation/FileReplace.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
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
    ASSERT_TRUE(overFolder.isOpen());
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
