#pragma once

// Byte reads shared by the tag readers of files.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace filebytes {

// The file's length in bytes, -1 when it cannot be told.
inline int64_t fileLength(FILE* file)
{
    return fseeko(file, 0, SEEK_END) == 0 ? ftello(file) : -1;
}

// Up to size bytes at the offset, never more than the file holds.
inline std::string readAt(FILE* file, int64_t offset, size_t size)
{
    const int64_t length = fileLength(file);
    if (offset < 0 || offset > length || fseeko(file, offset, SEEK_SET) != 0)
        return {};
    std::string bytes(std::min<uint64_t>(size, static_cast<uint64_t>(length - offset)), '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    return bytes;
}

inline uint64_t bigEndian(std::string_view bytes)
{
    uint64_t v = 0;
    for (const char c : bytes)
        v = (v << 8) | static_cast<unsigned char>(c);
    return v;
}

inline uint64_t littleEndian(std::string_view bytes)
{
    uint64_t v = 0;
    for (size_t i = bytes.size(); i-- > 0;)
        v = (v << 8) | static_cast<unsigned char>(bytes[i]);
    return v;
}

// A chunk of a RIFF or IFF container: its id, where its data starts and its size as stored.
struct Chunk {
    std::string id;
    int64_t data = 0;
    uint64_t size = 0;
};

// The chunks of a container between the offsets, in order (sizes of `sizeBytes` bytes, big- or
// little-endian; each chunk padded to an even length). The walk ends at a chunk that claims more
// than is left, which is the last one listed.
inline std::vector<Chunk> chunksBetween(FILE* file, int64_t at, int64_t end, size_t sizeBytes, bool big)
{
    std::vector<Chunk> chunks;
    while (at + 4 + static_cast<int64_t>(sizeBytes) <= end) {
        const std::string head = readAt(file, at, 4 + sizeBytes);
        if (head.size() < 4 + sizeBytes)
            break;
        const std::string_view sizeField = std::string_view(head).substr(4);
        const uint64_t size = big ? bigEndian(sizeField) : littleEndian(sizeField);
        const int64_t data = at + 4 + static_cast<int64_t>(sizeBytes);
        chunks.push_back({head.substr(0, 4), data, size});
        if (size > static_cast<uint64_t>(end - data))
            break;
        at = data + static_cast<int64_t>(size + (size & 1));
    }
    return chunks;
}

// The chunks with the id among them ("ID3 " also finds "id3 ").
inline std::vector<Chunk> chunksWithId(FILE* file, int64_t at, int64_t end, const char* id, size_t sizeBytes, bool big)
{
    std::vector<Chunk> found;
    for (Chunk& chunk : chunksBetween(file, at, end, sizeBytes, big))
        if (chunk.id == id || (std::string_view(id) == "ID3 " && chunk.id == "id3 "))
            found.push_back(std::move(chunk));
    return found;
}

// The bytes of the ID3v2 tag whose header is at the offset: as many as its header names (a footer
// included), but never more than `limit` nor past the file's end; empty when no tag starts there.
inline std::string id3TagAt(FILE* file, int64_t offset, uint64_t limit = UINT64_MAX)
{
    const std::string header = readAt(file, offset, 10);
    if (header.size() < 10 || header.compare(0, 3, "ID3") != 0)
        return {};
    uint64_t size = 10 + ((static_cast<unsigned char>(header[5]) & 0x10) ? 10 : 0);
    for (int i = 6; i < 10; ++i)
        size += static_cast<uint64_t>(static_cast<unsigned char>(header[i]) & 0x7f) << (7 * (9 - i));
    return readAt(file, offset, static_cast<size_t>(std::min(size, limit)));
}

} // namespace filebytes
