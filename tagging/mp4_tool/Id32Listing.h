#pragma once

#include "tagging/mp4_tool/ToolState.h"

#include <string>
#include <string_view>

namespace vorn::mp4_tool {

// The parsed tag of an ID32 atom, one line per frame.
void print_id32_tag(const ToolState& s, int atom);
// Parses and prints every ID32 atom under an "ID32" handler at file, movie and track level.
void list_id32_tags(ToolState& s);
// Writes the pictures (APIC) or objects (GEOB) of the atom's tag to files named after the input
// path (without its extension; no prefix with `noPrefix`). Names taken from the tag are made safe.
void extract_id3_objects(const ToolState& s, int atom, std::string_view frameId, const std::string& inputPath,
    bool noPrefix);

} // namespace vorn::mp4_tool
