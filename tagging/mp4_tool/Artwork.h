#pragma once

#include "tagging/mp4_tool/ToolState.h"

#include <string>

namespace vorn::mp4_tool {

// Adds one image to moov.udta.meta.ilst.covr, or removes covr with "REMOVE_ALL". iTunes-style
// files only. An image that is empty or neither JPEG nor PNG leaves the table as it was.
void set_artwork(ToolState& s, const std::string& imagePath);
void ensure_itunes_handler(ToolState& s);
// A value atom: empty payload of the given type, `length` = 16 + offset.
void prepare_value_atom(ToolState& s, int atom, uint32_t dataType, uint32_t valueOffset, size_t capacity);
// Appends a big-endian integer of `width` bits (0: none) to the payload.
void append_value(ToolState& s, int atom, uint32_t value, int width);

} // namespace vorn::mp4_tool
