#pragma once

#include <cstdint>
#include <string>

namespace vorn::test {

// Minimal image files: just the header parts the tool reads, and an end marker.
// A PNG with an IHDR chunk; paletteEntries >= 0 adds a PLTE chunk of that many entries.
std::string pngBytes(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType, int paletteEntries = -1);
// A JPEG with an APP0 segment and a start-of-frame segment (marker 0xC0 baseline, 0xC2 progressive);
// with frameAfterScan the frame follows a start-of-scan marker.
std::string jpegBytes(uint16_t width, uint16_t height, uint8_t marker = 0xC0, uint8_t components = 3,
                      bool frameAfterScan = false);
std::string gifBytes(uint16_t width, uint16_t height, uint8_t flags);

} // namespace vorn::test
