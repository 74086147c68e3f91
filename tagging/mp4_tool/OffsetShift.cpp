/*
 * Rewrites the absolute file offsets held in stco, co64, tfhd, tfra and iloc payloads after
 * file-level atoms have moved. move_of finds each offset's AtomMove range and gives the delta to
 * add. FieldCursor walks a big-endian payload; after any out-of-bounds read it stays failed and
 * returns 0, so a parser can read on and check ok() once. Its shift rewrites a field in place only
 * if the moved value still fits the field's width. Any failure puts its reason in `problem`.
 */
#include "tagging/mp4_tool/OffsetShift.h"

#include <cstdint>

namespace vorn::mp4_tool {

namespace {

// Big-endian fields of 0 to 8 bytes read and rewritten in place, with bounds checks.
class FieldCursor {
public:
    // The cursor keeps a reference, so the vector must outlive it and must not be resized while it
    // is in use.
    explicit FieldCursor(std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    bool ok() const { return ok_; }
    size_t position() const { return at_; }

    uint64_t read(size_t width)
    {
        // Comparing size minus position cannot overflow, because at_ never passes size. A width of
        // 0 returns 0 and does not move the cursor.
        if (!ok_ || width > 8 || bytes_.size() - at_ < width) {
            ok_ = false;
            return 0;
        }
        uint64_t v = 0;
        for (size_t i = 0; i < width; ++i) v = v << 8 | bytes_[at_ + i];
        at_ += width;
        return v;
    }

    void skip(uint64_t n)
    {
        if (!ok_ || bytes_.size() - at_ < n) ok_ = false;
        else at_ += size_t(n);
    }

    // Moves the field of `width` bytes just read (ending at `end`) by delta; false when the
    // result does not fit the field.
    bool shift(size_t end, size_t width, const std::vector<AtomMove>& moves, int64_t fallback)
    {
        // A width of 0 is an absent field (an iloc size of 0), so there is nothing to move.
        if (width == 0) return true;
        uint64_t v = 0;
        // The value is read again from the buffer at `end`, so a field read earlier (the iloc
        // base) can be shifted later.
        for (size_t i = end - width; i < end; ++i) v = v << 8 | bytes_[i];
        const int64_t moved = int64_t(v) + move_of(moves, v, fallback);
        // For example, a 4-byte 0xFFFFFF00 moved by +0x200 becomes 0x1_0000_0100, which has bits
        // above 32, so it is refused. A negative result is refused too.
        if (moved < 0 || (width < 8 && uint64_t(moved) >> (8 * width) != 0)) return false;
        for (size_t i = 0; i < width; ++i) bytes_[end - 1 - i] = uint8_t(uint64_t(moved) >> (8 * i));
        return true;
    }

private:
    std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

bool refuse(std::string& problem, std::string_view type, const char* why)
{
    problem = "the offsets of a '" + std::string(type) + "' atom " + why + ". Aborting.";
    return false;
}

constexpr const char* kMalformed = "could not be read";
constexpr const char* kTooFar = "would not fit their fields after the media data moved";

bool shift_chunk_offsets(std::string_view type, std::vector<uint8_t>& payload, const std::vector<AtomMove>& moves,
    int64_t fallback, std::string& problem)
{
    const size_t width = type == "co64" ? 8 : 4;
    FieldCursor c(payload);
    const uint64_t count = c.read(4);
    // The count is checked against the bytes after it: a 20-byte stco payload holds at most (20 -
    // 4) / 4 = 4 entries. A failed count read stops before the subtraction.
    if (!c.ok() || count > (payload.size() - 4) / width)
        return refuse(problem, type, "hold more entries than there is room for");
    for (uint64_t i = 0; i < count; ++i) {
        c.read(width);
        // Offsets that lie outside every moved range take `fallback`.
        if (!c.shift(c.position(), width, moves, fallback)) return refuse(problem, type, kTooFar);
    }
    return true;
}

bool shift_tfhd(std::vector<uint8_t>& payload, uint32_t flags, const std::vector<AtomMove>& moves, std::string& problem)
{
    if (!(flags & 1)) return true; // offsets relative to the moof move with it
    FieldCursor c(payload);
    c.read(4); // track
    c.read(8);
    if (!c.ok()) return refuse(problem, "tfhd", kMalformed);
    // The base data offset follows the 4-byte track id. An offset outside every moved atom does
    // not move.
    return c.shift(c.position(), 8, moves, 0) || refuse(problem, "tfhd", kTooFar);
}

bool shift_tfra(std::vector<uint8_t>& payload, uint32_t versionFlags, const std::vector<AtomMove>& moves, std::string& problem)
{
    // Version 1 stores time and moof offset in 64 bits; otherwise both use 32 bits.
    const size_t width = versionFlags >> 24 == 1 ? 8 : 4;
    FieldCursor c(payload);
    c.read(4); // track
    const uint64_t sizes = c.read(4);
    const uint64_t entries = c.read(4);
    // Three two-bit fields give the byte counts of the traf, trun and sample numbers, each stored
    // minus one. For example, sizes 0x3F gives 4 + 4 + 4 = 12 bytes skipped per entry.
    const uint64_t numbers = ((sizes >> 4 & 3) + 1) + ((sizes >> 2 & 3) + 1) + ((sizes & 3) + 1);
    for (uint64_t i = 0; c.ok() && i < entries; ++i) {
        c.read(width); // time
        c.read(width);
        if (c.ok() && !c.shift(c.position(), width, moves, 0)) return refuse(problem, "tfra", kTooFar);
        c.skip(numbers);
    }
    // A failed read ends the loop early, and the cursor's state then decides the result.
    return c.ok() || refuse(problem, "tfra", kMalformed);
}

bool shift_iloc(std::vector<uint8_t>& payload, uint32_t versionFlags, const std::vector<AtomMove>& moves, std::string& problem)
{
    const unsigned version = versionFlags >> 24;
    if (version > 2) return refuse(problem, "iloc", kMalformed);
    FieldCursor c(payload);
    const uint64_t sizes = c.read(2);
    // The 16-bit field packs four 4-bit sizes. For example, 0x4400 gives 4-byte offsets and
    // lengths and no base.
    const size_t offsetSize = size_t(sizes >> 12), lengthSize = size_t(sizes >> 8 & 15), baseSize = size_t(sizes >> 4 & 15);
    const size_t indexSize = version >= 1 ? size_t(sizes & 15) : 0;
    // The item count and item ids use 2 bytes before version 2 and 4 bytes from it.
    const uint64_t items = c.read(version < 2 ? 2 : 4);
    for (uint64_t i = 0; c.ok() && i < items; ++i) {
        c.read(version < 2 ? 2 : 4); // item
        const uint64_t method = version >= 1 ? c.read(2) & 15 : 0;
        const uint64_t reference = c.read(2);
        const uint64_t base = c.read(baseSize);
        // The end of the base is kept so the base can be rewritten once its first extent is known.
        const size_t baseEnd = c.position();
        const uint64_t extents = c.read(2);
        // Only extents stored at offsets of this file move; idat and item references do not.
        const bool fileOffsets = method == 0 && reference == 0;
        for (uint64_t e = 0; c.ok() && e < extents; ++e) {
            c.read(indexSize);
            const uint64_t offset = c.read(offsetSize);
            const size_t offsetEnd = c.position();
            c.read(lengthSize);
            if (!c.ok() || !fileOffsets) continue;
            // Without a base, each extent offset is absolute and moves with the atom that holds
            // it.
            if (baseSize == 0 && !c.shift(offsetEnd, offsetSize, moves, 0)) return refuse(problem, "iloc", kTooFar);
            if (baseSize != 0 && e == 0) {
                // The base moves with the atom that holds the item's first extent.
                const std::vector<AtomMove> itsMove{{0, UINT64_MAX, move_of(moves, base + offset, 0)}};
                if (!c.shift(baseEnd, baseSize, itsMove, 0)) return refuse(problem, "iloc", kTooFar);
            }
        }
    }
    return c.ok() || refuse(problem, "iloc", kMalformed);
}

} // namespace

// The first range that holds the offset wins. Ranges are half-open, so `end` belongs to the next
// atom.
int64_t move_of(const std::vector<AtomMove>& moves, uint64_t offset, int64_t fallback)
{
    for (const AtomMove& m : moves)
        if (offset >= m.begin && offset < m.end) return m.delta;
    return fallback;
}

bool shift_offsets_in(std::string_view type, uint32_t versionFlags, std::vector<uint8_t>& payload,
    const std::vector<AtomMove>& moves, int64_t fallback, std::string& problem)
{
    if (type == "stco" || type == "co64") return shift_chunk_offsets(type, payload, moves, fallback, problem);
    if (type == "tfhd") return shift_tfhd(payload, versionFlags & 0xFFFFFF, moves, problem);
    if (type == "tfra") return shift_tfra(payload, versionFlags, moves, problem);
    if (type == "iloc") return shift_iloc(payload, versionFlags, moves, problem);
    // Other atom types hold no offsets handled here and pass unchanged.
    return true;
}

} // namespace vorn::mp4_tool
