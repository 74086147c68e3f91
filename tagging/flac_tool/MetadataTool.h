#pragma once

#include "tagging/flac_tool/ToolIo.h"

namespace vorn::flac_tool {

// The FLAC metadata tool, run in-process on an argument vector (argv[0] is the program name).
// Returns 0 on success and 1 on any failure. Every run keeps its own state, so runs on several
// threads at once do not disturb one another.
int metadata_tool_main(int argc, char* argv[]);

// The same, writing to the given streams.
int metadata_tool_run(int argc, char* argv[], const ToolIo& io);

} // namespace vorn::flac_tool
