#pragma once

#include <string>

namespace vorn::mp4_tool {

// The brands report: major and compatible brands and the tagging schemes for the file.
void print_brands(const std::string& path);
// The ID3 frame and image type lists.
void print_id3_frame_list();
void print_image_type_list();

} // namespace vorn::mp4_tool
