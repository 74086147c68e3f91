#pragma once

#include <string>

namespace metaedit {

// Puts a complete rewritten file in place of the user's file: the temporary is flushed to disk,
// given the original's permission bits and renamed over it in one step. On failure the original
// is untouched and the temporary removed. Both paths must be in the same folder.
bool replaceFileWith(const std::string& temporary, const std::string& target);

// Removes a file when one is there; logs a failure.
void removeFileIfPresent(const std::string& path);

bool fileExists(const std::string& path);
// The path's folder exists and this process may create files in it.
bool folderWritable(const std::string& path);

} // namespace metaedit
