#include "tagging/editor/MetaFileReplace.h"

#include "platform/foundation/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace metaedit {

namespace {

bool syncFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

bool replaceFileWith(const std::string& temporary, const std::string& target)
{
    struct stat original {};
    const bool hadOriginal = ::stat(target.c_str(), &original) == 0;
    bool ok = syncFile(temporary);
    if (ok && hadOriginal)
        ok = ::chmod(temporary.c_str(), original.st_mode & 07777) == 0;
    if (ok)
        ok = ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        platform::log("Could not replace '" + target + "': " + std::strerror(errno));
        removeFileIfPresent(temporary);
    }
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

} // namespace metaedit
