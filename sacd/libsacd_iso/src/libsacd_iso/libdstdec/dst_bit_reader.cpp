/*
 * Reads a private copy of a DST frame, most-significant bit first. load copies the bytes and
 * resets the position. Every read goes through read_bits, which checks the width and the bits left
 * before it takes any, and reset or clear rewind the reader.
 */
#include "dst_bit_reader.h"

#include <cstdio>

void dst_bit_reader::load(const uint8_t* bytes, size_t length)
{
    data.assign(bytes, bytes + length);
    size = length;
    next_byte = 0;
    bits_left = 0;
    current = 0;
}

bool dst_bit_reader::read_bits(int n, int width, uint64_t& value)
{
    value = 0;
    if (n < 0) {
        std::fputs("\nERROR: a negative number of bits allocated\n", stderr);
        return false;
    }
    // These checks run before any bit is taken, so a failed read leaves the position unchanged; n
    // of 0 returns 0 and succeeds.
    if (n > width || position() + static_cast<size_t>(n) > size_bits())
        return false;
    uint64_t v = 0;
    while (n > 0) {
        if (bits_left == 0) {
            current = data[next_byte++];
            bits_left = 8;
        }
        const int take = n < bits_left ? n : bits_left;
        const int shift = bits_left - take;
        // Takes the highest unread bits of current. With bytes 0xB4 and 0xC0, reading 3 bits gives
        // 101 = 5; reading 7 more takes the remaining 10100 and then 11 from the next byte, giving
        // 83.
        v = (v << take) | ((current >> shift) & ((1u << take) - 1));
        bits_left -= take;
        n -= take;
    }
    value = v;
    return true;
}

bool dst_bit_reader::read(int n, uint8_t& value)
{
    uint64_t v = 0;
    const bool ok = read_bits(n, 8, v);
    value = static_cast<uint8_t>(v);
    return ok;
}

bool dst_bit_reader::read(int n, uint32_t& value)
{
    uint64_t v = 0;
    const bool ok = read_bits(n, 32, v);
    value = static_cast<uint32_t>(v);
    return ok;
}

bool dst_bit_reader::read(int n, uint64_t& value)
{
    return read_bits(n, 64, value);
}

namespace {

// The two's-complement value of the n-bit number u (1 <= n <= 32).
int64_t signed_of(uint64_t u, int n)
{
    const int64_t v = static_cast<int64_t>(u);
    // For example, with n = 4 and u = 14: 14 is at least 8, so the value is 14 - 16 = -2.
    return v >= (int64_t{1} << (n - 1)) ? v - (int64_t{1} << n) : v;
}

} // namespace

bool dst_bit_reader::read_signed(int n, int16_t& value)
{
    uint64_t u = 0;
    value = 0;
    if (n < 1 || !read_bits(n, 16, u))
        return false;
    value = static_cast<int16_t>(signed_of(u, n));
    return true;
}

bool dst_bit_reader::read_signed(int n, int32_t& value)
{
    uint64_t u = 0;
    value = 0;
    if (n < 1 || !read_bits(n, 32, u))
        return false;
    value = static_cast<int32_t>(signed_of(u, n));
    return true;
}

bool dst_bit_reader::read_bytes(size_t item_size, size_t count, uint8_t* out)
{
    // Bounding count first keeps item_size * count from overflowing; an item_size of 0 reads
    // nothing and succeeds.
    if (item_size != 0 && count > size / item_size)
        return false;
    const size_t bytes = item_size * count;
    if (position() + bytes * 8 > size_bits())
        return false;
    for (size_t i = 0; i < bytes; ++i) {
        uint8_t byte = 0;
        read(8, byte);
        out[i] = byte;
    }
    return true;
}

void dst_bit_reader::reset()
{
    next_byte = 0;
    bits_left = 0;
    current = 0;
}

int dst_bit_reader::clear()
{
    if (!data.empty())
        return -1;
    size = 0;
    reset();
    return 0;
}

int dst_bit_length(uint32_t x)
{
    int n = 0;
    while (x != 0) {
        ++n;
        x >>= 1;
    }
    return n;
}
