#pragma once

// Big-endian numbers in bytes read from images and tags.

#include <cstdint>

namespace sacd {

inline std::uint16_t read_be16(const std::uint8_t* b)
{
    return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}

inline std::uint32_t read_be24(const std::uint8_t* b)
{
    return static_cast<std::uint32_t>(b[0]) << 16 | static_cast<std::uint32_t>(b[1]) << 8 | b[2];
}

inline std::uint32_t read_be32(const std::uint8_t* b)
{
    return static_cast<std::uint32_t>(b[0]) << 24 | read_be24(b + 1);
}

} // namespace sacd
