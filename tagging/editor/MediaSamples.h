#pragma once

#include <string>

namespace metaedit {

// Whether the rewrite `output` of the MPEG-4 file `source` holds every sample of it: the same
// tracks with the same chunks, each chunk holding the bytes it held wherever it now lies (the
// MPEG-4 tag tool's media map of both files). False, with what differs in `problem` (also
// logged), when it does not or either file cannot be read.
bool holdsEveryMediaChunk(const std::string& source, const std::string& output, std::string& problem);

// Whether the rewrite `output` holds every audio track of `source` with at least as many media
// samples as the source's track declares (a track of a cut source declares samples it lost, and
// its rewrite holding fewer is a failure). Logs a difference; false also when either file cannot
// be opened.
bool holdsEveryAudioSample(const std::string& source, const std::string& output);

} // namespace metaedit
