#include "platform/foundation/FileRange.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Runs `io` (pread or pwrite) until the `size` bytes at `at` are done; a read that meets the end
// of the file fails with EIO.
template <typename Io, typename Byte>
bool whole(Io io, int fd, Byte* data, std::size_t size, off_t at)
{
    while (size > 0) {
        const ssize_t n = io(fd, data, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
        at += n;
    }
    return true;
}

bool writeAll(int fd, const char* data, std::size_t size, off_t at)
{
    return whole(::pwrite, fd, data, size, at);
}

bool readAll(int fd, char* data, std::size_t size, off_t at)
{
    return whole(::pread, fd, data, size, at);
}

// Moves the bytes from `from` to the end by `delta` (either way), the file's size following.
bool moveTail(int fd, off_t from, off_t delta)
{
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < from) {
        if (end >= 0)
            errno = EINVAL;
        return false;
    }
    std::vector<char> buffer(1 << 20);
    if (delta > 0) {
        if (::ftruncate(fd, end + delta) != 0)
            return false;
        // From the end, so that nothing is overwritten before it moved.
        for (off_t at = end; at > from;) {
            const auto chunk = std::size_t(std::min<off_t>(at - from, off_t(buffer.size())));
            at -= off_t(chunk);
            if (!readAll(fd, buffer.data(), chunk, at) || !writeAll(fd, buffer.data(), chunk, at + delta))
                return false;
        }
        return true;
    }
    for (off_t at = from; at < end;) {
        const auto chunk = std::size_t(std::min<off_t>(end - at, off_t(buffer.size())));
        if (!readAll(fd, buffer.data(), chunk, at) || !writeAll(fd, buffer.data(), chunk, at + delta))
            return false;
        at += off_t(chunk);
    }
    return ::ftruncate(fd, end + delta) == 0;
}

} // namespace

bool replaceFileRange(int fd, uint64_t offset, uint64_t oldSize, std::string_view bytes)
{
    const off_t delta = off_t(bytes.size()) - off_t(oldSize);
    return (delta == 0 || moveTail(fd, off_t(offset + oldSize), delta))
           && writeAll(fd, bytes.data(), bytes.size(), off_t(offset));
}

} // namespace platform
