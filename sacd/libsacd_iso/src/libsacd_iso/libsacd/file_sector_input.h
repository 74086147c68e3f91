#pragma once

#include "libsacd/sector_input.h"

namespace sacd {

// Opens an image file or device read-only as a sector input; none when it cannot be opened.
// A file never waits, so it takes no stop.
std::unique_ptr<sector_input> file_sector_input_open(const char* path, const input_stop* stop = nullptr);

} // namespace sacd
