#pragma once

// Which track of an area each frame belongs to. A track runs from its first sector up to and
// including the next track's first sector: a frame that begins in a sector of one track alone is
// that track's, whatever its time code says. Only a sector that tracks share (a track's first
// sector, where the previous track may end) is parted, by the frames' time codes: a track begins
// at the frame whose time code is the track's start time (moved by the area's time-code offset,
// see set_time_offset). Where no frame of the sector has it (time codes restarting or damaged,
// or no usable track times), it is a guess, and the caller is told: the track begins where the
// time codes go back (they restart with the track, or its first one reads low), else at the
// sector's last frame start, since a track's first frame begins in its first sector. Each frame
// has one track either way.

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

    explicit track_ranges(const area_info& area);

    // The time code the area's first frame carries where the track times count from 0: a disc
    // whose codes all run ahead (or behind) by a constant keeps its tracks' frames.
    void set_time_offset(std::int64_t offset) { offset_ = offset; }
    std::int64_t time_offset() const { return offset_; }

    // The track (from 0) of each of the count frames that begin in sector. Each track whose
    // beginning in this sector had to be guessed is added to guesses, when given.
    owners owners_of(std::uint32_t sector, const start_times& times, int count,
                     std::vector<guessed_start>* guesses = nullptr) const;

    // The area's track start times are usable: one per track, increasing.
    static bool times_usable(const area_info& area);
    // What makes the area's table of contents contradict itself, for the message: a track that
    // starts on the same sector as the next one although more frames are declared for it than
    // can begin in one sector. Empty when it does not.
    static std::string contradiction(const area_info& area);

private:
    // Where in the sector's frames (from on) the track begins, and whether that was a guess.
    int first_frame_of(int track, const start_times& times, int from, int count, guess& how) const;

    std::vector<std::uint32_t> first_;   // each track's first sector (track 0: the area's first)
    std::vector<std::uint32_t> times_;   // each track's start time, when usable
    std::int64_t offset_ = 0;
};

// "HH:MM:SS.FF" of a count of frames (75 a second).
std::string track_time_text(std::uint64_t frames);

} // namespace sacd
