#pragma once

#include <FLAC/metadata.h>

#include <cstdint>

namespace vorn::flac_tool {

// Names from libFLAC's string tables; the index is checked first, because the tables are
// short (7 block types, 21 picture types) while the numbers come from the file.
const char* metadata_type_name(unsigned type);     // "UNKNOWN" beyond the table
const char* picture_type_name(unsigned type);      // "UNDEFINED" beyond the table
const char* chain_status_name(FLAC__Metadata_ChainStatus status);

// A picture's type is a 32-bit number from the file, often beyond the enumeration's range, so
// it is read and written as the number it is.
uint32_t picture_type_of(const FLAC__StreamMetadata_Picture& picture);
void set_picture_type(FLAC__StreamMetadata_Picture& picture, uint32_t type);

} // namespace vorn::flac_tool
