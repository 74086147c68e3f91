#include "tagging/mp4_tool/ListingHooks.h"

namespace vorn::mp4_tool {

// The listing pages are not part of this tool yet; these shapes print nothing.
void print_brands(const std::string&) {}
void print_id3_frame_list() {}
void print_image_type_list() {}

} // namespace vorn::mp4_tool
