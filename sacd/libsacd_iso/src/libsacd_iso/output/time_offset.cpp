/*
 * Measures how far an area's frame time codes run ahead of its first track's start time, by
 * reading the area's first sector and comparing the code of the first frame that begins there with
 * the first start time.
 */
#include "output/time_offset.h"

#include "libsacd/scarletbook_read.h"
#include "libsacd/sector_input.h"
#include "output/frame_assembly.h"
#include "output/track_ranges.h"

#include <vector>

namespace sacd {

std::int64_t area_time_offset(const disc_handle& handle, const area_info& area)
{
    if (!track_ranges::times_usable(area) || area.track_start_time.empty())
        return 0;
    std::vector<std::uint8_t> sector(SECTOR_SIZE);
    if (disc_reader_read_sectors(handle.reader, area.toc.track_start, sector) != 1)
        return 0;
    const std::int64_t first = first_frame_time(sector.data()).value_or(0);
    const std::int64_t start = frames_of(area.track_start_time[0]);
    return first > start ? first - start : 0;
}

} // namespace sacd
