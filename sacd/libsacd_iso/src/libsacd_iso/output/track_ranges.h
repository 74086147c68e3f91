#pragma once

// Which track of an area each frame belongs to. A track runs from its first sector up to and
// including the next track's first sector: a frame that begins in a sector of one track alone is
// that track's, whatever its time code says. Only a sector that tracks share (a track's first
// sector, where the previous track may end) is parted, by the frames' time codes: a track begins
// at the frame whose time code is the track's start time. Where no frame of the sector has it
// (time codes shifted, restarting or damaged, or no usable track times), it begins where the time
// codes go back (they restart with the track, or its first one reads low), else at the sector's
// last frame start, since a track's first frame begins in its first sector. Each frame has one
// track either way.

#include "libsacd/disc_handle.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace sacd {

class track_ranges {
public:
    static constexpr int MAX_STARTS = 7;   // frame starts a sector can hold
    // The time codes of the frames that begin in one sector, in order (counted in frames from
    // the area's start); none where the sector has no entry for the frame.
    using start_times = std::array<std::optional<std::uint32_t>, MAX_STARTS>;
    using owners = std::array<int, MAX_STARTS>;

    explicit track_ranges(const area_info& area);

    // The track (from 0) of each of the count frames that begin in sector.
    owners owners_of(std::uint32_t sector, const start_times& times, int count) const;

    // The area's track start times are usable: one per track, increasing.
    static bool times_usable(const area_info& area);

private:
    // Where in the sector's frames (from on) the track begins.
    int first_frame_of(int track, const start_times& times, int from, int count) const;

    std::vector<std::uint32_t> first_;   // each track's first sector (track 0: the area's first)
    std::vector<std::uint32_t> times_;   // each track's start time, when usable
};

} // namespace sacd
