#pragma once

#include <string>

namespace metaedit {

// Whether the rewrite `output` holds every audio track of `source` with at least as many media
// samples as the source's track declares (a track of a cut source declares samples it lost, and
// its rewrite holding fewer is a failure). Logs a difference; false also when either file cannot
// be opened.
bool holdsEveryAudioSample(const std::string& source, const std::string& output);

} // namespace metaedit
