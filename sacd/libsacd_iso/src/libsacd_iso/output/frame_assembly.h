#pragma once

// Assembles the audio frames of a run of audio sectors: each sector holds up to 7 packets
// (pieces of frames) and up to 7 frame entries; a frame begins at a packet with the
// frame-start flag and is complete when it holds a whole plain DSD frame or, for DST, when
// every sector its entry announced has been seen.
//
// A track's first and last sectors are shared with its neighbours. A frame belongs to the
// track by its time code when the assembly was given the track's time window; otherwise a
// frame that begins in the next track's first sector (the boundary sector) belongs to the next
// track.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace sacd {

class frame_assembly {
public:
    // Receives each complete frame; false stops the assembly (a write failed).
    using deliver_fn = std::function<bool(const std::uint8_t* frame, std::size_t length)>;

    // Frames whose time code (counted in frames from the area's start) is in [first, end).
    struct time_window {
        std::uint32_t first = 0;
        std::uint32_t end = UINT32_MAX;
    };

    explicit frame_assembly(int channels, std::optional<time_window> window = std::nullopt);

    // One 2048-byte audio sector; boundary: the next track's first sector. False when delivery
    // failed.
    bool sector(const std::uint8_t* data, bool boundary, const deliver_fn& deliver);
    // After the last sector: the frame in progress is delivered when complete.
    bool end(const deliver_fn& deliver);

private:
    bool complete() const;
    bool close_frame(const deliver_fn& deliver);
    bool belongs(std::uint32_t time, bool boundary) const;

    std::size_t dsd_frame_bytes_;
    std::optional<time_window> window_;
    std::vector<std::uint8_t> frame_;
    std::size_t length_ = 0;
    bool in_progress_ = false;
    bool dst_ = false;
    int sectors_expected_ = 0;
};

} // namespace sacd
