/*
 * Reads and writes big-endian 16-, 24-, 32- and 64-bit integers at raw byte pointers, and converts
 * four-character codes to and from 32-bit numbers; each pointer must have enough bytes behind it.
 */
#pragma once

#include <cstdint>
#include <string>

namespace vorn::mp4_tool {

// Big-endian values in memory buffers.
inline uint16_t read_be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t read_be24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]); }
inline uint32_t read_be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline uint64_t read_be64(const uint8_t* p) { return uint64_t(read_be32(p)) << 32 | read_be32(p + 4); }

inline void write_be16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void write_be32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}
inline void write_be64(uint8_t* p, uint64_t v)
{
    write_be32(p, uint32_t(v >> 32));
    write_be32(p + 4, uint32_t(v));
}

// A four-character code as a 32-bit big-endian number, and back as its four characters.
constexpr uint32_t four_cc(const char (&s)[5])
{
    // Each char is cast to uint8_t first, so a byte of 0x80 or above is not sign-extended;
    // four_cc("ftyp") gives 0x66747970.
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8
        | uint32_t(uint8_t(s[3]));
}
inline std::string four_cc(uint32_t v)
{
    std::string t(4, ' ');
    for (int i = 0; i < 4; ++i) t[size_t(i)] = char(v >> (24 - 8 * i));
    return t;
}

} // namespace vorn::mp4_tool
