#pragma once

#include "tagging/mp4_tool/ToolState.h"

#include <string>

namespace vorn::mp4_tool {

// The signature box that starts a JPEG 2000 file.
inline constexpr uint8_t kJpeg2000Signature[12] = {0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};

// Sets the metadata style from a major brand; refuses "qt  " and unknown brands (status 2).
int metadata_style_for_brand(ToolState& s, uint32_t brand);
// Fills the atom table from the file once per run. A file whose atom sizes do not fit together
// is refused: the table is left empty and the run stops.
void scan_file(ToolState& s, const std::string& path, bool deepScan);
// Checks the table before writing; false when a finding aborts the write.
bool validate_atoms(ToolState& s);

// Header size of a sample entry of this type (0 when the type is not a known sample entry).
uint32_t sample_entry_header_size(std::string_view type);

} // namespace vorn::mp4_tool
