#include "platform/foundation/AtomicFile.h"

#include "platform/foundation/FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool replaceWith(const std::string& path, std::string_view bytes, bool ownerOnly)
{
    FileReplacement replacement(path);
    if (ownerOnly)
        replacement.keepToOwner();
    return replacement.isOpen() && replacement.write(bytes) && replacement.commit();
}

} // namespace

bool writeFileAtomically(const std::string& path, std::string_view bytes)
{
    return replaceWith(path, bytes, false);
}

bool writePrivateFileAtomically(const std::string& path, std::string_view bytes)
{
    return replaceWith(path, bytes, true);
}

std::optional<std::string> readWholeFile(const std::string& path)
{
    // Non-blocking, so a FIFO without a writer is refused below instead of holding the caller.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // Read straight into a text of the file's size; a file that grows meanwhile still reads whole.
    std::string out(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)) + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == out.size())
            out.resize(out.size() * 2);
        const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(used);
    return out;
}

} // namespace platform
