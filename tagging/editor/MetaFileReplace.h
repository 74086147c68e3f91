#pragma once

#include <cstdint>
#include <string>

namespace metaedit {

// Puts a complete rewritten file in place of the user's file through a platform::FileReplacement
// (the real path behind links, owner, group, mode and hard links kept). The temporary is removed
// either way; on failure the original is untouched.
bool replaceFileWith(const std::string& temporary, const std::string& target);

// Puts `bytes` in place of the `oldSize` bytes at `offset` of a file of ours (a temporary), in
// place: the bytes after them move when the sizes differ, and the file stays the same file (the
// inode a platform::FileReplacement holds). False on any failure, after which the file is to be
// discarded.
bool replaceFileRange(const std::string& path, uint64_t offset, uint64_t oldSize, const std::string& bytes);

// Removes a file when one is there; logs a failure.
void removeFileIfPresent(const std::string& path);

bool fileExists(const std::string& path);
// The path's folder exists and this process may create files in it.
bool folderWritable(const std::string& path);
// The file exists and is meant to be written: it has a write permission bit (also for root)
// and this process may write it.
bool fileWritable(const std::string& path);

} // namespace metaedit
