#pragma once

// A reader of a DSDIFF file's chunk list that shares no code with the writers under test.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorn::test {

// One chunk: its id, the offset of its header and its data size as the header gives it.
struct Chunk {
    std::string id;
    std::size_t offset;
    std::uint64_t size;
};
// The chunks from `from` on that start before `to`, each followed by its pad byte when odd.
std::vector<Chunk> dsdiffChunks(const std::string& bytes, std::size_t from, std::size_t to);
const Chunk* findChunk(const std::vector<Chunk>& chunks, const std::string& id);

// A DSDIFF file read through its chunks: the FRM8 container's own chunks after its form type,
// and inside the container chunks (PROP after its own form type, "DST " and DIIN).
struct DsdiffFile {
    std::string bytes;
    std::string formType;
    std::vector<Chunk> top;
    std::string after; // the bytes after the container

    std::vector<Chunk> inside(const Chunk& container) const;
    static std::vector<std::string> ids(const std::vector<Chunk>& chunks);
    std::string payload(const Chunk& chunk) const;
    // The chunk whole: header, data and pad byte.
    std::string stored(const Chunk& chunk) const;
    // A big-endian number at offset at of the chunk's payload.
    std::uint64_t number(const Chunk& chunk, std::size_t at, int width) const;
};
DsdiffFile readDsdiff(const std::string& path);

} // namespace vorn::test
