#pragma once

#include <string>

namespace metaedit {

// Gives a rewritten WAV file the pictures of its source's ID3 chunk, which the WAV writer does
// not carry: the source's APIC frames, byte for byte, in an "id3 " chunk appended to `output`.
// True when there was nothing to carry (not a WAV, no ID3 chunk, no picture, the output already
// holds an ID3 chunk) or the chunk was written; false when the output could not be completed.
bool carryWavPictures(const std::string& source, const std::string& output);

} // namespace metaedit
