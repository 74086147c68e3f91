#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Puts `bytes` in place of the `oldSize` bytes at `offset` of the open file, in place: the bytes
// after them move when the sizes differ, and the file stays the same file (the inode a
// FileReplacement holds). Meant for a file of the caller's own, such as a replacement's
// temporary: a failure part way leaves it to be discarded. False with errno set on any failure.
bool replaceFileRange(int fd, uint64_t offset, uint64_t oldSize, std::string_view bytes);

} // namespace platform
