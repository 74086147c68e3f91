#pragma once

// Which track of an area each frame belongs to, decided once, frame by frame in the order they
// come (track_cursor). A track's frames lie in its sectors, from its first sector up to and
// including the next track's first sector. The next track begins at the frame whose time code
// is its start time (moved by the area's time-code offset, see area_time_offset), wherever that
// frame lies, though before its first sector only where the frame before carries the code just
// before (a damaged code may read as the start time); else in its first sector, where the
// beginning is a guess the caller is told of: where the time codes go back (they restart with
// the track, or its first one reads low), else at the sector's last frame start, since a track's
// first frame begins in its first sector. A frame beginning after the next track's first sector
// is that track's.

#include "libsacd/disc_handle.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sacd {

class track_ranges {
public:
    static constexpr int MAX_STARTS = 7;   // frame starts a sector can hold
    // The time codes of the frames that begin in one sector, in order (counted in frames from
    // the area's start); none where the sector has no entry for the frame.
    using start_times = std::array<std::optional<std::uint32_t>, MAX_STARTS>;
    using owners = std::array<int, MAX_STARTS>;

    // How a track's beginning was found in a shared sector when its start time was not there.
    enum class guess { none, time_codes_go_back, last_frame_start };
    struct guessed_start {
        int track = -1;
        guess how = guess::none;
    };

    track_ranges(const area_info& area, std::int64_t time_offset);

    std::size_t tracks() const { return first_.size(); }
    std::uint32_t first_sector(int track) const { return first_[static_cast<std::size_t>(track)]; }
    bool timed() const { return !times_.empty(); }
    std::int64_t time_offset() const { return offset_; }
    // The area's time code of the track's start time (track times usable).
    std::int64_t start_code(int track) const { return std::int64_t{times_[static_cast<std::size_t>(track)]} + offset_; }

    // The area's track start times are usable: one per track, increasing.
    static bool times_usable(const area_info& area);
    // The track list's entry of track (from 0) is damaged (area_info::track_start_damage).
    static bool start_damaged(const area_info& area, int track);
    // What makes the area's table of contents contradict itself about track (from 0), for the
    // message: it, or the track before it, starts on the same sector as the next one although
    // more frames are declared for it than can begin in one sector. Empty when it does not.
    static std::string contradiction(const area_info& area, int track);

private:
    std::vector<std::uint32_t> first_;   // each track's first sector (track 0: the area's first)
    std::vector<std::uint32_t> times_;   // each track's start time, when usable
    std::int64_t offset_ = 0;
};

// The track of each frame of a run of sectors, in order (a job's sectors, from its first).
class track_cursor {
public:
    track_cursor(const track_ranges& ranges, std::uint32_t first_sector);

    // The track (from 0) of each of the count frames that begin in sector. Each track whose
    // beginning in this sector had to be guessed is added to guesses, when given.
    track_ranges::owners next(std::uint32_t sector, const track_ranges::start_times& times, int count,
                              std::vector<track_ranges::guessed_start>* guesses = nullptr);

private:
    const track_ranges& ranges_;
    int track_ = 0;
    std::optional<std::uint32_t> last_code_;   // of the frame before
};

// "HH:MM:SS.FF" of a count of frames (75 a second).
std::string track_time_text(std::uint64_t frames);

} // namespace sacd
