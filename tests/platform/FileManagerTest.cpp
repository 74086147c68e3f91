/*
 * Exercises the platform::fs helpers on real files inside temporary folders. The checks pin down
 * conventions callers rely on: existence and folder tests follow links while entryExists sees the
 * link itself, and makeFolders, removeAll and moveItem return a falsy value on success and a
 * truthy one on failure. Listing, path splitting and file identity are covered with edge cases
 * such as hidden names, trailing slashes, dangling links and moves between filesystems.
 */
#include "platform/foundation/FileManager.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace fs = platform::fs;
namespace stdfs = std::filesystem;
using vorn::test::TempDir;
using vorn::test::writeFile;

TEST(FileManager, ExistenceAndFolderTestsFollowLinks)
{
    TempDir dir;
    writeFile(dir.path() / "file.txt", "x");
    stdfs::create_directory(dir.path() / "folder");
    // One link leads to a real folder, the other to a path that is never created.
    stdfs::create_directory_symlink(dir.path() / "folder", dir.path() / "link-to-folder");
    stdfs::create_symlink(dir.path() / "gone", dir.path() / "dangling");

    EXPECT_TRUE(fs::exists(dir.file("file.txt")));
    EXPECT_FALSE(fs::isFolder(dir.file("file.txt")));
    EXPECT_TRUE(fs::isFolder(dir.file("folder")));
    EXPECT_TRUE(fs::isFolder(dir.file("link-to-folder")));
    // exists follows the dangling link and finds nothing, while entryExists sees the link itself.
    EXPECT_FALSE(fs::exists(dir.file("dangling")));
    EXPECT_TRUE(fs::entryExists(dir.file("dangling")));
    EXPECT_FALSE(fs::entryExists(dir.file("missing")));
    EXPECT_FALSE(fs::exists(""));
    EXPECT_TRUE(fs::isReadable(dir.file("file.txt")));
    EXPECT_FALSE(fs::isReadable(dir.file("missing")));
}

TEST(FileManager, MakeFoldersCreatesIntermediatesAndFailsOnAFile)
{
    TempDir dir;
    // Creating a/b/c also makes the missing a and a/b.
    EXPECT_FALSE(fs::makeFolders(dir.file("a/b/c")));
    EXPECT_TRUE(fs::isFolder(dir.file("a/b/c")));
    EXPECT_FALSE(fs::makeFolders(dir.file("a/b/c"))); // already there: success
    writeFile(dir.path() / "plain", "x");
    // Fails both on a plain file and on a path beneath one.
    EXPECT_TRUE(fs::makeFolders(dir.file("plain")));
    EXPECT_TRUE(fs::makeFolders(dir.file("plain/below")));
}

TEST(FileManager, ListingIsOneLevelWithHiddenNames)
{
    TempDir dir;
    writeFile(dir.path() / ".hidden", "x");
    writeFile(dir.path() / "song.flac", "x");
    writeFile(dir.path() / "sub" / "deep.mp3", "x");
    // One level only: sub appears by name but deep.mp3 inside it does not; the test sorts because
    // it does not rely on listing order.
    auto names = fs::listFolder(dir.path().string());
    ASSERT_TRUE(names);
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{".hidden", "song.flac", "sub"}));
    // Missing paths and plain files give no listing.
    EXPECT_FALSE(fs::listFolder(dir.file("missing")));
    EXPECT_FALSE(fs::listFolder(dir.file("song.flac")));
}

TEST(FileManager, RemoveAllNeverFollowsLinks)
{
    TempDir dir;
    writeFile(dir.path() / "outside" / "precious.txt", "keep");
    writeFile(dir.path() / "temp" / "work.wav", "x");
    // A link inside the tree to a folder outside it; removal must delete the link, not the file it
    // leads to.
    stdfs::create_directory_symlink(dir.path() / "outside", dir.path() / "temp" / "link");
    EXPECT_FALSE(fs::removeAll(dir.file("temp")));
    EXPECT_FALSE(fs::exists(dir.file("temp")));
    EXPECT_EQ(vorn::test::readFile(dir.path() / "outside" / "precious.txt"), "keep");
    EXPECT_FALSE(fs::removeAll(dir.file("temp"))); // missing is fine
}

TEST(FileManager, MoveItemRenamesAndRefusesToOverwrite)
{
    TempDir dir;
    writeFile(dir.path() / "a.txt", "A");
    writeFile(dir.path() / "b.txt", "B");
    // An existing destination makes the move fail and leaves both files as they were.
    EXPECT_TRUE(fs::moveItem(dir.file("a.txt"), dir.file("b.txt")));
    EXPECT_EQ(vorn::test::readFile(dir.path() / "b.txt"), "B");
    EXPECT_FALSE(fs::moveItem(dir.file("a.txt"), dir.file("c.txt")));
    EXPECT_EQ(vorn::test::readFile(dir.path() / "c.txt"), "A");
    EXPECT_FALSE(fs::exists(dir.file("a.txt")));
    // A missing source is a failure.
    EXPECT_TRUE(fs::moveItem(dir.file("missing"), dir.file("d.txt")));
}

TEST(FileManager, MoveItemCopiesAcrossFileSystems)
{
    // /dev/shm is a separate tmpfs on Linux; skip where it is not.
    if (!fs::isFolder("/dev/shm"))
        GTEST_SKIP() << "no /dev/shm";
    TempDir dir;
    writeFile(dir.path() / "tree" / "x" / "song.flac", "data");
    // The pid keeps the name apart from other test processes; any leftover target is removed
    // first.
    std::string target = "/dev/shm/vorn-move-" + std::to_string(::getpid());
    fs::removeAll(target);
    // Moving across filesystems must carry the whole tree over and remove the source.
    EXPECT_FALSE(fs::moveItem(dir.file("tree"), target));
    EXPECT_EQ(vorn::test::readFile(target + "/x/song.flac"), "data");
    EXPECT_FALSE(fs::exists(dir.file("tree")));
    fs::removeAll(target);
}

TEST(FileManager, PathComponents)
{
    struct Case {
        std::string path, last, folder, ext, noExt;
    };
    // A trailing slash is ignored, only the last dot counts, a leading dot is no extension, and a
    // trailing dot gives an empty extension that deletingPathExtension keeps.
    const Case cases[] = {
        {"/music/a/song.flac", "song.flac", "/music/a", "flac", "/music/a/song"},
        {"song", "song", "", "", "song"},
        {"/music/a/", "a", "/music", "", "/music/a"},
        {"/c.tar.gz", "c.tar.gz", "/", "gz", "/c.tar"},
        {"/x/.hidden", ".hidden", "/x", "", "/x/.hidden"},
        {"/x/name.", "name.", "/x", "", "/x/name."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fs::lastPathComponent(c.path), c.last) << c.path;
        EXPECT_EQ(fs::deletingLastPathComponent(c.path), c.folder) << c.path;
        EXPECT_EQ(fs::pathExtension(c.path), c.ext) << c.path;
        EXPECT_EQ(fs::deletingPathExtension(c.path), c.noExt) << c.path;
    }
}

TEST(FileManager, IdentityFollowsLinks)
{
    TempDir dir;
    stdfs::create_directory(dir.path() / "f");
    stdfs::create_directory_symlink(dir.path() / "f", dir.path() / "l");
    // A folder and a link to it share one identity; a missing path has none.
    EXPECT_EQ(fs::fileIdentity(dir.file("f")), fs::fileIdentity(dir.file("l")));
    EXPECT_FALSE(fs::fileIdentity(dir.file("none")));
}
