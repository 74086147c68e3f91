#pragma once

#include "tagging/flac_tool/FlacToolOptions.h"
#include "tagging/flac_tool/ToolIo.h"

namespace vorn::flac_tool {

// Fills the record from the command line and checks it; true when an error was found (the
// messages and the short usage have been printed on io.err).
bool flac_tool_read_command_line(int argc, char* const* argv, FlacToolOptions& options, const ToolIo& io);

} // namespace vorn::flac_tool
