#pragma once

// Assembles the audio frames of a run of audio sectors and checks each against the area: a
// sector holds up to 7 packets (pieces of frames) and up to 7 frame entries, and must be of the
// area's frame format (its DST flag), with an entry for each frame it begins and packets that
// fit it; any other sector is damage, like a zero-filled one, and ends the frame running through
// it. A frame begins at a packet with the frame-start flag and is whole when it holds exactly a
// plain DSD frame (channels × 4704 bytes) or, for DST, pieces in as many sectors as its entry
// announced; it is delivered then, and a piece that comes after (or without a frame) is foreign
// and skipped.
//
// Each frame goes to one track (track_cursor): only the job's track's frames are assembled, or
// every frame with its track (ALL_TRACKS); without ranges every frame is track 0's. Every frame
// assembled is either delivered or reported lost, with its number among the frames assembled
// (from 1) and the sector it began in, and recorded in order (frame_list) with its time code,
// its track and whether damaged sectors came before it.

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
        // Receives each whole frame; false stops the assembly (a write failed).
        std::function<bool(const std::uint8_t* frame, std::size_t length)> deliver;
        std::function<void(frame_loss, std::uint64_t frame, std::uint32_t sector)> lost;
    };

    static constexpr int ALL_TRACKS = -1;

    // dst: the area's frames are DST coded. ranges: the area's tracks, of which track's frames
    // are assembled from first_sector on; none: every frame.
    frame_assembly(int channels, bool dst, const track_ranges* ranges = nullptr, int track = 0,
                   std::uint32_t first_sector = 0);

    // The 2048-byte audio sector of that number. False when delivery failed.
    bool sector(const std::uint8_t* data, std::uint32_t number, const sink& out);
    // Sectors that could not be read: they end the frame running through them.
    void unreadable(const sink& out, std::uint32_t count);
    // After the last sector: the frame in progress is lost, cut off.
    void end(const sink& out);

    // The frames assembled so far (delivered or lost).
    std::uint64_t frames() const { return records_.size(); }
    // Each of them in order.
    const std::vector<frame_record>& records() const { return records_; }
    // The tracks whose beginning in a shared sector had to be guessed, and the sector.
    struct guessed_start {
        track_ranges::guessed_start start;
        std::uint32_t sector;
    };
    const std::vector<guessed_start>& guesses() const { return guesses_; }
    // Sectors that are damage: zero-filled, unreadable or not of the area's frame format.
    std::uint32_t damaged_sectors() const { return damaged_sectors_; }
    // Sectors not of the area's frame format (zero-filled ones aside), and the first of them.
    std::uint32_t foreign_sectors() const { return foreign_sectors_; }
    std::optional<std::uint32_t> first_foreign_sector() const { return first_foreign_; }
    // Audio packets that belong to no frame.
    std::uint32_t foreign_packets() const { return foreign_packets_; }
    // The time code of the first frame of a later track than the one assembled.
    std::optional<std::uint32_t> next_track_code() const { return next_track_code_; }

private:
    void lose(const sink& out, frame_loss why);
    bool whole() const;

    std::size_t dsd_frame_bytes_;
    bool dst_area_;
    std::optional<track_cursor> cursor_;
    int track_;
    std::vector<std::uint8_t> frame_;
    std::size_t length_ = 0;
    bool in_progress_ = false;
    int sectors_expected_ = 0;   // DST: sectors the frame announced, less those seen
    std::optional<std::uint32_t> last_sector_;   // DST: the last sector that added to the frame
    bool after_whole_ = false;   // the last piece ended a whole frame
    std::uint32_t frame_sector_ = 0;   // where the frame in progress began
    std::vector<frame_record> records_;
    std::vector<guessed_start> guesses_;
    std::uint32_t foreign_sectors_ = 0;
    std::optional<std::uint32_t> first_foreign_;
    std::uint32_t foreign_packets_ = 0;
    std::optional<std::uint32_t> next_track_code_;
    std::uint32_t damaged_sectors_ = 0;
    bool damage_since_record_ = false;   // damaged sectors came since the last frame recorded
};

// The time code of the first frame that begins in an audio sector; none when no frame does.
std::optional<std::uint32_t> first_frame_time(const std::uint8_t* sector);

} // namespace sacd
