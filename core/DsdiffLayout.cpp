/*
 * Reads a DSDIFF file's chunk list: readLayout checks the FRM8 header, clamps the container's end
 * to the file's length and walks the chunks behind the form type, stepping once into a
 * container-level PROP so its chunks follow it with PROP's header offset as holder. Layout's
 * lookups then find the first ID3 chunk and where its holder's data ends.
 */
#include "core/DsdiffLayout.h"

#include "core/FileBytes.h"

#include <string_view>

namespace dsdiff {

namespace {

constexpr int64_t kContainerHeader = 12;
constexpr int64_t kFormType = 4;

// The chunks between the offsets into `out`; PROP's own chunks follow it when it is the
// container's.
void walk(FILE* file, int64_t from, int64_t end, int64_t holder, std::vector<Chunk>& out)
{
    for (const filebytes::Chunk& found : filebytes::chunksBetween(file, from, end, 8, true)) {
        const Chunk chunk{found.id, found.data - kChunkHeader, found.size, holder,
                          found.size > static_cast<uint64_t>(end - found.data)};
        out.push_back(chunk);
        // Only container-level chunks are descended into, so nesting stops at PROP; a cut PROP or
        // one too short for its form type is not walked.
        if (holder == 0 && chunk.id == "PROP" && !chunk.cut && chunk.size >= kFormType)
            walk(file, found.data + kFormType, found.data + static_cast<int64_t>(chunk.size), chunk.at, out);
    }
}

} // namespace

const Chunk* Layout::tagChunk() const
{
    for (const Chunk& chunk : chunks)
        if (chunk.id == "ID3 ")
            return &chunk;
    return nullptr;
}

const Chunk* Layout::holderOf(const Chunk& chunk) const
{
    if (chunk.holder == 0)
        return nullptr;
    for (const Chunk& c : chunks)
        if (c.at == chunk.holder)
            return &c;
    return nullptr;
}

int64_t Layout::holderEnd(const Chunk& chunk) const
{
    const Chunk* holder = holderOf(chunk);
    return holder ? holder->at + kChunkHeader + static_cast<int64_t>(holder->size) : containerEnd;
}

std::optional<Layout> readLayout(FILE* file)
{
    const int64_t length = filebytes::fileLength(file);
    const std::string head = filebytes::readAt(file, 0, kContainerHeader);
    if (length < kContainerHeader || head.size() < kContainerHeader || head.compare(0, 4, "FRM8") != 0)
        return std::nullopt;
    Layout layout;
    layout.declared = filebytes::bigEndian(std::string_view(head).substr(4));
    // A declared size past the file clamps to its length: a 1000-byte file declaring 2000 ends at
    // 1000, one declaring 500 ends at 512.
    layout.containerEnd = layout.declared > static_cast<uint64_t>(length - kContainerHeader)
                              ? length
                              : static_cast<int64_t>(layout.declared) + kContainerHeader;
    walk(file, kContainerHeader + kFormType, layout.containerEnd, 0, layout.chunks);
    return layout;
}

} // namespace dsdiff
