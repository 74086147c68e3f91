#pragma once

#include <string>

namespace converter {

// Whether a written file holds audio: it opens, has an audio stream and at least one packet of
// it with data. A run over a source without samples writes headers only.
bool holdsAudio(const std::string& path);

} // namespace converter
