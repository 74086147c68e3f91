/*
 * Packs bits MSB first into a growing byte buffer and writes signed Rice codes; riceBits gives the
 * length putRice writes for the same value and k.
 */
#include "tests/support/DstBitWriter.h"

#include <cstdlib>

namespace vorn::test {

void DstBitWriter::put(uint32_t value, int bits)
{
    for (int i = bits - 1; i >= 0; --i) {
        // A new zero byte is added whenever the bit count reaches a byte boundary, and each bit is
        // OR-ed into place.
        if (bits_ % 8 == 0)
            bytes_.push_back(0);
        if ((value >> i) & 1)
            bytes_.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
        ++bits_;
    }
}

void DstBitWriter::putRice(int value, int k)
{
    // Quotient in zeros ended by a one, then k low bits, then a sign bit (1 for negative) unless
    // zero: -5 with k 1 gives 0 0 1 1 1, five bits, as riceBits returns.
    const unsigned magnitude = static_cast<unsigned>(std::abs(value));
    for (unsigned q = magnitude >> k; q > 0; --q)
        putBit(false);
    putBit(true);
    put(magnitude & ((1u << k) - 1), k);
    if (magnitude != 0)
        putBit(value < 0);
}

size_t riceBits(int value, int k)
{
    const unsigned magnitude = static_cast<unsigned>(std::abs(value));
    return (magnitude >> k) + 1 + static_cast<size_t>(k) + (magnitude != 0 ? 1 : 0);
}

} // namespace vorn::test
