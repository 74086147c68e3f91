/*
 * Serves sector reads from an in-memory byte view, mapping byte 0 to sector firstSector,
 * zero-filling sectors before it and returning -1 once a read reaches failFrom.
 */
#include "tests/sacd/MemorySectorInput.h"

#include <algorithm>
#include <cstring>

namespace vorn::test {

MemorySectorInput::MemorySectorInput(std::string_view data, std::uint32_t firstSector, std::uint32_t failFrom)
    : data_(data), firstSector_(firstSector), failFrom_(failFrom)
{
}

int MemorySectorInput::read_sectors(std::uint32_t first_sector, std::span<std::uint8_t> buffer)
{
    const std::uint64_t count = buffer.size() / sacd::SECTOR_SIZE;
    std::uint64_t done = 0;
    // Stops at the image end, so a read running past it returns fewer sectors than the buffer
    // holds.
    for (; done < count && first_sector + done < total_sectors(); ++done) {
        const std::uint64_t sector = first_sector + done;
        // Sectors read before the failing one are already in the buffer, but the whole call still
        // reports -1.
        if (sector >= failFrom_)
            return -1;
        std::uint8_t* out = buffer.data() + done * sacd::SECTOR_SIZE;
        if (sector < firstSector_) {
            std::memset(out, 0, sacd::SECTOR_SIZE);
            continue;
        }
        // With firstSector 16, sector 18 copies from byte 2 * SECTOR_SIZE of the data.
        const std::size_t at = (sector - firstSector_) * sacd::SECTOR_SIZE;
        std::memcpy(out, data_.data() + at, sacd::SECTOR_SIZE);
    }
    return static_cast<int>(done);
}

std::uint32_t MemorySectorInput::total_sectors() const
{
    return firstSector_ + static_cast<std::uint32_t>(data_.size() / sacd::SECTOR_SIZE);
}

} // namespace vorn::test
