#include "platform/foundation/FileReplace.h"

#include "tests/support/FileLockHolder.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using platform::RewriteLock;
using vorn::test::FileLockHolder;
using vorn::test::OtherUserLock;
using vorn::test::TempDir;

namespace {

// A file in a folder that the unprivileged user can reach.
struct SharedFile {
    explicit SharedFile(mode_t mode)
    {
        ::chmod(dir.path().c_str(), 0755);
        vorn::test::writeFile(path, "the user's file");
        ::chmod(path.c_str(), mode);
    }
    TempDir dir;
    std::string path = dir.file("song.flac");
};

} // namespace

// Another account's hold on the file: neither a reader's flock nor a reader's read lock stops a
// rewrite (a reader is never a rewriter; under the read lock our rewriters' own claim is held); a
// writer's write lock holds it up for the bounded wait only, then the rewrite is refused with the
// reason.
TEST(RewriteLock, AnotherUsersHoldStallsNoRewrite)
{
    const struct Case {
        const char* what;
        FileLockHolder::Kind kind;
        mode_t mode;
        bool held;
        bool refused;
    } cases[] = {
        {"a reader's flock", FileLockHolder::Kind::Flock, 0644, true, false},
        {"a reader's read lock", FileLockHolder::Kind::Read, 0644, true, false},
        {"a writer's write lock", FileLockHolder::Kind::Write, 0666, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SharedFile file(c.mode);
        const OtherUserLock other(file.path, c.kind);
        ASSERT_TRUE(other.isHeld());
        const auto started = std::chrono::steady_clock::now();
        const RewriteLock lock(file.path);
        EXPECT_EQ(lock.isHeld(), c.held);
        EXPECT_EQ(lock.refused(), c.refused);
        EXPECT_FALSE(lock.wasCancelled());
        EXPECT_EQ(lock.error(), c.refused ? "another program is rewriting " + file.path : "");
        // Far above the bounded wait: only a wait without end fails this; a rewrite that is not
        // refused took none of it.
        EXPECT_LT(std::chrono::steady_clock::now() - started, c.refused ? std::chrono::seconds(60) : platform::kRewriteLockWait);
    }
}

// A wait ends with the lock once the holder lets go, or without it once the caller cancels; a
// process that holds the lock already is given it again at once.
TEST(RewriteLock, AWaitEndsWhenTheHolderLetsGoOrTheCallerCancels)
{
    SharedFile file(0644);
    {
        FileLockHolder holder(file.path);
        ASSERT_TRUE(holder.isHeld());
        std::thread letGo([&] {
            vorn::test::waitUntil([&] { return vorn::test::hasOpenForWriting(::getpid(), file.path, holder.fd()); }, 60);
            holder.release();
        });
        const RewriteLock lock(file.path);
        letGo.join();
        EXPECT_TRUE(lock.isHeld());
        EXPECT_FALSE(lock.refused());
        const RewriteLock again(file.path);
        EXPECT_TRUE(again.isHeld());
    }
    FileLockHolder holder(file.path);
    ASSERT_TRUE(holder.isHeld());
    std::atomic<int> asked = 0;
    const RewriteLock lock(file.path, [&] { return ++asked > 2; });
    EXPECT_FALSE(lock.isHeld());
    EXPECT_TRUE(lock.refused());
    EXPECT_TRUE(lock.wasCancelled());
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(lock.error(), "the wait for another program's rewrite of " + file.path + " was cancelled");
}

// Two of our rewriters while another account's reader holds a read lock on the file: the second
// waits until the first has committed and then reads what the first wrote, so the file ends with
// both changes.
TEST(RewriteLock, OurRewritersTakeTurnsUnderAReadersReadLock)
{
    SharedFile file(0644);
    const OtherUserLock reader(file.path, FileLockHolder::Kind::Read);
    ASSERT_TRUE(reader.isHeld());
    int locked[2], go[2];
    ASSERT_EQ(::pipe2(locked, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        const RewriteLock lock(file.path);
        const std::string content = vorn::test::readFile(file.path);
        char byte = 1;
        if (::write(locked[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1)
            ::_exit(2);
        platform::FileReplacement replacement(file.path);
        ::_exit(replacement.write(content + ", first") && replacement.commit() ? 0 : 3);
    }
    // Only the first writes "locked" and reads "go": its end means the end of the pipe.
    ::close(locked[1]);
    ::close(go[0]);
    char byte = 0;
    ASSERT_EQ(::read(locked[0], &byte, 1), 1);
    // The first goes on once the second waits for it (it holds the file open for writing), or
    // once the second is done.
    std::atomic<bool> secondDone = false;
    std::thread letGo([&] {
        vorn::test::waitUntil([&] { return secondDone.load() || vorn::test::hasOpenForWriting(::getpid(), file.path); }, 60);
        [[maybe_unused]] const ssize_t sent = ::write(go[1], &byte, 1);
    });
    {
        const RewriteLock lock(file.path);
        EXPECT_TRUE(lock.isHeld());
        const std::string content = vorn::test::readFile(file.path);
        platform::FileReplacement replacement(file.path);
        EXPECT_TRUE(replacement.write(content + ", second") && replacement.commit());
    }
    secondDone = true;
    letGo.join();
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    ::close(locked[0]);
    ::close(go[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(vorn::test::readFile(file.path), "the user's file, first, second");
}
