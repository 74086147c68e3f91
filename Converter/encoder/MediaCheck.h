#pragma once

#include <string>

namespace converter {

// Whether a written file holds audio: it opens, has an audio stream and at least one packet of
// it with data. A run over a source without samples writes headers only.
bool holdsAudio(const std::string& path);

// Whether the file's title, artist, album and track tags are on its first audio stream alone,
// the container holding none of them (Ogg).
bool tagsOnAudioStreamOnly(const std::string& path);

// The sample rate of a file's first audio stream; 0 when it cannot be read.
int audioSampleRate(const std::string& path);

} // namespace converter
