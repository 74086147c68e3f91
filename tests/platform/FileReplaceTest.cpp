/*
 * Exercises FileReplacement, which takes new bytes for a target path and puts them in place on
 * commit. Each case then checks the target, its links, its owner and mode, and how many entries
 * its folder holds. Most cases either use replaceWith or drive isOpen, write, commit, error and
 * temporaryPath by hand. Counting folder entries shows whether a temporary or kept copy was left
 * behind. Process-wide hooks let cases pause, fail or interfere with a commit at a chosen point,
 * and the cases clear them again afterwards. Cases that need root fork a child that changes
 * identity and reports back through pipes and its exit status.
 */
#include "platform/foundation/FileReplace.h"
#include "platform/foundation/StopSignals.h"
#include "platform/foundation/SwapSeam.h"

#include "tests/support/OtherUser.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace fs = std::filesystem;
using platform::FileReplacement;
using vorn::test::TempDir;

namespace {

// The three steps run in order and stop at the first failure. False therefore means one of them
// failed, without saying which, and a target that did not open is never written or committed.
bool replaceWith(const std::string& target, const std::string& bytes)
{
    FileReplacement replacement(target);
    return replacement.isOpen() && replacement.write(bytes) && replacement.commit();
}

// Counts every entry, hidden ones included, but not "." and "..". This is how cases show that a
// temporary was or was not left beside the target.
int entriesIn(const fs::path& folder)
{
    int n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(folder))
        ++n;
    return n;
}

// Like stat, this follows symlinks, so a link describes the file it points to. A failed stat is
// recorded as a test failure naming the path, and an all-zero struct is returned.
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

    // The link itself is given as the target. The bytes must land in the file it points to, and
    // the link must stay a link.
    ASSERT_TRUE(replaceWith(link, "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(vorn::test::readFile(real), "new");
    // Masking with 07777 drops the file-type bits, so only the permission bits are compared with
    // the 0640 set before.
    EXPECT_EQ(statOf(real).st_mode & 07777, 0640u);
    // One entry in music means no temporary was left beside the real file. The link lives one
    // folder up.
    EXPECT_EQ(entriesIn(real.parent_path()), 1);

    const fs::path second = dir.path() / "second-name.flac";
    fs::create_hard_link(real, second);
    // The inode is recorded so the case can show that the file itself was rewritten. Renaming a
    // new file over one name would split the two names apart.
    const ino_t inode = statOf(real).st_ino;
    ASSERT_TRUE(replaceWith(second, "through the hard link, longer"));
    EXPECT_EQ(vorn::test::readFile(real), "through the hard link, longer");
    EXPECT_EQ(statOf(real).st_ino, inode);
    // Shorter bytes through the first name must also cut the file's length, so the second name
    // reads exactly "short" with no leftover tail.
    ASSERT_TRUE(replaceWith(real, "short"));
    EXPECT_EQ(vorn::test::readFile(second), "short");
    EXPECT_EQ(entriesIn(real.parent_path()), 1);
}

TEST(FileReplace, DanglingLinkCreatesItsTarget)
{
    TempDir dir;
    // The relative link target resolves against the link's folder, so made.json is created there.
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
    // Changing the owner to arbitrary ids needs root. The ids need not belong to any known user or
    // group.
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
        // The temporary is made in the target's own folder.
        EXPECT_EQ(fs::path(replacement.temporaryPath()).parent_path(), dir.path());
        replacement.write("abandoned");
    }
    // Leaving the scope without commit drops the replacement. The original bytes stay, and one
    // entry shows the temporary was removed.
    EXPECT_EQ(vorn::test::readFile(file), "original");
    EXPECT_EQ(entriesIn(dir.path()), 1);

    // A target in a missing folder fails at construction, and error() then holds a reason.
    FileReplacement missingFolder((dir.path() / "no" / "such" / "file").string());
    EXPECT_FALSE(missingFolder.isOpen());
    EXPECT_FALSE(missingFolder.error().empty());

    fs::create_directory(dir.path() / "taken");
    // A folder standing at the target's name cannot be replaced. The replacement does not open,
    // commit still returns false, and the message names the target.
    FileReplacement overFolder((dir.path() / "taken").string());
    EXPECT_FALSE(overFolder.isOpen());
    EXPECT_FALSE(overFolder.commit());
    EXPECT_NE(overFolder.error().find("taken"), std::string::npos) << overFolder.error();
    // Two entries remain, keep.txt and the folder, so none of the failed attempts left a
    // temporary.
    EXPECT_EQ(entriesIn(dir.path()), 2);
}

