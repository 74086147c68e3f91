#pragma once

#include "libsacd/sector_input.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace vorn::test {

// Sectors from bytes in memory (not copied: they must outlive the input); sector firstSector
// of the image is byte 0 of the data, sectors before it read as zeros. A read error can be
// simulated from a sector on.
class MemorySectorInput final : public sacd::sector_input {
public:
    explicit MemorySectorInput(std::string_view data, std::uint32_t firstSector = 0,
                               std::uint32_t failFrom = UINT32_MAX);

    int read_sectors(std::uint32_t first_sector, std::span<std::uint8_t> buffer) override;
    std::uint32_t total_sectors() const override;

private:
    std::string_view data_;
    std::uint32_t firstSector_;
    std::uint32_t failFrom_;
};

} // namespace vorn::test
