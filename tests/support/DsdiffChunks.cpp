/*
 * Parses DSDIFF bytes into flat chunk lists without interpreting their content. readDsdiff loads
 * the file, checks the FRM8 id and lists the container's chunks within its declared size.
 * DsdiffFile's accessors then open a container's children with inside, copy out a chunk's payload
 * or whole stored form, and read big-endian numbers from a payload by offset.
 */
#include "tests/support/DsdiffChunks.h"

#include "tests/support/TempDir.h"

#include <algorithm>

namespace vorn::test {

namespace {

// bytes.at throws std::out_of_range when the number runs past the end of the bytes.
std::uint64_t bigEndian(const std::string& bytes, std::size_t at, int width)
{
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i)
        v = v << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return v;
}

} // namespace

std::vector<Chunk> dsdiffChunks(const std::string& bytes, std::size_t from, std::size_t to)
{
    std::vector<Chunk> chunks;
    for (std::size_t at = from; at + 12 <= to;) {
        const std::uint64_t size = bigEndian(bytes, at + 4, 8);
        chunks.push_back({bytes.substr(at, 4), at, size});
        // A chunk whose size overruns `to` is still listed but ends the walk, so an oversized or
        // truncated chunk is always last.
        if (size > to - at - 12)
            break;
        // Skips the header, the data and the odd-size pad: size 5 at offset 16 puts the next chunk
        // at 16 + 12 + 5 + 1 = 34.
        at += 12 + size + (size % 2);
    }
    return chunks;
}

const Chunk* findChunk(const std::vector<Chunk>& chunks, const std::string& id)
{
    for (const Chunk& c : chunks)
        if (c.id == id)
            return &c;
    return nullptr;
}

std::vector<Chunk> DsdiffFile::inside(const Chunk& container) const
{
    // PROP's data opens with a 4-byte form type that is skipped; the end is clamped to the file's
    // size.
    const std::size_t from = container.offset + 12 + (container.id == "PROP" ? 4 : 0);
    return dsdiffChunks(bytes, from, std::min<std::size_t>(bytes.size(), container.offset + 12 + container.size));
}

std::vector<std::string> DsdiffFile::ids(const std::vector<Chunk>& chunks)
{
    std::vector<std::string> out;
    for (const Chunk& c : chunks)
        out.push_back(c.id);
    return out;
}

std::string DsdiffFile::payload(const Chunk& chunk) const
{
    return bytes.substr(chunk.offset + 12, chunk.size);
}

std::string DsdiffFile::stored(const Chunk& chunk) const
{
    return bytes.substr(chunk.offset, 12 + chunk.size + chunk.size % 2);
}

std::uint64_t DsdiffFile::number(const Chunk& chunk, std::size_t at, int width) const
{
    return bigEndian(bytes, chunk.offset + 12 + at, width);
}

DsdiffFile readDsdiff(const std::string& path)
{
    DsdiffFile f;
    f.bytes = readFile(path);
    // A file shorter than 16 bytes or without FRM8 keeps only its bytes, with formType, top and
    // after empty.
    if (f.bytes.size() >= 16 && f.bytes.compare(0, 4, "FRM8") == 0) {
        f.formType = f.bytes.substr(12, 4);
        // The container ends 12 bytes plus its declared size from the start, clamped to the file,
        // and whatever follows goes into after.
        const std::size_t end = std::min<std::uint64_t>(f.bytes.size(), 12 + bigEndian(f.bytes, 4, 8));
        f.top = dsdiffChunks(f.bytes, 16, end);
        f.after = f.bytes.substr(end);
    }
    return f;
}

} // namespace vorn::test
