#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct AVIOContext;

namespace platform {

// Reads n bytes at offset into to; false when they cannot all be read.
using ReadAt = std::function<bool(int64_t offset, uint8_t* to, size_t n)>;

enum class TrailingTagKind { Id3v1, Ape, Id3v2, Lyrics3 };
struct TrailingTag {
    TrailingTagKind kind;
    int64_t offset;
    int64_t size; // an APE tag's header, an ID3v2 tag's header and footer included
};

// The tags that end a file of `size` bytes, in file order: ID3v1 tags (the last 128 bytes, "TAG"),
// APE tags (a 32-byte "APETAGEX" footer, with or without a header), Lyrics3 version 2 blocks
// ("LYRICSBEGIN" to a six-digit size and "LYRICS200") and ID3v2 tags appended with a footer ("3DI",
// its header "ID3" where the footer says), in any order and number; none when the file does not
// end with a tag.
std::vector<TrailingTag> trailing_tags(int64_t size, const ReadAt& read);

// Where those tags begin; -1 when the file does not end with a tag.
int64_t trailing_tags_start(int64_t size, const ReadAt& read);

// The same for a seekable input: its position is kept; -1 for one that cannot seek.
int64_t trailing_tags_start(AVIOContext* pb);

} // namespace platform
