#pragma once

#include <string>

namespace vorn::flac_tool {

// Writes the bytes to a new temporary file beside the path, flushes and syncs it and renames it
// over the path, so an existing file is either replaced whole or left as it was. On failure
// returns false with the system's error text and whether the file could not even be created.
bool write_export_file(const std::string& path, const std::string& bytes, std::string& error, bool& couldNotOpen);

} // namespace vorn::flac_tool
