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

} // namespace

frame_assembly::frame_assembly(int channels, std::optional<track_ranges> ranges, int track)
    : dsd_frame_bytes_(static_cast<std::size_t>(channels) * DSD_BYTES_PER_CHANNEL), ranges_(std::move(ranges)),
      track_(track), frame_(FRAME_BUFFER_SIZE)
{
}

void frame_assembly::lose(const sink& out, frame_loss why)
{
    in_progress_ = false;
    records_.back().loss = why;
    if (out.lost)
        out.lost(why, frames_, frame_sector_);
}

// Ends the frame in progress: delivered when whole, else lost (unfinished: why, when it is
// short of bytes).
bool frame_assembly::close_frame(const sink& out, frame_loss unfinished)
{
    if (!in_progress_)
        return true;
    const bool longer = dst_ ? sectors_expected_ < 0 : length_ > dsd_frame_bytes_;
    const bool whole = dst_ ? sectors_expected_ == 0 : length_ == dsd_frame_bytes_;
    if (length_ == 0 || !whole) {
        lose(out, longer ? frame_loss::oversized : unfinished);
        return true;
    }
    in_progress_ = false;
    return out.deliver(frame_.data(), length_);
}

bool frame_assembly::sector(const std::uint8_t* s, std::uint32_t number, const sink& out)
{
    const std::uint8_t header = s[0];
    const int packets = header >> 5;
    const int starts = (header >> 2) & 7;
    const bool dst = header & 1;

    // A sector without packets (zero-filled, as a rescue copy leaves an unreadable one) breaks the
    // frame that runs through it: what follows cannot continue it.
    if (packets == 0)
        return close_frame(out, frame_loss::incomplete);

    std::size_t pos = 1;
    packet_entry entries[7];
    for (int i = 0; i < packets; ++i, pos += 2)
        entries[i] = {(s[pos] & 0x80) != 0, (s[pos] >> 3) & 7, static_cast<std::size_t>(s[pos] & 7) << 8 | s[pos + 1]};
    int spans[7] = {};
    track_ranges::start_times times{};
    for (int i = 0; i < starts; ++i) {
        times[static_cast<std::size_t>(i)] = frames_of({s[pos], s[pos + 1], s[pos + 2]});
        if (dst) {
            spans[i] = (s[pos + 3] >> 2) & 31;
            pos += 4;
        } else {
            pos += 3;
        }
    }

    // Whose are the frames that begin here: the packets that start frames, in order.
    const std::size_t payload = pos;
    int begun = 0;
    for (int i = 0; i < packets; ++i)
        begun += entries[i].data_type == DATA_TYPE_AUDIO && entries[i].frame_start ? 1 : 0;
    std::vector<track_ranges::guessed_start> guessed;
    const track_ranges::owners owners =
        ranges_ ? ranges_->owners_of(number, times, begun, &guessed) : track_ranges::owners{};
    const int own = ranges_ ? track_ : 0;
    for (const track_ranges::guessed_start& g : guessed)
        if (track_ == ALL_TRACKS || g.track == track_)
            guesses_.push_back({g, number});

    int next_start = 0;
    pos = payload;
    for (int i = 0; i < packets && pos < SECTOR_SIZE; ++i) {
        // A length beyond the sector is clipped to it; later packets of the sector are lost.
        const std::size_t length = std::min(entries[i].length, SECTOR_SIZE - pos);
        const std::uint8_t* bytes = s + pos;
        pos += length;
        if (entries[i].data_type != DATA_TYPE_AUDIO)
            continue;
        if (entries[i].frame_start) {
            const int entry = next_start++;
            if (!close_frame(out, frame_loss::incomplete))
                return false;
            const int owner = owners[static_cast<std::size_t>(entry)];
            if (track_ != ALL_TRACKS && owner != own)
                continue;
            ++frames_;
            records_.push_back({number, entry < starts ? times[static_cast<std::size_t>(entry)] : std::nullopt, owner, {}});
            frame_sector_ = number;
            length_ = 0;
            dst_ = dst;
            sectors_expected_ = entry < starts ? spans[entry] : 0;
            in_progress_ = true;
        }
        if (!in_progress_)
            continue;
        if (length_ + length > FRAME_BUFFER_SIZE - 1) {
            lose(out, frame_loss::oversized);
            continue;
        }
        std::memcpy(frame_.data() + length_, bytes, length);
        length_ += length;
        if (dst_)
            --sectors_expected_;
    }
    return true;
}

bool frame_assembly::end(const sink& out)
{
    return close_frame(out, frame_loss::cut_off);
}

std::optional<std::uint32_t> first_frame_time(const std::uint8_t* s)
{
    const int packets = s[0] >> 5;
    const int starts = (s[0] >> 2) & 7;
    std::size_t pos = 1;
    bool begins = false;
    for (int i = 0; i < packets; ++i, pos += 2)
        begins = begins || ((s[pos] & 0x80) != 0 && ((s[pos] >> 3) & 7) == DATA_TYPE_AUDIO);
    if (!begins || starts == 0)
        return std::nullopt;
    return frames_of({s[pos], s[pos + 1], s[pos + 2]});
}

} // namespace sacd
