#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::mp4_tool {

// Where a file-level atom of the source goes: its bytes [begin, end) move by delta.
struct AtomMove {
    uint64_t begin = 0;
    uint64_t end = 0;
    int64_t delta = 0;
};

// The move of the source byte at `offset`: that of the file-level atom holding it, else `fallback`.
int64_t move_of(const std::vector<AtomMove>& moves, uint64_t offset, int64_t fallback);

// Shift the absolute file offsets in the payload (after version and flags) of one atom of the
// given type: stco, co64, tfhd (base data offset), tfra (moof offsets) or iloc (extents stored
// in this file). False, with the reason naming the atom in `problem`, when the payload is
// malformed or a shifted offset does not fit its field; the payload is then not to be used.
bool shift_offsets_in(std::string_view type, uint32_t versionFlags, std::vector<uint8_t>& payload,
    const std::vector<AtomMove>& moves, int64_t fallback, std::string& problem);

} // namespace vorn::mp4_tool
