#pragma once

#include <sys/types.h>

#include <string>

namespace vorn::test {

// Another program's hold on a file, as the rewriters take it (an open-file-description write lock
// on a descriptor opened for writing) or as any reader can (kind Read: a read lock on a descriptor
// opened for reading; kind Flock: an exclusive flock on one). Let go on destruction.
class FileLockHolder {
public:
    enum class Kind { Write, Read, Flock };
    explicit FileLockHolder(const std::string& path, Kind kind = Kind::Write);
    ~FileLockHolder();
    FileLockHolder(const FileLockHolder&) = delete;
    FileLockHolder& operator=(const FileLockHolder&) = delete;

    bool isHeld() const { return held_; }
    int fd() const { return fd_; }
    void release();

private:
    int fd_ = -1;
    bool held_ = false;
};

// Whether process `pid` has the file open for writing on a descriptor other than `except`: a
// rewriter waiting for the file's lock holds one.
bool hasOpenForWriting(pid_t pid, const std::string& path, int except = -1);

// A child process that switches to the unprivileged uid and gid 65534, opens the file as `kind`
// says and holds that lock until destruction. isHeld() once the child holds it.
class OtherUserLock {
public:
    OtherUserLock(const std::string& path, FileLockHolder::Kind kind);
    ~OtherUserLock();
    OtherUserLock(const OtherUserLock&) = delete;
    OtherUserLock& operator=(const OtherUserLock&) = delete;

    bool isHeld() const { return held_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;   // closed to let the child go
    bool held_ = false;
};

} // namespace vorn::test
