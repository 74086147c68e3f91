#pragma once

#include <string>

namespace vorn::test {

// Small real images (a colour gradient), encoded by libavcodec: a PNG file and a baseline JPEG.
std::string pngBytes(int width = 16, int height = 16);
std::string jpegBytes(int width = 16, int height = 16);

} // namespace vorn::test
