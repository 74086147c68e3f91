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

bool dst_bit_reader::read(int n, uint32_t& value)
{
    value = 0;
    if (n < 0) {
        std::fputs("\nERROR: a negative number of bits allocated\n", stderr);
        return false;
    }
    if (n > 32 || position() + static_cast<size_t>(n) > size_bits())
        return false;
    uint64_t v = 0;
    while (n > 0) {
        if (bits_left == 0) {
            current = data[next_byte++];
            bits_left = 8;
        }
        const int take = n < bits_left ? n : bits_left;
        const int shift = bits_left - take;
        v = (v << take) | ((current >> shift) & ((1u << take) - 1));
        bits_left -= take;
        n -= take;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

bool dst_bit_reader::read_signed(int n, int32_t& value)
{
    uint32_t u = 0;
    value = 0;
    if (n < 1 || !read(n, u))
        return false;
    const int64_t v = u;
    value = static_cast<int32_t>(v >= (int64_t{1} << (n - 1)) ? v - (int64_t{1} << n) : v);
    return true;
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