TEST(FileReplace, NewAndReplacedFilesGetTheirBytesWhicheverFlushIsAsked)
{
    // With a umask of 022 a newly created file gets 0644, which the fresh case expects. The old
    // mask is restored at the end.
    const mode_t mask = ::umask(022);
    for (const auto flush : {FileReplacement::Flush::Always, FileReplacement::Flush::WhenReplacing}) {
        TempDir dir;
        const fs::path fresh = dir.path() / "new.m4a", kept = dir.path() / "kept.m4a";
        vorn::test::writeFile(kept, "old bytes");
        ::chmod(kept.c_str(), 0600);
        // Each pair is a target and the mode it must have after commit. The fresh file gets the
        // umask default, and the existing one keeps its 0600.
        for (const auto& [target, mode] : {std::pair{fresh, 0644u}, std::pair{kept, 0600u}}) {
            FileReplacement replacement(target);
            ASSERT_TRUE(replacement.isOpen());
            // Before commit, targetExists reports whether the target was already there. After
            // commit it holds for both targets.
            EXPECT_EQ(replacement.targetExists(), target == kept);
            ASSERT_TRUE(replacement.write("new bytes"));
            ASSERT_TRUE(replacement.commit(flush)) << replacement.error();
            EXPECT_TRUE(replacement.targetExists());
            EXPECT_EQ(vorn::test::readFile(target), "new bytes");
            EXPECT_EQ(statOf(target).st_mode & 07777, mode) << target;
        }
        // Under either flush setting, only the two targets remain in the folder.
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
        // Any user may make a FIFO, but a character device needs root. So only the device case may
        // fail here and be skipped.
        if (::mknod(node.c_str(), c.type | 0666, c.type == S_IFCHR ? makedev(1, 3) : 0) != 0) {
            ASSERT_EQ(c.type, S_IFCHR) << std::strerror(errno);
            continue;   // making a device node needs root
        }
        // A reader of the FIFO is there before the replacement opens it, so that it never waits.
        const int reader = c.type == S_IFIFO ? ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        {
            FileReplacement replacement(node);
            ASSERT_TRUE(replacement.isOpen()) << replacement.error();
            // For a FIFO or a device, the temporary lies outside the target's folder. The node
            // itself is written into and is never renamed over.
            EXPECT_NE(fs::path(replacement.temporaryPath()).parent_path(), dir.path());
            EXPECT_TRUE(replacement.write("streamed bytes"));
            EXPECT_TRUE(replacement.commit()) << replacement.error();
        }
        if (reader >= 0) {
            char buffer[64] = {};
            // The reader is non-blocking, so this returns at once with what the commit wrote: 14
            // bytes, the length of "streamed bytes".
            EXPECT_EQ(::read(reader, buffer, sizeof buffer), 14);
            EXPECT_STREQ(buffer, "streamed bytes");
            ::close(reader);
        }
        // The node keeps its type, so no regular file took its place, and no temporary remains
        // beside it.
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
        {".song.flac.vorn-partial-Ab12Cd", true},
        {".song.flac.vorn-partial-held99", false},   // locked below: a writer is still at it
        {".song.flac.backup", false},                // the user's own hidden files
        {".song.flac.Old001", false},
        {".song.flac.Ab12Cd", false},                // another program's temporary
        {".song.flac.vorn-partial-toolong", false},  // not a name the replacement makes
        {".other.flac.vorn-partial-Ab12Cd", false},  // a temporary of another file
        {"song.flac.vorn-partial-Ab12Cd", false},
    };
    for (const Case& c : cases)
        vorn::test::writeFile(dir.path() / c.name, "partial");
    const int held = ::open((dir.path() / ".song.flac.vorn-partial-held99").c_str(), O_RDONLY | O_CLOEXEC);
    // An exclusive flock on this temporary stands for a writer still at work, whose file must
    // survive the sweep.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    // The sweep runs as part of this replacement. Only the unlocked name that has this file's
    // prefix, the marker and a six-character tail may go.
    ASSERT_TRUE(replaceWith(file, "new"));
    ::close(held);
    for (const Case& c : cases)
        EXPECT_EQ(!fs::exists(dir.path() / c.name), c.swept) << c.name;
    EXPECT_EQ(vorn::test::readFile(file), "new");
}

