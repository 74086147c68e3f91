/*
 * Linux test helpers that hold a lock on a file. FileLockHolder opens and locks it in this
 * process. OtherUserLock does the same in a forked child running as uid and gid 65534, coordinated
 * through two pipes. hasOpenForWriting scans /proc to see whether a process has the file open for
 * writing.
 */
#include "tests/support/FileLockHolder.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace vorn::test {

namespace {

// Both kinds are non-blocking and fail at once on conflict. The value-initialised range (start 0,
// length 0) covers the whole file with an open-file-description lock.
bool lockAs(int fd, FileLockHolder::Kind kind)
{
    if (kind == FileLockHolder::Kind::Flock)
        return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    struct flock range {};
    range.l_type = kind == FileLockHolder::Kind::Write ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &range) == 0;
}

int openFor(const std::string& path, FileLockHolder::Kind kind)
{
    // A write lock needs a descriptor opened for writing. O_CLOEXEC keeps the descriptor out of
    // programs started through exec.
    return ::open(path.c_str(), (kind == FileLockHolder::Kind::Write ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
}

} // namespace

FileLockHolder::FileLockHolder(const std::string& path, Kind kind) : fd_(openFor(path, kind))
{
    // Held only when both open and lock succeeded; the descriptor stays open even if the lock
    // failed.
    held_ = fd_ >= 0 && lockAs(fd_, kind);
}

FileLockHolder::~FileLockHolder()
{
    release();
}

// Closing the descriptor drops the lock. A second call just resets the state.
void FileLockHolder::release()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    held_ = false;
}

// Matches descriptors by inode and device and skips `except`. It reads the octal flags line from
// fdinfo and counts any access mode other than read-only. A missing file or unreadable /proc gives
// false.
bool hasOpenForWriting(pid_t pid, const std::string& path, int except)
{
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0)
        return false;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd", ec)) {
        const std::string name = entry.path().filename().string();
        struct stat open {};
        if (name == std::to_string(except) || ::stat(entry.path().c_str(), &open) != 0 || open.st_ino != file.st_ino
            || open.st_dev != file.st_dev)
            continue;
        std::ifstream info(proc + "/fdinfo/" + name);
        for (std::string key; info >> key;) {
            if (key != "flags:")
                continue;
            std::string octal;
            info >> octal;
            if ((std::stoi(octal, nullptr, 8) & O_ACCMODE) != O_RDONLY)
                return true;
            break;
        }
    }
    return false;
}

OtherUserLock::OtherUserLock(const std::string& path, FileLockHolder::Kind kind)
{
    // ready carries one byte, 'y' or 'n', from child to parent. release is never written; the
    // parent closing its end ends the child's read.
    int ready[2], release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return;
    if (::pipe2(release, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        constexpr uid_t nobody = 65534;
        ::close(ready[0]);
        ::close(release[1]);
        // Groups and gid are dropped before the uid, since they can no longer be changed once the
        // uid is unprivileged. Exit code 2 marks this failure and 3 a failed report.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        const int fd = openFor(path, kind);
        const char held = fd >= 0 && lockAs(fd, kind) ? 'y' : 'n';
        if (::write(ready[1], &held, 1) != 1)
            ::_exit(3);
        char none;
        // Retries on EINTR and returns on end of file.
        while (::read(release[0], &none, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char held = 'n';
    // If the fork failed, or the child exits without writing, held stays 'n'.
    if (pid_ > 0)
        while (::read(ready[0], &held, 1) < 0 && errno == EINTR) {
        }
    ::close(ready[0]);
    held_ = held == 'y';
}

OtherUserLock::~OtherUserLock()
{
    // Closing the release end lets the child exit, and waitpid then reaps it.
    if (release_ >= 0)
        ::close(release_);
    if (pid_ > 0) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

} // namespace vorn::test
