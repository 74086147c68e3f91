#pragma once

#include "tagging/mp4_tool/ToolState.h"

#include <optional>
#include <string_view>
#include <vector>

namespace vorn::mp4_tool {

inline constexpr uint32_t kFlagMark = 0x666c6167; // "flag": rewrite the modification time

// Empties the table and its tree.
void clear_table(ToolState& s);
// Adds a record read from the file as the last child of `parent` (-1: at file level); false,
// with the message of table_has_room, when the table is full.
bool append_scanned_atom(ToolState& s, AtomRecord r, int parent);

// Atom indices in file order, following `next` from record 0.
std::vector<int> list_order(const ToolState& s);
int predecessor(const ToolState& s, int atom);
int parent_atom(const ToolState& s, int atom);
int last_descendant(const ToolState& s, int atom);
// The atom after an atom's descendants (0 at the end of the list): what its predecessor links to
// when it goes with them.
int after_descendants(const ToolState& s, int atom);
// n = 0: number of direct children; otherwise the n-th child (-1 when there is none).
int child_count_or_nth(const ToolState& s, int atom, int n);
int nth_child_named(const ToolState& s, int atom, std::string_view name, int n);
// n = 0 and empty name: the number of traks; otherwise the first atom named `name` below trak n.
int track_count_or_find(const ToolState& s, int n, std::string_view name);
// Dotted path of an atom's ancestors and the atom itself ("moov.udta.meta").
std::string atom_path(const ToolState& s, int atom);

// False, with the message once, when the table holds kMaxAtoms records (the run then ends).
bool table_has_room(ToolState& s);
// An atom name for a message: printable ASCII as it is, Latin-1 letters (the copyright sign of
// item names) in UTF-8, other bytes as \xNN.
std::string printable_name(const char* name, size_t n = 4);

// Adds a record after `after`; -1 (and the message of table_has_room) when the table is full.
int create_child_atom(ToolState& s, std::string_view name, uint8_t kind, uint8_t atomClass, uint64_t length,
    uint32_t versionFlags, uint16_t language, uint8_t level, int after);

struct FindOptions {
    bool create = false;
    uint8_t atomClass = kAnyBox;
    uint16_t language = 0;
    bool fullUuids = false;
    std::optional<std::string> domain;
};
int find_atom(ToolState& s, std::string_view path, const FindOptions& options);

void remove_atom(ToolState& s, int atom, int linkTarget);
void remove_atom_by_path(ToolState& s, std::string_view path, uint8_t atomClass, uint16_t language,
    const std::optional<std::string>& domain = std::nullopt);
// Removes free and skip atoms: -1 all of them (and no padding is made when writing); otherwise
// those at `level` or shallower, 0 meaning every level but the file-level ones between moov and mdat.
void remove_padding_atoms(ToolState& s, int level);
void move_atom(ToolState& s, int atom, int target);
// Moves an atom with its descendants to the end of a container's children.
void move_to_end(ToolState& s, int atom, int container);
void mark_modified_time(ToolState& s, int atom);

// Effective size of an atom: the 64-bit size, or the rest of the source for a length of 0.
uint64_t atom_size(const ToolState& s, const AtomRecord& atom);
bool is_padding(const AtomRecord& atom);
// Where the children of a 'meta' start: after its version and flags (ISO form), or right after
// its header (QuickTime form).
inline uint64_t meta_header_size(const AtomRecord& meta) { return meta.form == BoxForm::QuickTime ? 8 : 12; }

} // namespace vorn::mp4_tool
