#pragma once

#include <string>

namespace vorn::test {

// Encoded pictures of the given size (grey), made with libavcodec's encoders.
std::string makePng(int width, int height);
std::string makeJpeg(int width, int height);
// Pictures of random pixels, which compress badly: a large picture makes a large file.
std::string makeNoisyJpeg(int width, int height);
std::string makeNoisyBmp(int width, int height);

// The same with a default size of 16 x 16.
inline std::string pngBytes(int width = 16, int height = 16) { return makePng(width, height); }
inline std::string jpegBytes(int width = 16, int height = 16) { return makeJpeg(width, height); }

} // namespace vorn::test
