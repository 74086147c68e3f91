#include "output/frame_assembly.h"

#include "libsacd/disc_handle.h"
#include "libsacd/sector_input.h"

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

frame_assembly::frame_assembly(int channels, std::optional<time_window> window)
    : dsd_frame_bytes_(static_cast<std::size_t>(channels) * DSD_BYTES_PER_CHANNEL), window_(window),
      frame_(FRAME_BUFFER_SIZE)
{
}

bool frame_assembly::belongs(std::uint32_t time, bool boundary) const
{
    if (window_)
        return time >= window_->first && time < window_->end;
    return !boundary;
}

bool frame_assembly::complete() const
{
    if (length_ == 0)
        return false;
    return dst_ ? sectors_expected_ == 0 : length_ == dsd_frame_bytes_;
}

bool frame_assembly::close_frame(const deliver_fn& deliver)
{
    const bool ready = in_progress_ && complete();
    in_progress_ = false;
    return !ready || deliver(frame_.data(), length_);
}

bool frame_assembly::sector(const std::uint8_t* s, bool boundary, const deliver_fn& deliver)
{
    const std::uint8_t header = s[0];
    const int packets = header >> 5;
    const int starts = (header >> 2) & 7;
    const bool dst = header & 1;

    std::size_t pos = 1;
    packet_entry entries[7];
    for (int i = 0; i < packets; ++i, pos += 2)
        entries[i] = {(s[pos] & 0x80) != 0, (s[pos] >> 3) & 7, static_cast<std::size_t>(s[pos] & 7) << 8 | s[pos + 1]};
    int spans[7] = {};
    std::uint32_t times[7] = {};
    for (int i = 0; i < starts; ++i) {
        times[i] = frames_of({s[pos], s[pos + 1], s[pos + 2]});
        if (dst) {
            spans[i] = (s[pos + 3] >> 2) & 31;
            pos += 4;
        } else {
            pos += 3;
        }
    }

    int next_entry = 0;
    for (int i = 0; i < packets && pos < SECTOR_SIZE; ++i) {
        // A length beyond the sector is clipped to it; later packets of the sector are lost.
        const std::size_t length = std::min(entries[i].length, SECTOR_SIZE - pos);
        const std::uint8_t* bytes = s + pos;
        pos += length;
        if (entries[i].data_type != DATA_TYPE_AUDIO)
            continue;
        if (entries[i].frame_start) {
            const int span = next_entry < starts ? spans[next_entry] : 0;
            const std::uint32_t time = next_entry < starts ? times[next_entry] : 0;
            ++next_entry;
            if (!close_frame(deliver))
                return false;
            if (!belongs(time, boundary))
                continue;
            length_ = 0;
            dst_ = dst;
            sectors_expected_ = span;
            in_progress_ = true;
        }
        if (!in_progress_)
            continue;
        if (length_ + length > FRAME_BUFFER_SIZE - 1) {
            in_progress_ = false;
            continue;
        }
        std::memcpy(frame_.data() + length_, bytes, length);
        length_ += length;
        if (dst_)
            --sectors_expected_;
    }
    return true;
}

bool frame_assembly::end(const deliver_fn& deliver)
{
    return close_frame(deliver);
}

} // namespace sacd
