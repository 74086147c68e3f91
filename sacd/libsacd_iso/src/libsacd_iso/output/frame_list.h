#pragma once

// The frames an extraction job assembled, in the order they came, and their account against
// what the area's table of contents declares for each track: its start time and length, and
// time codes that run on without a gap. A frame's place in its track (track time, frame 0 at
// the track's start time) is its time code less the track's start time and the area's
// time-code offset; a frame whose code does not fit there (a damaged code, codes that restart)
// takes the place after the frame before it. Every declared place that holds no whole frame
// was lost: missing (no frame began there, as in zero-filled sectors) or damaged.

#include "libsacd/disc_handle.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sacd {

enum class frame_loss {
    incomplete,   // the next frame began before this one was whole
    oversized,    // longer than a frame can be
    cut_off,      // not whole when the track's sectors ended
};

struct frame_record {
    std::uint32_t sector = 0;               // where the frame began
    std::optional<std::uint32_t> time;      // its time code in frames; none without an entry
    int track = 0;                          // of the area, from 0
    std::optional<frame_loss> loss;         // none: whole, and so written
};

struct track_account {
    struct gap {
        std::uint32_t first = 0, end = 0;   // track time, end excluded
        std::optional<frame_loss> why;      // none: missing
    };
    int track = 0;
    std::uint32_t declared = 0;   // frames declared for the track (the frames found, without track times)
    std::uint32_t lost = 0;       // declared places holding no whole frame
    std::vector<gap> gaps;
    std::uint32_t disagreeing = 0;   // frames whose time code did not fit their track
    // Places among the job's written frames (its whole frames, in order).
    std::optional<std::uint64_t> lead_in;   // the first before the track's start time
    std::optional<std::uint64_t> start;     // the first at or after it, within the declared length
    std::optional<std::uint64_t> end;       // after the last within the declared length
    std::optional<std::uint64_t> pause;     // the first after the declared length
};

// The accounts of the tracks first to last (from 0) of area, from a job's frames.
std::vector<track_account> account_tracks(const area_info& area, std::int64_t time_offset,
                                          const std::vector<frame_record>& frames, int first, int last);

// Whether the tracks have the same places among the written frames in both.
bool same_places(const std::vector<track_account>& a, const std::vector<track_account>& b);

// The frames lost from file: "N of M frames of FILE were lost: track 2: 00:00:00.00 to
// 00:00:00.03 missing, ..." (the first ten gaps named); empty when none was.
std::string lost_frames_message(const std::string& file, const std::vector<track_account>& accounts);
// Time codes that did not fit their track ("track 2: 80 frames of FILE carry time codes that
// disagree with the table of contents; they were placed in the order they came"), one a track.
std::vector<std::string> disagreement_messages(const std::string& file, const std::vector<track_account>& accounts);

} // namespace sacd
