#pragma once

// Reading an area for its frames alone: the area's time-code offset, and the frames of the whole
// area with their account against its tracks, which the edit master's sheet is made from before
// its audio is written (the audio's job assembles the very same frames).

#include "libsacd/disc_handle.h"
#include "output/frame_list.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace sacd {

// The time code of the frame that begins in the area's first sector, where the track times count
// from 0; 0 when no frame begins there (or it cannot be read), so no offset is learned.
std::int64_t area_time_offset(const disc_handle& handle, const area_info& area);

// Every track's account of the area's frames; none when a sector cannot be read (the message is
// on standard error) or stop was requested.
std::optional<std::vector<track_account>> scan_area(const disc_handle& handle, int area, const std::atomic<bool>& stop);

} // namespace sacd
