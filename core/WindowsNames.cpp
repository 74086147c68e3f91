/*
 * Rewrites a name with backslashes to use slashes, normalises it by text alone and notes whether
 * it starts at a drive or the root.
 */
#include "core/WindowsNames.h"

#include <cctype>
#include <filesystem>

namespace windowsname {

std::optional<Reading> reading(std::string_view name)
{
    if (name.find('\\') == std::string_view::npos)
        return std::nullopt;
    std::string slashed(name);
    for (char& c : slashed)
        if (c == '\\')
            c = '/';
    // A share such as \\server becomes //server and counts as rooted by its leading slash.
    const bool drive = slashed.size() >= 3 && std::isalpha(static_cast<unsigned char>(slashed[0])) && slashed[1] == ':'
                       && slashed[2] == '/';
    return Reading{std::filesystem::path(slashed).lexically_normal().string(), drive || slashed.front() == '/'};
}

} // namespace windowsname
