/*
 * Checks what libFLAC wrote by reading the file back through a ReadAt callback. scan_flac_layout
 * finds the "fLaC" marker past any ID3v2 tags and follows the declared block lengths to the first
 * audio byte. check_layout_against_chain compares that layout with the in-memory chain block by
 * block and looks for a frame sync code where the audio should start. same_bytes compares byte
 * ranges, which lets a caller confirm that data outside the metadata kept its values.
 */
#include "tagging/flac_tool/ChainLayout.h"

#include "tagging/flac_tool/FlacChain.h"

#include <cstring>

namespace vorn::flac_tool {
namespace {

bool readExactly(const ReadAt& read, uint64_t offset, unsigned char* to, size_t n)
{
    // A short read counts as failure, so no caller goes on with a partly filled buffer.
    return read(offset, to, n) == n;
}

// Skips ID3v2 tags in front of the marker, as libFLAC's reader does.
std::optional<uint64_t> findMarker(const ReadAt& read, uint64_t size)
{
    uint64_t offset = 0;
    unsigned char head[10];
    // The loop stops when fewer than 4 bytes remain or a read fails, and then no marker is
    // reported.
    while (offset + 4 <= size && readExactly(read, offset, head, 4)) {
        if (std::memcmp(head, "fLaC", 4) == 0)
            return offset;
        // Anything at the current offset other than "fLaC" or an ID3 tag means this is not a FLAC
        // file. An ID3 header needs its full 10 bytes to give the tag size.
        if (std::memcmp(head, "ID3", 3) != 0 || !readExactly(read, offset, head, 10))
            return std::nullopt;
        // The size is synchsafe: 7 low bits from each of bytes 6 to 9. For example, 00 00 02 01
        // gives (2<<7)|1 = 257, so the next candidate starts 10 + 257 bytes further on.
        const uint64_t tagSize = (uint64_t(head[6] & 0x7F) << 21) | (uint64_t(head[7] & 0x7F) << 14)
                                 | (uint64_t(head[8] & 0x7F) << 7) | uint64_t(head[9] & 0x7F);
        offset += 10 + tagSize;
    }
    return std::nullopt;
}

} // namespace

std::optional<FlacLayout> scan_flac_layout(const ReadAt& read, uint64_t size)
{
    const std::optional<uint64_t> marker = findMarker(read, size);
    if (!marker)
        return std::nullopt;
    FlacLayout layout;
    layout.marker = *marker;
    // Block headers begin right after the 4-byte marker.
    uint64_t offset = *marker + 4;
    for (;;) {
        unsigned char header[4];
        if (offset + 4 > size || !readExactly(read, offset, header, 4))
            return std::nullopt;
        BlockHeader block;
        // Byte 0 holds the last-block flag in its top bit and the type in its low 7 bits. Bytes 1
        // to 3 hold a big-endian 24-bit length. For example, 84 00 00 22 is the last block, of
        // type 4, with 34 bytes.
        block.last = (header[0] & 0x80) != 0;
        block.type = header[0] & 0x7F;
        block.length = (uint32_t(header[1]) << 16) | (uint32_t(header[2]) << 8) | header[3];
        offset += 4 + uint64_t(block.length);
        // A body that runs past the end rejects the whole layout. One that ends exactly at `size`
        // is accepted, leaving `audio == size`.
        if (offset > size)
            return std::nullopt;
        layout.blocks.push_back(block);
        if (block.last)
            break;
    }
    layout.audio = offset;
    return layout;
}

std::string check_layout_against_chain(FLAC__Metadata_Chain* chain, const FlacLayout& written, const ReadAt& read,
                                       uint64_t size)
{
    // Walks the chain's blocks in order and pairs each one with written.blocks at the same index.
    IteratorPtr it = new_iterator(chain);
    size_t index = 0;
    do {
        const FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(it.get());
        if (index >= written.blocks.size())
            return "fewer blocks than the metadata holds";
        const BlockHeader& header = written.blocks[index];
        const std::string which = "block #" + std::to_string(index);
        if (header.type != unsigned(block->type))
            return which + " has another type";
        if (header.length != block->length)
            return which + " has another length";
        if (header.last != bool(block->is_last))
            return which + " is marked last wrongly";
        ++index;
    } while (FLAC__metadata_iterator_next(it.get()));
    if (index != written.blocks.size())
        return "more blocks than the metadata holds";
    // front() has an element here, because the loop only reaches this point after matching at
    // least one block.
    if (written.blocks.front().type != FLAC__METADATA_TYPE_STREAMINFO)
        return "the first block is not STREAMINFO";
    // With no bytes after the metadata, there is no frame to check. The 0xFE mask leaves the last
    // bit of the second byte free, so both F8 and F9 pass.
    if (written.audio < size) {
        unsigned char sync[2];
        // Every frame starts with the 14-bit sync code 11111111111110.
        if (!readExactly(read, written.audio, sync, 2) || sync[0] != 0xFF || (sync[1] & 0xFE) != 0xF8)
            return "no audio frame starts after the last block";
    }
    return {};
}

bool same_bytes(const ReadAt& a, uint64_t aOffset, const ReadAt& b, uint64_t bOffset, uint64_t n)
{
    // Compares in 64 KiB steps, with each source read into its own buffer. A short read on either
    // side counts as a difference, and n == 0 gives true.
    constexpr size_t kChunk = 1 << 16;
    std::vector<unsigned char> x(kChunk), y(kChunk);
    while (n > 0) {
        const size_t want = size_t(std::min<uint64_t>(n, kChunk));
        if (!readExactly(a, aOffset, x.data(), want) || !readExactly(b, bOffset, y.data(), want)
            || std::memcmp(x.data(), y.data(), want) != 0)
            return false;
        aOffset += want;
        bOffset += want;
        n -= want;
    }
    return true;
}

} // namespace vorn::flac_tool
