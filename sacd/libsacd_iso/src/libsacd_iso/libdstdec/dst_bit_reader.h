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

    // Next n bits (0 to the width of value) as an unsigned number; false for a negative n, one
    // wider than value or past the end (value is then 0).
    bool read(int n, uint8_t& value);
    bool read(int n, uint32_t& value);
    bool read(int n, uint64_t& value);
    // Next n bits (1 to the width of value) as a two's-complement number.
    bool read_signed(int n, int16_t& value);
    bool read_signed(int n, int32_t& value);
    // The next count items of size bytes each, from the current bit on; false past the end (out
    // then holds nothing read).
    bool read_bytes(size_t size, size_t count, uint8_t* out);

    // Back to the first bit of the frame.
    void reset();
    // Forgets the frame's size and position: 0, or -1 while the copy of a frame is still held
    // in data (empty it first), and the reader stays as it was.
    int clear();

    // Bits consumed so far.
    size_t position() const { return next_byte * 8 - static_cast<size_t>(bits_left); }
    size_t size_bits() const { return size * 8; }

private:
    bool read_bits(int n, int width, uint64_t& value);
};

// Number of base-2 digits of x (0 for 0).
int dst_bit_length(uint32_t x);
