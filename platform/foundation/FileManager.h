#pragma once

#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace platform::fs {

// Something exists at the path (links followed: a dangling link does not exist).
bool exists(const std::string& path);
// A directory entry of any kind is at the path, a dangling link included (links not followed).
bool entryExists(const std::string& path);
// A folder exists at the path (links followed).
bool isFolder(const std::string& path);
// The path exists and the process may read it.
bool isReadable(const std::string& path);

// Creates the folder with all missing intermediate folders. Success when the folder exists
// afterwards; an existing non-folder at the path is an error.
std::error_code makeFolders(const std::string& path);

// Names in the folder, one level, hidden names included, "." and ".." excluded, in the order
// the file system lists them. nullopt when the folder cannot be read.
std::optional<std::vector<std::string>> listFolder(const std::string& path);

// Removes the path and, for a folder, everything below it. Symbolic links are removed, never
// followed. A missing path is not an error.
std::error_code removeAll(const std::string& path);

// Moves a file or folder; across file systems it copies (links kept as links) and then deletes
// the source. An existing destination is an error.
std::error_code moveItem(const std::string& from, const std::string& to);

// (device, inode) of what the path resolves to (links followed); nullopt when nothing is there.
std::optional<std::pair<unsigned long long, unsigned long long>> fileIdentity(const std::string& path);

// "a/b" + "c.flac" → "a/b/c.flac" (one slash between); an empty folder gives the name.
std::string joinPath(const std::string& folder, const std::string& name);
// "a/b/c.flac" → "c.flac"; "c.flac" → "c.flac"; trailing slashes ignored.
std::string lastPathComponent(const std::string& path);
// "a/b/c.flac" → "a/b"; "c.flac" → ""; "/c" → "/".
std::string deletingLastPathComponent(const std::string& path);
// Extension without the dot of the last component ("" when none; ".hidden" has none).
std::string pathExtension(const std::string& path);
// The path without the extension of its last component and its dot.
std::string deletingPathExtension(const std::string& path);

} // namespace platform::fs
