#include "tagging/editor/MetaFileReplace.h"

#include "platform/foundation/FileReplace.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace metaedit {

bool replaceFileWith(const std::string& temporary, const std::string& target)
{
    platform::FileReplacement replacement(target);
    bool ok = replacement.isOpen();
    std::string error = replacement.error();
    if (ok) {
        std::ifstream in(temporary, std::ios::binary);
        std::vector<char> buffer(1 << 16);
        ok = bool(in);
        while (ok && in) {
            in.read(buffer.data(), std::streamsize(buffer.size()));
            ok = replacement.write(std::string_view(buffer.data(), std::size_t(in.gcount())));
        }
        ok = ok && in.eof() && replacement.commit();
        error = ok ? std::string() : replacement.error().empty() ? "could not read '" + temporary + "'" : replacement.error();
    }
    if (!ok)
        platform::log("Could not replace '" + target + "': " + error);
    removeFileIfPresent(temporary);
    return ok;
}

namespace {

bool writeAll(int fd, const char* data, std::size_t size, off_t at)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, at);
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
        at += n;
    }
    return true;
}

bool readAll(int fd, char* data, std::size_t size, off_t at)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size, at);
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
        at += n;
    }
    return true;
}

// Moves the bytes from `from` to the end by `delta` (either way), the file's size following.
bool moveTail(int fd, off_t from, off_t delta)
{
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < from)
        return false;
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

bool replaceFileRange(const std::string& path, uint64_t offset, uint64_t oldSize, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        platform::log("Could not open '" + path + "': " + std::strerror(errno));
        return false;
    }
    const off_t delta = off_t(bytes.size()) - off_t(oldSize);
    bool ok = (delta == 0 || moveTail(fd, off_t(offset + oldSize), delta))
              && writeAll(fd, bytes.data(), bytes.size(), off_t(offset));
    if (!ok)
        platform::log("Could not rewrite '" + path + "' in place: " + std::strerror(errno));
    ok = ::close(fd) == 0 && ok;
    return ok;
}

void removeFileIfPresent(const std::string& path)
{
    std::error_code ec;
    if (!fs::remove(path, ec) && ec)
        platform::log("Could not delete '" + path + "': " + ec.message());
}

bool fileExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::exists(fs::symlink_status(path, ec));
}

bool folderWritable(const std::string& path)
{
    const std::string folder = fs::path(path).parent_path().string();
    return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool fileWritable(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
}

} // namespace metaedit
