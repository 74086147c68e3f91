#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace converter {

// Whether a written file holds audio: it opens, has an audio stream and at least one packet of
// it with data. A run over a source without samples writes headers only.
bool holdsAudio(const std::string& path);

// The length of a file's first audio stream in seconds: the sum of its packets' durations
// (encoder delay and padding included); 0 when it cannot be read.
double audioSeconds(const std::string& path);

// Whether the file's tags are on its first audio stream, the container holding none (Ogg): the
// one decision of the shared tag reader (tagsOnAudioStream).
bool tagsOnAudioStreamOnly(const std::string& path);

// The sample rate of a file's first audio stream; 0 when it cannot be read.
int audioSampleRate(const std::string& path);

// The bytes of a file's first attached picture (its cover); empty when it has none.
std::vector<std::uint8_t> attachedPicture(const std::string& path);

// "jpg" or "png" for a picture of a format that every output with covers takes as it is;
// nullptr for any other.
const char* keptPictureExtension(const std::vector<std::uint8_t>& picture);

// "-c:v" "copy" when the file's cover is of such a format (the run then carries its very
// bytes), else nothing (the run encodes it anew).
std::vector<std::string> coverCopyArguments(const std::string& path);

} // namespace converter
