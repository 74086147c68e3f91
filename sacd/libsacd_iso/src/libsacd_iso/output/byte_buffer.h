/*
 * Collects file bytes in a vector. Writers append identifiers, raw bytes and integers of a given
 * width. A chunk size not yet known is written as zero and overwritten later with be_at once the
 * chunk's length is measured. pad_even adds the zero byte that keeps chunks at even lengths.
 */
#pragma once

// A growing byte buffer with big- and little-endian writers for file headers and chunks.

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace sacd {

class byte_buffer {
public:
    std::vector<std::uint8_t> bytes;

    std::size_t size() const { return bytes.size(); }
    const std::uint8_t* data() const { return bytes.data(); }
    void clear() { bytes.clear(); }

    void put(std::string_view text) { bytes.insert(bytes.end(), text.begin(), text.end()); }
    void put(const std::uint8_t* data, std::size_t n) { bytes.insert(bytes.end(), data, data + n); }
    void put8(std::uint8_t v) { bytes.push_back(v); }
    void pad_even()
    {
        if (bytes.size() % 2)
            bytes.push_back(0);
    }

    void be(std::uint64_t v, int width)
    {
        // Writes the low width bytes of v, most significant first: be(0x0102, 2) appends 01 02,
        // while le(0x0102, 2) appends 02 01.
        for (int i = width - 1; i >= 0; --i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void le(std::uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // Overwrites width bytes at offset.
    void be_at(std::size_t offset, std::uint64_t v, int width)
    {
        // The bytes from offset to offset + width must already exist; this only rewrites them.
        for (int i = 0; i < width; ++i)
            bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * (width - 1 - i)));
    }
};

} // namespace sacd
