#pragma once

#include "tagging/flac_tool/ToolIo.h"

#include <cstdio>
#include <functional>
#include <string>

namespace vorn::flac_tool {

// Writes an export of the FLAC file `flacFile` to `target`: the standard output for "-" (through
// platform::terminalText when it is a terminal, byte for byte otherwise), otherwise
// the named file through a platform::FileReplacement, so that a failed export leaves the file as it
// was and a link's target, a FIFO or a device receives the bytes. `write` puts them on the stream and returns false on a short write.
// Every failure is printed with the FLAC file's name in front; `writeFailure` is the message
// after "ERROR: " for a failed write, empty for one naming the export file and the system's error.
bool export_to_file(const ToolIo& io, const std::string& flacFile, const std::string& target,
                    const std::function<bool(std::FILE*)>& write, const std::string& writeFailure = {});

} // namespace vorn::flac_tool
