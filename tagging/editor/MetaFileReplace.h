#pragma once

#include <cstdint>
#include <istream>
#include <string>

namespace platform {
class FileReplacement;
}

namespace metaedit {

// Appends `length` bytes of `in` from `offset` to the replacement's temporary; false when they
// could not all be read or written.
bool copyFileRange(std::istream& in, uint64_t offset, uint64_t length, platform::FileReplacement& output);
// Appends the whole file at `path` to the replacement's temporary.
bool copyFileInto(const std::string& path, platform::FileReplacement& output);

// Whether the `length` bytes of the file `a` from `aAt` are those of the file `b` from `bAt`;
// false also when either holds fewer.
bool sameFileBytes(const std::string& a, uint64_t aAt, const std::string& b, uint64_t bAt, uint64_t length);

// Removes a file when one is there; logs a failure.
void removeFileIfPresent(const std::string& path);

// The path's folder exists and this process may create files in it.
bool folderWritable(const std::string& path);
// The file exists and is meant to be written: it has a write permission bit (also for root)
// and this process may write it.
bool fileWritable(const std::string& path);
// Why a save cannot write the file at `path` (folderWritable, fileWritable), as an alert says it;
// empty when it can.
std::string whyNotWritable(const std::string& path);

} // namespace metaedit
