#include "platform/foundation/LockedSource.h"

#include "platform/foundation/HeldNames.h"
#include "platform/foundation/NoLinkOpen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// The file a rewrite of `path` reads: the one this process holds under the name already, else the
// one locked, else (where nothing could be locked) the regular file at the name now.
int openSource(const RewriteLock& lock, const std::string& path, bool heldAlready)
{
    if (heldAlready)
        return openDescriptorForReading(path);
    return lock.isHeld() ? lock.openLockedFile() : openRegularFile(path);
}

} // namespace

LockedSource::LockedSource(const RewriteLock& lock, const std::string& path) : path_(path)
{
    held_ = !isHeldName(path);
    fd_ = openSource(lock, path, !held_);
    struct stat st {};
    if (fd_ >= 0 && ::fstat(fd_, &st) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0) {
        error_ = "it cannot be opened: " + std::string(std::strerror(errno));
        return;
    }
    identity_ = identityOf(st);
    if (held_) {
        holdName(path, -1, {}, fd_);
        return;
    }
    ::close(fd_);
    fd_ = -1;
}

LockedSource::~LockedSource()
{
    if (!held_ || fd_ < 0)
        return;
    releaseHeldName(path_, fd_);
    ::close(fd_);
}

} // namespace platform
