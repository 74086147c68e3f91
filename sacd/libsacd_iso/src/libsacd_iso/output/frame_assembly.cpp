/*
 * Turns raw audio sectors into frames. layout_of parses each sector's header, of_the_area checks
 * it against the area's DST flag, and sector() walks the packets. At each audio frame start that
 * the track cursor assigns to the job's track, sector() opens a frame, copies the pieces into
 * frame_ and delivers the frame through the sink once it is whole. The open frame is carried
 * across sectors in length_, in_progress_ and sectors_expected_. lose() closes it with a reason,
 * and damaged or foreign sectors, unreadable runs and end() all go through it. Each frame opened
 * is appended to records_ first, so losses and deliveries refer to it.
 */
#include "output/frame_assembly.h"

#include "libsacd/disc_handle.h"
#include "libsacd/sector_input.h"

#include <algorithm>
#include <cstring>

namespace sacd {

namespace {

constexpr std::size_t FRAME_BUFFER_SIZE = 65536;
constexpr std::size_t DSD_BYTES_PER_CHANNEL = 4704;
constexpr int DATA_TYPE_AUDIO = 2;

struct packet_entry {
    bool frame_start;
    int data_type;
    std::size_t length;
};

// An audio sector as its header describes it.
struct sector_layout {
    int packets = 0;
    int starts = 0;
    bool dst = false;
    // There are at most 7 entries, since the packet count is a 3-bit field.
    packet_entry entries[7];
    track_ranges::start_times times{};
    int spans[7] = {};
    std::size_t payload = 0;   // where the packets' bytes begin
};

// Byte 0 holds the packet count (top 3 bits), the entry count (bits 2-4) and the DST flag (bit 0),
// so 0x65 gives 3 packets, 1 entry and DST. Each packet then takes 2 bytes: a flag in bit 7, a
// type in bits 3-5 and an 11-bit length, so 0x97 0xFF is a frame-start audio packet of 2047 bytes.
// Each entry takes a 3-byte time code and, for DST, a fourth byte whose bits 2-6 give its span.
sector_layout layout_of(const std::uint8_t* s)
{
    sector_layout l;
    l.packets = s[0] >> 5;
    l.starts = (s[0] >> 2) & 7;
    l.dst = s[0] & 1;
    std::size_t pos = 1;
    for (int i = 0; i < l.packets; ++i, pos += 2)
        l.entries[i] = {(s[pos] & 0x80) != 0, (s[pos] >> 3) & 7, static_cast<std::size_t>(s[pos] & 7) << 8 | s[pos + 1]};
    for (int i = 0; i < l.starts; ++i) {
        l.times[static_cast<std::size_t>(i)] = frames_of({s[pos], s[pos + 1], s[pos + 2]});
        if (l.dst) {
            l.spans[i] = (s[pos + 3] >> 2) & 31;
            pos += 4;
        } else {
            pos += 3;
        }
    }
    l.payload = pos;
    return l;
}

// A sector of the area's frame format: an entry for each frame it begins (and, for DST, a span
// of at least one sector), packets that fit it.
bool of_the_area(const sector_layout& l, bool dst_area)
{
    if (l.dst != dst_area)
        return false;
    // Both checks must hold: the number of audio frame starts equals the number of entries, and
    // the header plus the packet lengths fit within SECTOR_SIZE.
    int begun = 0;
    std::size_t bytes = l.payload;
    for (int i = 0; i < l.packets; ++i) {
        begun += l.entries[i].frame_start && l.entries[i].data_type == DATA_TYPE_AUDIO ? 1 : 0;
        bytes += l.entries[i].length;
    }
    for (int i = 0; i < l.starts; ++i)
        if (l.dst && l.spans[i] == 0)
            return false;
    return begun == l.starts && bytes <= SECTOR_SIZE;
}

} // namespace

// dsd_frame_bytes_ is channels × 4704, which is 9408 for stereo. Without ranges, or with ranges
// that hold no tracks, no cursor is made.
frame_assembly::frame_assembly(int channels, bool dst, const track_ranges* ranges, int track, std::uint32_t first_sector)
    : dsd_frame_bytes_(static_cast<std::size_t>(channels) * DSD_BYTES_PER_CHANNEL), dst_area_(dst), track_(track),
      frame_(FRAME_BUFFER_SIZE)
{
    if (ranges && ranges->tracks() > 0)
        cursor_.emplace(*ranges, first_sector);
}

void frame_assembly::lose(const sink& out, frame_loss why)
{
    // Returns early when no frame is open, so repeated losses of one frame count once. The number
    // reported is records_.size(), the 1-based number of the frame just closed, because its record
    // was pushed when the frame began.
    if (!in_progress_)
        return;
    in_progress_ = false;
    records_.back().loss = why;
    if (out.lost)
        out.lost(why, records_.size(), frame_sector_);
}

bool frame_assembly::whole() const
{
    // A DSD frame needs exactly its frame size; a DST frame needs its announced span of sectors to
    // have been seen.
    return dst_area_ ? sectors_expected_ == 0 : length_ == dsd_frame_bytes_;
}

void frame_assembly::unreadable(const sink& out, std::uint32_t count)
{
    damaged_sectors_ += count;
    damage_since_record_ = true;
    lose(out, frame_loss::incomplete);
}

void frame_assembly::end(const sink& out)
{
    lose(out, frame_loss::cut_off);
}

bool frame_assembly::sector(const std::uint8_t* s, std::uint32_t number, const sink& out)
{
    const sector_layout l = layout_of(s);
    // A sector without packets (zero-filled, as a rescue copy leaves an unreadable one), or one
    // that is not of the area's format, breaks the frame that runs through it: what follows
    // cannot continue it.
    if (l.packets == 0 || !of_the_area(l, dst_area_)) {
        // A zero-filled sector has no packets, no entries and no DST flag, so it counts as damage
        // but not as foreign.
        if (l.packets > 0 || l.starts > 0 || (l.dst && !dst_area_)) {
            ++foreign_sectors_;
            if (!first_foreign_)
                first_foreign_ = number;
        }
        unreadable(out, 1);
        after_whole_ = false;
        // Returns true because damage does not stop the assembly; only a failed delivery does.
        return true;
    }

    std::vector<track_ranges::guessed_start> guessed;
    // The cursor gives the owners, one per entry in order. Without a cursor they are
    // value-initialized, and the check below compares them with 0.
    const track_ranges::owners owners = cursor_ ? cursor_->next(number, l.times, l.starts, &guessed) : track_ranges::owners{};
    for (const track_ranges::guessed_start& g : guessed)
        if (track_ == ALL_TRACKS || g.track == track_)
            guesses_.push_back({g, number});

    int next_start = 0;
    std::size_t pos = l.payload;
    for (int i = 0; i < l.packets; ++i) {
        const std::size_t length = l.entries[i].length;
        const std::uint8_t* bytes = s + pos;
        // pos moves past each packet before any packet is skipped, so the packets that follow stay
        // aligned.
        pos += length;
        if (l.entries[i].data_type != DATA_TYPE_AUDIO)
            continue;
        if (l.entries[i].frame_start) {
            // Entries match audio frame starts in order, which of_the_area has made one to one.
            const int entry = next_start++;
            // A new start ends any frame still open as incomplete.
            lose(out, frame_loss::incomplete);
            after_whole_ = false;
            const int owner = owners[static_cast<std::size_t>(entry)];
            // Frames of other tracks are not recorded; the first frame of a later track sets
            // next_track_code_.
            if (track_ != ALL_TRACKS && owner != (cursor_ ? track_ : 0)) {
                if (owner > track_ && !next_track_code_)
                    next_track_code_ = l.times[static_cast<std::size_t>(entry)];
                continue;
            }
            records_.push_back({number, l.times[static_cast<std::size_t>(entry)], owner, {}, damage_since_record_});
            damage_since_record_ = false;
            frame_sector_ = number;
            length_ = 0;
            sectors_expected_ = l.spans[entry];
            last_sector_.reset();
            in_progress_ = true;
        } else if (!in_progress_) {
            // A piece after a whole frame belongs to none (the pieces of a frame lost, or of
            // another track's, are skipped with it).
            foreign_packets_ += after_whole_ ? 1 : 0;
            continue;
        }
        // A DSD frame may not exceed its exact size, and a DST frame must leave one byte of the
        // buffer free. An oversized frame is lost, and its later pieces land in the branch above,
        // uncounted because after_whole_ is false.
        if (length_ + length > (dst_area_ ? FRAME_BUFFER_SIZE - 1 : dsd_frame_bytes_)) {
            lose(out, frame_loss::oversized);
            continue;
        }
        std::memcpy(frame_.data() + length_, bytes, length);
        length_ += length;
        // A DST frame counts each sector once, however many of its pieces that sector holds: with
        // a span of 3 and pieces in sectors 100, 101 and 102, the frame is whole at 102.
        if (dst_area_ && last_sector_ != number)
            --sectors_expected_;
        last_sector_ = number;
        if (whole()) {
            in_progress_ = false;
            after_whole_ = true;
            // A false delivery stops at once, and the rest of the sector is left unread.
            if (!out.deliver(frame_.data(), length_))
                return false;
        }
    }
    return true;
}

std::optional<std::uint32_t> first_frame_time(const std::uint8_t* s)
{
    const sector_layout l = layout_of(s);
    // Only the first audio frame start matters, and its time is the first entry's, since entries
    // follow frame starts in order. A sector that has a start but no entries gives none.
    for (int i = 0; i < l.packets; ++i)
        if (l.entries[i].frame_start && l.entries[i].data_type == DATA_TYPE_AUDIO)
            return l.starts > 0 ? l.times[0] : std::nullopt;
    return std::nullopt;
}

} // namespace sacd
