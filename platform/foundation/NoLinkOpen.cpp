/*
 * Opens paths without following symbolic links, or without leaving a starting folder. It first
 * asks the kernel's openat2 for that resolution, and only when the call is missing (ENOSYS) falls
 * back to walk. walk opens each folder component with O_PATH and O_NOFOLLOW, relative to the
 * previous one. openRegularFile is separate: a plain openat that keeps the descriptor only when
 * fstat shows a regular file.
 */
#include "platform/foundation/NoLinkOpen.h"

#include "platform/foundation/Descriptor.h"
#include "platform/foundation/SwapSeam.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace platform {

namespace {

// The kernel's own resolution; ENOSYS on a kernel without openat2.
int openat2Call(int folderFd, const std::string& path, int flags, mode_t mode, std::uint64_t resolve)
{
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    // openat2 rejects a nonzero mode unless the flags create a file, so the mode is passed only
    // with O_CREAT or O_TMPFILE.
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = resolve;
    long fd;
    while ((fd = ::syscall(SYS_openat2, folderFd, path.c_str(), &how, sizeof how)) < 0 && errno == EINTR) {
    }
    return static_cast<int>(fd);
}

// One component at a time, none of them followed when it is a link.
int walk(int startFd, const std::string& path, int flags, mode_t mode, bool beneath)
{
    std::size_t at = 0;
    Descriptor owned(-1);
    int folder = startFd;
    if (!path.empty() && path[0] == '/') {
        if (beneath) {
            errno = EXDEV;
            return -1;
        }
        owned.fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (owned.fd < 0)
            return -1;
        folder = owned.fd;
        at = 1;
    }
    for (;;) {
        while (at < path.size() && path[at] == '/')
            ++at;
        const std::size_t end = path.find('/', at);
        // Runs of slashes are skipped on both sides of a component, so "a//b/" yields "a" and then
        // "b", and "b" counts as last because only slashes follow it.
        const std::string part = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::size_t next = end == std::string::npos ? path.size() : end;
        while (next < path.size() && path[next] == '/')
            ++next;
        const bool last = next >= path.size();
        if (beneath && part == "..") {
            errno = EXDEV;
            return -1;
        }
        if (last) {
            if (part.empty())
                return ::openat(folder, ".", (flags & ~(O_CREAT | O_EXCL)) | O_CLOEXEC);
            return ::openat(folder, part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
        }
        const int step = ::openat(folder, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (step < 0)
            return -1;
        Descriptor taken(step);
        // The new folder descriptor moves into owned, and the previous one into taken, whose scope
        // ends with this iteration.
        std::swap(owned.fd, taken.fd);
        folder = owned.fd;
        at = next;
    }
}

} // namespace

int openWithoutLinks(const std::string& path, int flags, mode_t mode)
{
    const int fd = openat2Call(AT_FDCWD, path, flags, mode, RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
    // Any result except a missing syscall is final: ELOOP from a link or EXDEV from an escape is
    // returned as is, not retried through walk.
    if (fd >= 0 || errno != ENOSYS)
        return fd;
    return walk(AT_FDCWD, path, flags, mode, false);
}

int openBeneath(int folderFd, const std::string& relative, int flags, mode_t mode)
{
    const int fd = openat2Call(folderFd, relative, flags, mode, RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
    if (fd >= 0 || errno != ENOSYS)
        return fd;
    return walk(folderFd, relative, flags, mode, true);
}

int openRegularFile(const std::string& path, int folderFd, int flags)
{
    atSwapMoment(SwapMoment::Open);
    const int fd = ::openat(folderFd, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags);
    struct stat st {};
    // The file type is checked on the descriptor that was opened, not on the name, so a name
    // replaced after the open cannot change what was checked.
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

} // namespace platform
