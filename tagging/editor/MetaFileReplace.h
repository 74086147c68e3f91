#pragma once

#include <cstdint>
#include <string>

namespace metaedit {

// Puts a complete rewritten file in place of the user's file through a platform::FileReplacement
// (the real path behind links, owner, group, mode and hard links kept). The temporary is removed
// either way; on failure the original is untouched.
bool replaceFileWith(const std::string& temporary, const std::string& target);

// Puts `head` in place of the first `oldSize` bytes of a file of ours (a temporary) in place,
// moving the bytes after them when the sizes differ. False on any failure, after which the file
// is to be discarded.
bool replaceFileHead(const std::string& path, uint64_t oldSize, const std::string& head);

// Removes a file when one is there; logs a failure.
void removeFileIfPresent(const std::string& path);

bool fileExists(const std::string& path);
// The path's folder exists and this process may create files in it.
bool folderWritable(const std::string& path);
// The file exists and is meant to be written: it has a write permission bit (also for root)
// and this process may write it.
bool fileWritable(const std::string& path);

} // namespace metaedit
