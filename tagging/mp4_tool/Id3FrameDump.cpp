/*
 * Writes a frame's raw bytes to a per-user diagnostic file, building the path from the USER
 * environment value only when that value names one folder directly under /Users.
 */
#include "tagging/mp4_tool/Id3FrameDump.h"

#include "tagging/mp4_tool/SourceFile.h"

#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace vorn::mp4_tool {

std::optional<std::string> frame_dump_path(const char* user)
{
    // The name comes from the environment: it may only name a folder of /Users itself.
    const std::string_view name = user ? user : "";
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) return std::nullopt;
    return "/Users/" + std::string(name) + "/Desktop/id3framedata.txt";
}

bool dump_frame_data(const uint8_t* bytes, size_t length)
{
    const std::optional<std::string> path = frame_dump_path(std::getenv("USER"));
    // Null bytes are accepted only with a zero length, which leaves the file created and emptied.
    if (!path || (!bytes && length)) return false;
    const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = length == 0 || write_all(fd, bytes, length);
    return ::close(fd) == 0 && ok;
}

} // namespace vorn::mp4_tool
