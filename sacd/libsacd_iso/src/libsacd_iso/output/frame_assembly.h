#pragma once

// Assembles the audio frames of a run of audio sectors: each sector holds up to 7 packets
// (pieces of frames) and up to 7 frame entries; a frame begins at a packet with the
// frame-start flag and is complete when it holds a whole plain DSD frame or, for DST, when
// every sector its entry announced has been seen. A sector without packets (zero-filled) ends
// the frame in progress, incomplete.
//
// Given a track's ranges, only the frames that belong to that track are assembled (see
// track_ranges), or every frame with the track it belongs to (ALL_TRACKS); without them every
// frame is, as track 0's. Every frame assembled is either delivered or reported lost, with its
// number among the frames assembled (from 1) and the sector it began in, and recorded in order
// (frame_list) with its time code and track.

#include "output/frame_list.h"
#include "output/track_ranges.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace sacd {

class frame_assembly {
public:
    struct sink {
        // Receives each complete frame; false stops the assembly (a write failed).
        std::function<bool(const std::uint8_t* frame, std::size_t length)> deliver;
        std::function<void(frame_loss, std::uint64_t frame, std::uint32_t sector)> lost;
    };

    static constexpr int ALL_TRACKS = -1;

    // ranges: the area's tracks, of which track's frames are assembled; none: every frame.
    frame_assembly(int channels, std::optional<track_ranges> ranges = std::nullopt, int track = 0);

    // The 2048-byte audio sector of that number. False when delivery failed.
    bool sector(const std::uint8_t* data, std::uint32_t number, const sink& out);
    // After the last sector: the frame in progress is delivered when complete, else lost.
    bool end(const sink& out);

    // The frames assembled so far (delivered or lost).
    std::uint64_t frames() const { return frames_; }
    // Each of them in order.
    const std::vector<frame_record>& records() const { return records_; }
    // The tracks whose beginning in a shared sector had to be guessed, and the sector.
    struct guessed_start {
        track_ranges::guessed_start start;
        std::uint32_t sector;
    };
    const std::vector<guessed_start>& guesses() const { return guesses_; }

private:
    bool close_frame(const sink& out, frame_loss unfinished);
    void lose(const sink& out, frame_loss why);

    std::size_t dsd_frame_bytes_;
    std::optional<track_ranges> ranges_;
    int track_;
    std::vector<std::uint8_t> frame_;
    std::size_t length_ = 0;
    bool in_progress_ = false;
    bool dst_ = false;
    int sectors_expected_ = 0;
    std::uint64_t frames_ = 0;
    std::uint32_t frame_sector_ = 0;   // where the frame in progress began
    std::vector<frame_record> records_;
    std::vector<guessed_start> guesses_;
};

// The time code of the first frame that begins in an audio sector; none when no frame does.
std::optional<std::uint32_t> first_frame_time(const std::uint8_t* sector);

} // namespace sacd
