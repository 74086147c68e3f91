#pragma once

namespace vorn::mp4_tool {

// Writes the UTF-8 byte-order mark to standard output once per process, before the first
// listing line.
void write_listing_bom();

} // namespace vorn::mp4_tool
