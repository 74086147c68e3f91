/*
 * Makes sure a folder is at a path, creating it with its parents when nothing is there.
 */
#include "tagging/flac_tool/OutputFolder.h"

#include "platform/foundation/Log.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool checkOutputFolder(const std::string& folder)
{
    std::error_code ec;
    // symlink_status also sees a dangling link, which is_directory then rejects.
    if (fs::exists(fs::symlink_status(folder, ec)) || fs::exists(folder, ec))
        return fs::is_directory(folder, ec);
    fs::create_directories(folder, ec);
    if (ec) {
        platform::log("Failed to create directory '" + folder + "'. Error: " + ec.message());
        return false;
    }
    return true;
}
