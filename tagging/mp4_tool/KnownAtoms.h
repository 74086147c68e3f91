#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vorn::mp4_tool {

// One row of the known-atom table: how an atom of this name under one of these parents is parsed.
struct KnownAtom {
    std::string_view name;
    std::array<std::string_view, 5> parents;
    uint8_t containerKind;
    uint8_t atomClass;
};

inline constexpr std::string_view kFileLevel = "FILE_LEVEL";
inline constexpr std::string_view kAnyLevel = "_ANY_LEVEL";

int known_atom_count();
const KnownAtom& known_atom(int row);
// The row for an atom name under a parent name ("FILE_LEVEL" at file level). `path` is the
// dotted path of the parent from file level, used for the ilst item, data and esds rules.
int known_atom_row(std::string_view name, std::string_view parent, std::string_view path = {});

// Row numbers with a fixed meaning.
int unknown_dref_child_row();
int esds_row();
int ilst_item_row();
int itunes_data_row();

} // namespace vorn::mp4_tool
