/*
 * Reads an area's frames without producing audio. The offset of the first frame's time code is
 * learned from the area's first sector. Every sector of the area is then fed, in blocks, to a
 * frame_assembly whose sink discards the data, so only the assembly's frame records remain. Those
 * records, together with the offset, are turned into per-track accounts.
 */
#include "output/area_scan.h"

#include "libsacd/scarletbook_read.h"
#include "libsacd/sector_input.h"
#include "output/frame_assembly.h"
#include "output/track_ranges.h"

#include <algorithm>
#include <cstdio>

namespace sacd {

namespace {

// 512 sectors of 2048 bytes: a one-mebibyte read buffer per scan.
constexpr std::uint32_t SCAN_BLOCK_SECTORS = 512;

} // namespace

std::int64_t area_time_offset(const disc_handle& handle, const area_info& area)
{
    std::vector<std::uint8_t> sector(SECTOR_SIZE);
    if (disc_reader_read_sectors(handle.reader, area.toc.track_start, sector) != 1)
        return 0;
    return first_frame_time(sector.data()).value_or(0);
}

std::optional<std::vector<track_account>> scan_area(const disc_handle& handle, int area, const std::atomic<bool>& stop)
{
    const area_info& info = handle.area[static_cast<std::size_t>(area)];
    // An area without tracks yields an empty account list rather than none, so callers can tell it
    // apart from a failed read.
    if (info.track_start.empty())
        return std::vector<track_account>{};
    track_ranges ranges(info);
    const std::int64_t offset = area_time_offset(handle, info);
    ranges.set_time_offset(offset);
    frame_assembly assembly(info.toc.channel_count, ranges, frame_assembly::ALL_TRACKS);
    // The sink accepts and drops every frame; the scan needs only the records the assembly keeps.
    const frame_assembly::sink sink{[](const std::uint8_t*, std::size_t) { return true; }, {}};

    std::vector<std::uint8_t> buffer(std::size_t{SCAN_BLOCK_SECTORS} * SECTOR_SIZE);
    // Held in 64 bits so that track_end + 1 cannot wrap when track_end is the largest 32-bit
    // sector number.
    const std::uint64_t end = std::uint64_t{info.toc.track_end} + 1;
    for (std::uint64_t sector = info.toc.track_start; sector < end && !stop;) {
        const auto block = static_cast<std::uint32_t>(std::min<std::uint64_t>(SCAN_BLOCK_SECTORS, end - sector));
        const std::span<std::uint8_t> span(buffer.data(), std::size_t{block} * SECTOR_SIZE);
        if (disc_reader_read_sectors(handle.reader, static_cast<std::uint32_t>(sector), span) != static_cast<int>(block)) {
            // A read cut short by a stop request is not reported as an error.
            if (!stop)
                std::fprintf(stderr, "Read error in sectors %llu to %llu\n", static_cast<unsigned long long>(sector),
                             static_cast<unsigned long long>(sector + block - 1));
            return std::nullopt;
        }
        for (std::uint32_t i = 0; i < block; ++i)
            assembly.sector(buffer.data() + std::size_t{i} * SECTOR_SIZE, static_cast<std::uint32_t>(sector + i), sink);
        sector += block;
    }
    // The loop also ends on stop, so a stopped scan is told apart from a finished one here, before
    // the assembly's end is run.
    if (stop)
        return std::nullopt;
    assembly.end(sink);
    return account_tracks(info, offset, assembly.records(), 0, static_cast<int>(info.track_start.size()) - 1);
}

} // namespace sacd
