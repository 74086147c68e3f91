#pragma once

#include <FLAC/format.h>

#include <memory>
#include <string_view>

namespace vorn::flac_tool {

struct BlockDeleter {
    void operator()(FLAC__StreamMetadata* block) const;
};
using BlockPtr = std::unique_ptr<FLAC__StreamMetadata, BlockDeleter>;

// Builds a PICTURE block from "[TYPE]|[MIME-TYPE]|[DESCRIPTION]|[WIDTHxHEIGHTxDEPTH[/COLORS]]|FILE"
// or a bare file name. Returns null and sets *reason when it cannot.
BlockPtr flac_tool_parse_picture_specification(std::string_view specification, const char** reason);

} // namespace vorn::flac_tool
