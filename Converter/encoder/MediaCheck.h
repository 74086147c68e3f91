#pragma once

#include <string>

namespace converter {

// Whether a written file holds audio: it opens, has an audio stream and at least one packet of
// it with data. A run over a source without samples writes headers only.
bool holdsAudio(const std::string& path);

// Whether the file's tags are on its first audio stream, the container holding none (Ogg): the
// one decision of the shared tag reader (tagsOnAudioStream).
bool tagsOnAudioStreamOnly(const std::string& path);

// The sample rate of a file's first audio stream; 0 when it cannot be read.
int audioSampleRate(const std::string& path);

} // namespace converter
