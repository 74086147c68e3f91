#pragma once

#include "tagging/flac_tool/FlacToolOptions.h"
#include "tagging/flac_tool/ToolIo.h"

#include <string>
#include <string_view>

namespace vorn::flac_tool {

// Fills the record from the command line and checks it; true when an error was found (the
// messages and the short usage have been printed on io.err).
bool flac_tool_read_command_line(int argc, char* const* argv, FlacToolOptions& options, const ToolIo& io);

// A Vorbis comment field name: characters 0x20..0x7D except "=". On failure *reason is set.
bool parse_field_name(std::string_view name, const char** reason);

// "NAME=VALUE" with a valid name. On failure *reason is set.
bool parse_field(std::string_view field, std::string& name, std::string& value, const char** reason);

} // namespace vorn::flac_tool
