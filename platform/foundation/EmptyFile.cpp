#include "platform/foundation/EmptyFile.h"

#include "platform/foundation/HeldNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int openEmptyFileForWriting(const std::string& path)
{
    // A name this process holds is written through the descriptor it was made with, in the folder
    // it was made in, whatever has the name or the folder's name by now.
    int fd = openHeldName(path);
    // Non-blocking, so that a FIFO in its place cannot hold the caller.
    if (fd < 0)
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1 ||
        info.st_size != 0) {
        ::close(fd);
        errno = EEXIST;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace platform
