#pragma once

#include <FLAC/metadata.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorn::flac_tool {

// Reads up to n bytes at an offset of a file or an image of one; returns how many it read.
using ReadAt = std::function<size_t(uint64_t offset, unsigned char* to, size_t n)>;

struct BlockHeader {
    unsigned type = 0;
    uint32_t length = 0;
    bool last = false;
};

// Where a native FLAC file keeps its parts, found by following the declared block lengths.
struct FlacLayout {
    uint64_t marker = 0; // offset of "fLaC" (after any ID3v2 tags)
    std::vector<BlockHeader> blocks;
    uint64_t audio = 0; // the first byte after the last block
};

// The layout of `size` bytes; nullopt when there is no marker or the chain of headers runs past
// the end.
std::optional<FlacLayout> scan_flac_layout(const ReadAt& read, uint64_t size);

// Empty when the written layout holds the chain's blocks (count, types, lengths, last flag) and
// the audio frames start right after them; otherwise what disagrees.
std::string check_layout_against_chain(FLAC__Metadata_Chain* chain, const FlacLayout& written,
                                       const ReadAt& read, uint64_t size);

// Whether `n` bytes at two offsets hold the same values.
bool same_bytes(const ReadAt& a, uint64_t aOffset, const ReadAt& b, uint64_t bOffset, uint64_t n);

} // namespace vorn::flac_tool
