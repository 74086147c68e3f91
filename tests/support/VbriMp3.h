#pragma once

#include <string>

namespace vorn::test {

// An MP3 (MPEG-1 Layer III, 44.1 kHz stereo, 128 kbit/s, `frames` samples of the test signal)
// encoded through libavcodec whose first frame is a VBRI frame, as some other encoders write it,
// in place of the encoder's Info frame: the VBRI header 32 bytes after the frame header, the
// rest of the frame zero. Decoders that read it take no encoder delay off. Throws
// std::runtime_error when the encoded file does not have that shape.
void writeVbriMp3(const std::string& path, std::size_t frames = 19000);

// The same MP3 whose first frame is a plain Xing frame (frame count and stream bytes, no encoder
// tag after it), as encoders without an encoder tag write it: readers take no delay off.
void writeXingMp3(const std::string& path, std::size_t frames = 19000);

} // namespace vorn::test
