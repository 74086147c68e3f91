#include "platform/foundation/LockedSource.h"

#include "platform/foundation/HeldNames.h"
#include "platform/foundation/NoLinkOpen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

LockedSource::LockedSource(const RewriteLock& lock, const std::string& path) : path_(path)
{
    if (isHeldName(path)) {
        identity_ = lock.identity();
        return;
    }
    held_ = true;
    fd_ = lock.isHeld() ? lock.openLockedFile() : openRegularFile(path, AT_FDCWD, O_RDWR);
    if (fd_ < 0 && !lock.isHeld() && (errno == EACCES || errno == EROFS || errno == ETXTBSY))
        fd_ = openRegularFile(path);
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
    holdName(path, -1, {}, fd_);
}

LockedSource::~LockedSource()
{
    if (fd_ < 0)
        return;
    releaseHeldName(path_, fd_);
    ::close(fd_);
}

} // namespace platform
