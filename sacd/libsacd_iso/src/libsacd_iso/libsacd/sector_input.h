#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace sacd {

inline constexpr std::size_t SECTOR_SIZE = 2048;

// An opened source of 2048-byte sectors; destroying it closes it.
class sector_input {
public:
    virtual ~sector_input() = default;

    // Reads buffer.size() / SECTOR_SIZE sectors from first_sector on.
    // Returns the whole sectors read (fewer at the end of the source), negative on a read error.
    virtual int read_sectors(std::uint32_t first_sector, std::span<std::uint8_t> buffer) = 0;
    // Size of the source in whole sectors.
    virtual std::uint32_t total_sectors() const = 0;
    // The bytes of a last sector the source holds only part of (0: it ends on a sector's end).
    virtual std::uint32_t partial_sector_bytes() const { return 0; }
};

class input_stop;

// Opens a sector input on a path; none on failure (the input writes its own messages). stop
// (none: no stop) ends the input's waits for a sector server when it is requested.
using sector_input_open = std::unique_ptr<sector_input> (*)(const char* path, const input_stop* stop);

enum class sector_input_kind { file = 0, network = 1 };

// Openers by kind. An empty slot is an input that is not available.
extern const std::array<sector_input_open, 2> sector_input_table;

// True for the exact form a.b.c.d:port (four decimal numbers 0-255, a port 1-65535).
bool is_network_sector_path(const char* path);

// The input for a path: the network input only for a path that is not an existing file
// and has the network form; the file input otherwise.
sector_input_kind select_sector_input(const char* path);

} // namespace sacd