TEST(FileReplace, NamesUpToTheFolderLimitAreReplacedAndTheirStaleTemporariesSwept)
{
    const std::string e = "\xC3\xA9";   // é: a cut must not split it
    const struct Case {
        const char* what;
        std::string name;
    } cases[] = {
        {"short", "song.flac"},
        {"234 bytes", std::string(229, 'a') + ".flac"},
        {"248 bytes", std::string(243, 'b') + ".flac"},
        {"250 bytes", std::string(245, 'c') + ".flac"},
        {"255 bytes", std::string(250, 'd') + ".flac"},
        {"a two-byte letter at the cut", std::string(233, 'f') + e + e + e + ".flac" + std::string(10, 'g')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path file = dir.path() / c.name;
        vorn::test::writeFile(file, "old");
        // A stale temporary of this very file, as a stopped writer leaves it.
        std::string stale = platform::temporaryPatternFor(file.string());
        // The last six characters of the pattern are overwritten with a fixed tail. This gives a
        // name of the form the replacement makes for this target.
        stale.replace(stale.size() - 6, 6, "Zz0099");
        vorn::test::writeFile(stale, "partial");
        {
            FileReplacement replacement(file);
            ASSERT_TRUE(replacement.isOpen()) << replacement.error();
            const std::string name = fs::path(replacement.temporaryPath()).filename().string();
            // A single name in a folder is limited to 255 bytes. For the longer targets, the
            // target's part must shrink to leave room for the leading dot, the marker and the
            // tail.
            EXPECT_LE(name.size(), 255u);
            EXPECT_TRUE(platform::isTemporaryName(name)) << name;
            // The kept part of the target's name is whole letters.
            EXPECT_NE(name.find(".vorn-partial-"), std::string::npos);
            // kept is the part of the target's name between the leading dot and the marker.
            const std::string kept = name.substr(1, name.find(".vorn-partial-") - 1);
            EXPECT_EQ(c.name.compare(0, kept.size(), kept), 0);
            // The byte after the kept part must not be a UTF-8 continuation byte (10xxxxxx). A cut
            // inside an é would leave 0xA9 next, and 0xA9 & 0xC0 is 0x80, so the check fails.
            EXPECT_TRUE(kept.size() == c.name.size() || (static_cast<unsigned char>(c.name[kept.size()]) & 0xC0) != 0x80);
            ASSERT_TRUE(replacement.write("new"));
            ASSERT_TRUE(replacement.commit()) << replacement.error();
        }
        EXPECT_EQ(vorn::test::readFile(file), "new");
        // One entry remains: the stale temporary was swept and the new one renamed into place.
        EXPECT_EQ(entriesIn(dir.path()), 1);
    }
}

namespace {

// A hard-linked file of old bytes and the new bytes to copy back into it, several blocks long.
struct LinkedTarget {
    // The defaults are 200 KiB of old bytes and 300 KiB of new. The second name is a hard link to
    // the same file.
    explicit LinkedTarget(const fs::path& folder, std::size_t oldSize = 200 << 10, std::size_t newSize = 300 << 10)
        : file(folder / "song.m4a"), second(folder / "second.m4a"), before(oldSize, 'o'), after(newSize, 'n')
    {
        // The first byte of each 4096-byte block gets a letter that cycles through A to Z, so a
        // block copied to the wrong offset would not compare equal. For example, block 27 gets 'A'
        // + 27 % 26, which is 'B'.
        for (std::size_t i = 0; i < after.size(); i += 4096)
            after[i] = static_cast<char>('A' + i / 4096 % 26);
        vorn::test::writeFile(file, before);
        fs::create_hard_link(file, second);
    }
    fs::path file, second;
    std::string before, after;
};

// Each array is a pipe, read end [0] and write end [1], through which the child and the test hand
// single bytes back and forth.
int copyBackPaused[2] = {-1, -1}, copyBackGo[2] = {-1, -1};

// Once the first block is in, tells the test and waits for its word.
bool pauseAfterFirstBlock(long long copied)
{
    // With copied at zero, the hook lets the copy go on at once. On the next call it signals the
    // test and blocks.
    if (copied == 0)
        return true;
    char byte = 1;
    // If the pipe read or write fails, the hook returns false and does not wait for the test.
    if (::write(copyBackPaused[1], &byte, 1) != 1 || ::read(copyBackGo[0], &byte, 1) != 1)
        return false;
    // The hook removes itself afterwards, so the pause happens once and the later blocks copy
    // without waiting.
    platform::setCopyBackHook(nullptr);
    return true;
}

bool failAfterFirstBlock(long long copied)
{
    // errno is set to EIO on every call. The hook lets only the call at zero pass, so the first
    // block goes in and the next one fails.
    errno = EIO;
    return copied == 0;
}

} // namespace

TEST(FileReplace, AStopDuringACopyBackTakesEffectOnceTheTargetIsComplete)
{
    TempDir dir;
    const LinkedTarget t(dir.path());
    ASSERT_EQ(::pipe2(copyBackPaused, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(copyBackGo, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const platform::StopSignals signals;
        platform::setCopyBackHook(pauseAfterFirstBlock);
        FileReplacement replacement(t.file);
        ::_exit(replacement.write(t.after) && replacement.commit() ? 0 : 2);
    }
    char byte = 0;
    // The test waits until the child has copied its first block before signalling it.
    ASSERT_EQ(::read(copyBackPaused[0], &byte, 1), 1);
    ::kill(child, SIGINT);
    // The child is released only after SIGINT was sent, so the stop arrives while the target is
    // half rewritten.
    ASSERT_EQ(::write(copyBackGo[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (int fd : {copyBackPaused[0], copyBackPaused[1], copyBackGo[0], copyBackGo[1]})
        ::close(fd);
    // The child exits only with 0 or 2 itself. The 1 expected here shows that the stop took effect
    // after the commit finished.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(vorn::test::readFile(t.file), t.after);
    EXPECT_EQ(vorn::test::readFile(t.second), t.after);
    // The two linked names remain and nothing else.
    EXPECT_EQ(entriesIn(dir.path()), 2);
}

TEST(FileReplace, AFailedCopyBackKeepsTheCompleteContentUnderAVisibleName)
{
    TempDir dir;
    const LinkedTarget t(dir.path());
    // song.m4a.new already exists and belongs to the user. The kept copy must take the next free
    // name, song.m4a.new-2, and leave this file untouched.
    vorn::test::writeFile(dir.path() / "song.m4a.new", "the user's own");
    platform::setCopyBackHook(failAfterFirstBlock);
    FileReplacement replacement(t.file);
    ASSERT_TRUE(replacement.write(t.after));
    EXPECT_FALSE(replacement.commit());
    platform::setCopyBackHook(nullptr);
    const fs::path kept = dir.path() / "song.m4a.new-2";
    // The error names the kept file and carries the EIO text set by the hook.
    EXPECT_NE(replacement.error().find(kept.string()), std::string::npos) << replacement.error();
    EXPECT_NE(replacement.error().find(std::strerror(EIO)), std::string::npos) << replacement.error();
    EXPECT_EQ(vorn::test::readFile(kept), t.after);
    EXPECT_EQ(vorn::test::readFile(dir.path() / "song.m4a.new"), "the user's own");
    // Four entries remain: the two linked names, the user's .new file and the kept .new-2.
    EXPECT_EQ(entriesIn(dir.path()), 4);
    // The next replacement's sweep leaves the kept content alone.
    ASSERT_TRUE(replaceWith(t.file, t.after));
    EXPECT_EQ(vorn::test::readFile(kept), t.after);
    EXPECT_EQ(vorn::test::readFile(t.second), t.after);
}

TEST(FileReplace, AFullDiskStopsACopyBackBeforeTheTargetChanges)
{
    TempDir dir;
    const fs::path disk = dir.path() / "disk";
    fs::create_directory(disk);
    // Mounting needs privilege. The 1 MiB tmpfs gives a disk that fills at a known size.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no small file system can be mounted here: " << std::strerror(errno);
    struct Unmount {
        fs::path at;
        // Unmount is declared after dir, so its destructor detaches the mount before TempDir
        // removes the folder, on every way out of the case.
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    // The old bytes and the new ones fit, a second copy of the growth does not.
    const LinkedTarget t(disk, 200 << 10, 600 << 10);
    FileReplacement replacement(t.file);
    ASSERT_TRUE(replacement.write(t.after)) << replacement.error();
    EXPECT_FALSE(replacement.commit());
    EXPECT_NE(replacement.error().find(std::strerror(ENOSPC)), std::string::npos) << replacement.error();
    // After the failed commit, both names still hold the old 200 KiB, and only the two names are
    // on the disk.
    EXPECT_EQ(vorn::test::readFile(t.file), t.before);
    EXPECT_EQ(vorn::test::readFile(t.second), t.before);
    EXPECT_EQ(entriesIn(disk), 2);
}

TEST(FileReplace, ASharedFileOfAnotherOwnerIsWrittenIntoByAGroupMember)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    constexpr uid_t owner = 1234, member = 5678;
    constexpr gid_t group = 4321;
    TempDir dir;
    // Everyone may search the test folder, so the member can reach the shared folder inside it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const fs::path folder = dir.path() / "shared";
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), owner, group), 0);
    // The set-group-id bit makes new files inside take the folder's group, and the group may write
    // to the folder.
    ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
    const fs::path file = folder / "song.flac";
    vorn::test::writeFile(file, "old");
    ASSERT_EQ(::chown(file.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
    const ino_t inode = statOf(file).st_ino;

    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The order matters: setgroups and setgid need the root privilege that setuid to the
        // member gives up.
        if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(member) != 0)
            ::_exit(3);
        FileReplacement replacement(file);
        const bool ok = replacement.write("new") && replacement.commit();
        // The error text goes through the pipe so the parent can print it if the child fails.
        [[maybe_unused]] const ssize_t n = ::write(report[1], replacement.error().data(), replacement.error().size());
        ::_exit(ok ? 0 : 2);
    }
    ::close(report[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::string error(4096, '\0');
    const ssize_t n = ::read(report[0], error.data(), error.size());
    // A failed or empty read leaves the error text empty.
    error.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    ::close(report[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << error;
    EXPECT_EQ(vorn::test::readFile(file), "new");
    const struct stat after = statOf(file);
    // Unchanged inode, owner, group and mode show that the member wrote into the existing file. A
    // new file would have been owned by the member.
    EXPECT_EQ(after.st_ino, inode);
    EXPECT_EQ(after.st_uid, owner);
    EXPECT_EQ(after.st_gid, group);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    EXPECT_EQ(entriesIn(folder), 1);
}

namespace {

// What the other user does at the commit's widened moment, once.
std::function<void()> commitMoment;
void atCommit(platform::SwapMoment moment)
{
    // commitMoment runs only at the Commit moment and only once. exchange empties it before the
    // call, so it cannot fire again.
    if (moment == platform::SwapMoment::Commit && commitMoment)
        std::exchange(commitMoment, nullptr)();
}

} // namespace

// Another user with write access to the shared folder swaps a link to the victim's private file in
// while a hard-linked file there is rewritten: at the target's name, after the commit examined it,
// or for its folder after the replacement was made. The victim's file keeps its bytes; a file kept
// in its place gets the new content through the folder held since.
TEST(FileReplace, ALinkAnotherUserSwapsInIsNeverWrittenThrough)
{
    if (!vorn::test::canActAsOtherUser())
        GTEST_SKIP() << "needs root to act as another user";
    const struct Case {
        const char* what;
        bool folderSwapped;   // else the target's name
        bool committed;
    } cases[] = {
        {"the target's name, between the examination and the copy-back", false, false},
        {"the target's folder, after the replacement was made", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const vorn::test::SharedAndPrivate place(dir.path());
        const std::string folder = place.shared + "/album";
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0777);
        const std::string target = folder + "/private";
        vorn::test::writeFile(target, "shared old");
        ::chmod(target.c_str(), 0666);
        // A second link makes the commit copy the bytes back into the file.
        ASSERT_EQ(::link(target.c_str(), (folder + "/second").c_str()), 0);

        FileReplacement replacement(target);
        ASSERT_TRUE(replacement.isOpen());
        ASSERT_TRUE(replacement.write("the attacker's choice"));
        // As the other user, swap either moves the folder aside and puts a link to the private
        // folder at its name, or replaces the target's name with a link to the victim file.
        const auto swap = [&] {
            EXPECT_TRUE(vorn::test::asOtherUser([&] {
                if (c.folderSwapped)
                    return ::rename(folder.c_str(), (folder + "-moved").c_str()) == 0
                        && ::symlink(place.privateFolder.c_str(), folder.c_str()) == 0;
                return ::unlink(target.c_str()) == 0 && ::symlink(place.victim.c_str(), target.c_str()) == 0;
            }));
        };
        // A folder swap happens before commit. A name swap is left to the hook, so it happens at
        // the commit's Commit moment.
        if (c.folderSwapped)
            swap();
        else
            commitMoment = swap;
        platform::setSwapHook(atCommit);
        // With a swapped name the commit must fail; with a swapped folder it succeeds.
        EXPECT_EQ(replacement.commit(), c.committed) << replacement.error();
        platform::setSwapHook({});
        commitMoment = nullptr;
        // In both cases, the file behind the link keeps its own bytes.
        EXPECT_EQ(vorn::test::readFile(place.victim), "the victim's own bytes");
        if (c.committed)
            EXPECT_EQ(vorn::test::readFile(folder + "-moved/second"), "the attacker's choice");
        else
            EXPECT_EQ(vorn::test::readFile(folder + "/second"), "shared old");
    }
}
