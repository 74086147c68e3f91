#pragma once

#include "tagging/flac_tool/ToolIo.h"

namespace vorn::flac_tool {

// After a parse error: the optional message, the banner and the usage summary, all on err.
void flac_tool_short_usage(std::FILE* err, const char* message);
// "--help": on io.out, or on io.err after the message when one is given.
void flac_tool_long_usage(const ToolIo& io, const char* message);

} // namespace vorn::flac_tool
