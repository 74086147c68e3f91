#pragma once

// The area's time-code offset: how far the time codes of its frames run ahead of what its track
// times say, learned from the frame that begins in the area's first sector.

#include "libsacd/disc_handle.h"

#include <cstdint>

namespace sacd {

// The first frame's time code less the first track's start time where it is later; 0 where it
// agrees with the track times (or is earlier: a lead-in), where no frame begins in the area's
// first sector (or it cannot be read) and where the area has no usable track times.
std::int64_t area_time_offset(const disc_handle& handle, const area_info& area);

} // namespace sacd
