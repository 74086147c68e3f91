#include "tagging/editor/MetaFileReplace.h"

#include "platform/foundation/FileReplace.h"
#include "platform/foundation/Log.h"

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
