#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vorn::flac_tool {

struct ImageInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;  // bits per pixel
    uint32_t colors = 0; // palette entries, 0 without a palette
};

// "image/png", "image/gif" or "image/jpeg" from the first bytes; empty when none fits.
std::string detect_image_mime_type(const uint8_t* data, size_t size);

// Size and colour information from the header of a PNG, JPEG or GIF image.
std::optional<ImageInfo> read_png_header(const uint8_t* data, size_t size);
std::optional<ImageInfo> read_jpeg_header(const uint8_t* data, size_t size);
std::optional<ImageInfo> read_gif_header(const uint8_t* data, size_t size);
std::optional<ImageInfo> read_image_header(const std::string& mimeType, const uint8_t* data, size_t size);

} // namespace vorn::flac_tool
