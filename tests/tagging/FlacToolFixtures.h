#pragma once

#include <string>

namespace vorn::test {

// A 0.1 s stereo 44.1 kHz file holding one block of every type: PADDING (1000 bytes),
// APPLICATION "abcd", SEEKTABLE, VORBIS_COMMENT, CUESHEET, PICTURE (a 2x3 PNG, type 3).
void writeAllBlocksFlac(const std::string& path);

// A file with STREAMINFO, a VORBIS_COMMENT and padding of the given size (0: none).
void writeTaggedFlac(const std::string& path, unsigned padding);

} // namespace vorn::test
