#include "tagging/mp4_tool/ListingHooks.h"

namespace vorn::mp4_tool {

// The ID3 pages are not part of this tool yet; these shapes print nothing.
void print_id3_frame_list() {}
void print_image_type_list() {}

} // namespace vorn::mp4_tool
