#pragma once

#include <string>

namespace vorn::mp4_tool {

// Pages of the metadata listing: the file's brands, the ID3 frame and image type lists.
void print_brands(const std::string& path);
void print_id3_frame_list();
void print_image_type_list();

} // namespace vorn::mp4_tool
