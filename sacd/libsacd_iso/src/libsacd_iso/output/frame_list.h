#pragma once

// The frames an extraction job assembled, in the order they came, each given its track once
// (track_cursor), and each track's account against what the area's table of contents declares
// for it: its start time and length, and time codes that run on without a gap. A frame's place
// in its track (track time, frame 0 at the track's start time) is its time code less the
// track's start time and the area's time-code offset; a frame whose code does not fit there (a
// damaged code, codes that restart, or run ahead of the place after the frame before where no
// damaged sectors came between: only damage loses frames) takes the place after the frame
// before it. Without track
// times a track's time runs from its first frame's code to its last's (where sectors were
// damaged, up to the next track's first code). Every declared place
// that holds no whole frame was lost: missing (no frame began there, as in zero-filled or
// unreadable sectors) or damaged.

#include "libsacd/disc_handle.h"
#include "output/track_ranges.h"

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
    bool after_damage = false;              // damaged sectors came since the frame before
};

struct track_account {
    struct gap {
        std::uint32_t first = 0, end = 0;   // track time, end excluded
        std::optional<frame_loss> why;      // none: missing
    };
    int track = 0;
    std::uint32_t declared = 0;   // frames declared for the track (without track times: from the codes)
    std::uint32_t lost = 0;       // declared places holding no whole frame
    std::vector<gap> gaps;
    std::uint32_t disagreeing = 0;   // frames whose time code did not fit their track
    std::vector<std::int64_t> places;   // in track time, of each of the track's frames in order
    // Places among the job's written frames (its whole frames, in order).
    std::optional<std::uint64_t> lead_in;   // the first before the track's start time
    std::optional<std::uint64_t> start;     // the first at or after it, within the declared length
    std::optional<std::uint64_t> end;       // after the last within the declared length
    std::optional<std::uint64_t> pause;     // the first after the declared length
};

// The accounts of the tracks first to last (from 0) of area, from a job's frames. next_code: the
// time code of the first frame after them that the job saw (the next track's first); damaged:
// the job met sectors that are damage.
std::vector<track_account> account_tracks(const area_info& area, const track_ranges& ranges,
                                          const std::vector<frame_record>& frames, int first, int last,
                                          std::optional<std::uint32_t> next_code = std::nullopt, bool damaged = false);

// The frames the table of contents declares for track (from 0): its length, up to the next
// track's start where it reaches past it; 0 without usable track times.
std::uint32_t declared_frames(const area_info& area, int track);
// "track 1 of FILE: its length ... reaches past the start of track 2 at ...; it was taken to end
// there"; empty when the length does not.
std::string length_overlap(const std::string& file, const area_info& area, int track);

// The frames lost from file: "N of M frames of FILE were lost: track 2: 00:00:00.00 to
// 00:00:00.03 missing, ..." (the first ten gaps named); empty when none was.
std::string lost_frames_message(const std::string& file, const std::vector<track_account>& accounts);
// ": track 2: 00:00:00.05, 00:00:01.10, ..." of the frames written (by their numbers among the
// whole frames, from 0) in track time, the first ten named.
std::string written_frames_text(const std::vector<frame_record>& frames, const std::vector<track_account>& accounts,
                                std::vector<std::uint64_t> numbers);
// Time codes that did not fit their track ("track 2: 80 frames of FILE carry time codes that
// disagree with the table of contents; they were placed in the order they came"), one a track.
std::vector<std::string> disagreement_messages(const std::string& file, const std::vector<track_account>& accounts);

} // namespace sacd
