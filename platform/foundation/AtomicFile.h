#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Replaces the file with the bytes: writes a temporary file in the same folder, flushes it to
// disk, then renames it over the target. On failure the temporary is removed, the old file is
// left untouched and false is returned. The folder must exist.
bool writeFileAtomically(const std::string& path, std::string_view bytes);
// The same for a file only its owner may read (FileReplacement::keepToOwner): settings and
// records of what was played.
bool writePrivateFileAtomically(const std::string& path, std::string_view bytes);

// The whole content of a regular file; nullopt when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

} // namespace platform
