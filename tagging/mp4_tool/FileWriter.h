#pragma once

#include "tagging/mp4_tool/ToolState.h"

#include <cstdio>
#include <string>

namespace vorn::mp4_tool {

inline constexpr size_t kCopyBufferSize = 10485760;
// Upper bound of every VM_PADDING figure.
inline constexpr unsigned kMaxPadding = 4u << 20;

// Where a write reports its steps (the atom names, the progress bar, "Started" and "Finished"
// lines): standard output unless the caller chooses another stream; null reports nothing.
void set_write_report(std::FILE* sink);

// DEFAULT_PAD=, MIN_PAD= and MAX_PAD= pieces joined by ":" (the text of VM_PADDING, or null).
void read_padding_preferences(ToolState& s, const char* text);
// Recomputes every container's length from its children; 0 when an atom has no name.
int compute_atom_lengths(ToolState& s);
// Writes the table as a new file. With a distinct output path the file is written to a
// temporary file in the output's folder, flushed and renamed over the output; with no output
// path, or the source path itself, the result stays beside the source under a "-temp-" name
// (the hidden partials that stopped runs left for such names are removed first). True when a
// complete output was written.
bool write_file(ToolState& s, const std::string& source, const std::string& outPath);
// Writes the table into the scanned file itself, which must be a file of the caller's own (a
// temporary no other program sees): the atoms before the media data, or from moov to the end
// when moov follows the media data, take the place of their old bytes, and the media data moves
// within the file when they need more or less room. The layout is kept. True when the file was
// updated; false (with a message) leaves it to be discarded.
bool write_file_in_place(ToolState& s, const std::string& path);
// Bytes a "-temp-" name adds to the source's name: the tag and up to five digits.
inline constexpr size_t kTemporaryTagLength = 11;
// Whether the "-temp-" name of a result written beside the source fits its folder's name limit.
bool temporary_name_fits(const std::string& source);
// What an update of the scanned file could do with its padding: the bytes it leaves for padding
// when the file is updated in place, or that a reorganisation (a full rewrite) would be needed.
struct PaddingFigures {
    uint64_t available = 0;
    bool reorganise = false;
};
// Plans the write on a copy of the table; the state itself is not changed.
PaddingFigures compute_padding_figures(const ToolState& s);
// The padding to make for `size` bytes: with `clamp`, 0 when MAX_PAD is 0 and the size brought
// within MIN_PAD and MAX_PAD; then 0 below 8 bytes, else the size in place and DEFAULT_PAD when
// the file is rewritten.
uint64_t choose_padding(const PaddingPreferences& p, uint64_t size, bool clamp, bool inPlace);
// Where the result goes when no distinct output path is given (a fresh, unused name).
std::string temporary_name(const std::string& source, const char* tag);
// Renders every changed ID3 tag into its ID32 atom, removing atoms left without frames; false
// when a tag cannot be rendered (the file is then not written).
bool render_id32_atoms(ToolState& s);

} // namespace vorn::mp4_tool
