#pragma once

#include <string>

namespace vorn::test {

// Encoded pictures of the given size (grey), made with libavcodec's encoders.
std::string makePng(int width, int height);
std::string makeJpeg(int width, int height);

} // namespace vorn::test
