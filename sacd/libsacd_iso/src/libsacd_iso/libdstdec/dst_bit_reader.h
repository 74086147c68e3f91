#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Most-significant-bit-first reader over a private copy of one DST frame.
struct dst_bit_reader {
    std::vector<uint8_t> data;
    size_t size = 0;         // bytes
    size_t next_byte = 0;    // index of the byte after the current one
    int bits_left = 0;       // bits not yet handed out of the current byte
    uint8_t current = 0;

    // Copies the frame; the reader starts at its first bit.
    void load(const uint8_t* bytes, size_t length);

    // Next n bits (0 to 32) as an unsigned number; false for a negative n or past the end.
    bool read(int n, uint32_t& value);
    // Next n bits (1 to 32) as a two's-complement number.
    bool read_signed(int n, int32_t& value);

    // Bits consumed so far.
    size_t position() const { return next_byte * 8 - static_cast<size_t>(bits_left); }
    size_t size_bits() const { return size * 8; }
};

// Number of base-2 digits of x (0 for 0).
int dst_bit_length(uint32_t x);
