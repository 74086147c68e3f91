#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

struct AVIOContext;

namespace driver {

// Reads n bytes at offset into to; false when they cannot all be read.
using ReadAt = std::function<bool(int64_t offset, uint8_t* to, size_t n)>;

// Where the tags that end a file of `size` bytes begin: an ID3v1 tag (the last 128 bytes, "TAG")
// and APEv2 tags (a 32-byte "APETAGEX" footer, with or without a header), in any order and
// number; -1 when the file does not end with a tag.
int64_t trailing_tags_start(int64_t size, const ReadAt& read);

// The same for a seekable input: its position is kept; -1 for one that cannot seek.
int64_t trailing_tags_start(AVIOContext* pb);

} // namespace driver
