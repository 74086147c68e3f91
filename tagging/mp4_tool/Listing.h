#pragma once

#include "tagging/mp4_tool/ToolState.h"

#include <string>
#include <string_view>

namespace vorn::mp4_tool {

// Writes the UTF-8 byte-order mark to standard output once per process, before the first
// listing line.
void write_listing_bom();

// The atom tree with offsets and sizes, then the size summary.
void print_atom_tree(ToolState& s);
// One line per table entry.
void print_atom_table(const ToolState& s);
// The items under moov.udta.meta.ilst: mode 1 lists them, mode 20 extracts the artwork to
// "<base>_artwork_<n>" files; `supplemental` adds the space summary. `ilst` -1: find it.
void list_itunes_items(ToolState& s, const std::string& base, bool supplemental, int mode, int ilst = -1);
// Free, padding, user data and media data space of the file.
void print_space_summary(ToolState& s);
// The value of a data atom, formatted by its item.
void print_item_data(const ToolState& s, int atom);
// Writes one cover picture to "<base>_artwork_<n>" (with .png or .jpg by its signature).
void extract_cover_artwork(const ToolState& s, int atom, const std::string& base, int piece);

// The uuid atoms under moov.udta.meta: mode 1 lists them, mode 21 extracts the tool's file
// attachments (see extract_uuid_attachment).
void list_uuid_atoms(ToolState& s, int mode, const std::string& outBase = {});
// Writes the file a tool uuid atom carries to "<base>-<name>-uuid<suffix>"; the base is
// `outBase`, else the input path without its extension. Names from the file are made safe.
void extract_uuid_attachment(const ToolState& s, int atom, const std::string& outBase);
// One 3GPP asset or user data atom of the movie (track 0) or of track n.
void print_user_data_atom(ToolState& s, unsigned track, int atom, bool header);
// Movie-level user data, then the ID32 tags and the uuid atoms; with all tracks' user data first.
void list_movie_user_data(ToolState& s, bool header);
void list_all_user_data(ToolState& s);
// Sum of the lengths of all atoms of that name in file order.
uint32_t sum_atom_lengths(const ToolState& s, std::string_view name);
// "01:15.50" style text of a duration in seconds.
std::string format_duration(double seconds);

} // namespace vorn::mp4_tool
