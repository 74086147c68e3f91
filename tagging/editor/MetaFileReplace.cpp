/*
 * Helpers for saving by rewriting a file: they copy byte ranges of a stream into a replacement's
 * temporary, compare ranges of two files, delete a file, and tell why a path cannot be written.
 * Copies and comparisons go in steps of at most 1 MiB, so memory stays bounded whatever the
 * length.
 */
#include "tagging/editor/MetaFileReplace.h"

#include "platform/foundation/FileRange.h"
#include "platform/foundation/FileReplace.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ReadStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace metaedit {

bool copyFileRange(std::istream& in, uint64_t offset, uint64_t length, platform::FileReplacement& output)
{
    constexpr std::size_t kStep = std::size_t(1) << 20;
    // Clears an eof or fail state left by an earlier read, which would otherwise make the seek
    // fail.
    in.clear();
    if (!in.seekg(std::streamoff(offset)))
        return false;
    // The buffer is no larger than needed. For example, 2.5 MiB is copied as 1, 1 and 0.5 MiB; a
    // length of 0 copies nothing and returns true.
    std::string buffer(std::size_t(std::min<uint64_t>(length, kStep)), '\0');
    while (length > 0) {
        const auto step = std::size_t(std::min<uint64_t>(length, buffer.size()));
        if (!in.read(buffer.data(), std::streamsize(step)) || !output.write(std::string_view(buffer.data(), step)))
            return false;
        length -= step;
    }
    return true;
}

bool copyFileInto(const std::string& path, platform::FileReplacement& output)
{
    platform::ReadStream in(path);
    const long long size = in.size();
    // After exactly size bytes the stream must be at its end, so a file that grew while being
    // copied fails.
    return in && size >= 0 && copyFileRange(in, 0, uint64_t(size), output)
        && in.peek() == std::istream::traits_type::eof();
}

bool sameFileBytes(const std::string& a, uint64_t aAt, const std::string& b, uint64_t bAt, uint64_t length)
{
    constexpr std::size_t kStep = std::size_t(1) << 20;
    platform::ReadStream first(a), second(b);
    if (!first.seekg(std::streamoff(aAt)) || !second.seekg(std::streamoff(bAt)))
        return false;
    std::string x(std::size_t(std::min<uint64_t>(length, kStep)), '\0'), y(x.size(), '\0');
    while (length > 0) {
        const auto step = std::size_t(std::min<uint64_t>(length, kStep));
        if (!first.read(x.data(), std::streamsize(step)) || !second.read(y.data(), std::streamsize(step))
            || x.compare(0, step, y, 0, step) != 0)
            return false;
        length -= step;
    }
    return true;
}

void removeFileIfPresent(const std::string& path)
{
    std::error_code ec;
    // An absent file gives false with no error and is not logged.
    if (!fs::remove(path, ec) && ec)
        platform::log("Could not delete '" + path + "': " + ec.message());
}

bool folderWritable(const std::string& path)
{
    const std::string folder = fs::path(path).parent_path().string();
    // Creating a file needs write and search permission on the folder. A bare file name has no
    // parent part and counts as not writable.
    return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool fileWritable(const std::string& path)
{
    struct stat st {};
    // The permission bits are checked as well as access(), because access() grants root write
    // permission even on a file with no write bit.
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
}

std::string whyNotWritable(const std::string& path)
{
    std::error_code ec;
    if (!folderWritable(path))
        return "its folder cannot be written";
    // An error while checking also reads as the file being gone.
    if (!fs::exists(path, ec))
        return "it no longer exists";
    if (!fileWritable(path))
        return "the file is read-only";
    return {};
}

} // namespace metaedit
