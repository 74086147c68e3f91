#include "platform/foundation/FileReplace.h"

#include "tests/support/FileLockHolder.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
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
// rewrite (a reader is never a rewriter; the read lock leaves the file to be read unlocked); a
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
        {"a reader's read lock", FileLockHolder::Kind::Read, 0644, false, false},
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
