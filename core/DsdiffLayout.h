#pragma once

// The chunk list of a DSDIFF file as its tag code reads it: the FRM8 container's own chunks and,
// in PROP's place, the chunks PROP holds (behind its form type).

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace dsdiff {

constexpr int64_t kChunkHeader = 12; // id, big-endian 64-bit data size

struct Chunk {
    std::string id;
    int64_t at = 0;     // offset of its header
    uint64_t size = 0;  // data size as its header gives it
    int64_t holder = 0; // header offset of the chunk holding it; 0 for the container
    bool cut = false;   // its data runs past the end of what holds it (the walk ends with it)
    bool operator==(const Chunk&) const = default;
};

struct Layout {
    uint64_t declared = 0;    // the container's size as its header gives it
    int64_t containerEnd = 0; // where the container ends, never past the file's end
    std::vector<Chunk> chunks;

    // The first "ID3 " chunk in file order; null when there is none.
    const Chunk* tagChunk() const;
    // The chunk that holds this one; null for the container's own.
    const Chunk* holderOf(const Chunk& chunk) const;
    // Where the data of what holds the chunk ends.
    int64_t holderEnd(const Chunk& chunk) const;
};

// nullopt when the file does not start with an FRM8 container's header.
std::optional<Layout> readLayout(FILE* file);

} // namespace dsdiff
