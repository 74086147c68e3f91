/*
 * Maps libFLAC enumeration values to libFLAC's name strings, checking the range before each table
 * lookup, and moves a picture's type field in and out as a raw 32-bit number through memcpy.
 */
#include "tagging/flac_tool/FlacNames.h"

#include <cstring>

namespace vorn::flac_tool {

// The memcpy calls in picture_type_of and set_picture_type copy exactly four bytes, so the enum
// field must be exactly that wide.
static_assert(sizeof(FLAC__StreamMetadata_Picture_Type) == sizeof(uint32_t));

const char* metadata_type_name(unsigned type)
{
    return type <= FLAC__METADATA_TYPE_PICTURE ? FLAC__MetadataTypeString[type] : "UNKNOWN";
}

const char* picture_type_name(unsigned type)
{
    return type <= FLAC__STREAM_METADATA_PICTURE_TYPE_PUBLISHER_LOGOTYPE
               ? FLAC__StreamMetadata_Picture_TypeString[type]
               : "UNDEFINED";
}

const char* chain_status_name(FLAC__Metadata_ChainStatus status)
{
    return unsigned(status) <= unsigned(FLAC__METADATA_CHAIN_STATUS_WRONG_WRITE_CALL)
               ? FLAC__Metadata_ChainStatusString[status]
               : "UNKNOWN";
}

uint32_t picture_type_of(const FLAC__StreamMetadata_Picture& picture)
{
    uint32_t type;
    std::memcpy(&type, &picture.type, sizeof type);
    return type;
}

void set_picture_type(FLAC__StreamMetadata_Picture& picture, uint32_t type)
{
    std::memcpy(&picture.type, &type, sizeof type);
}

} // namespace vorn::flac_tool
