#pragma once

#include <string>

namespace metaedit {

// Whether the rewrite `output` of the MPEG-4 file `source` holds every sample of it: the same
// tracks with the same chunks, each chunk holding the bytes it held wherever it now lies (the
// MPEG-4 tag tool's media map of both files). False, with what differs in `problem` (also
// logged), when it does not or either file cannot be read.
bool holdsEveryMediaChunk(const std::string& source, const std::string& output, std::string& problem);

} // namespace metaedit
