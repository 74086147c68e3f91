#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn::test {

// Writes bits most significant first, the mirror of the DST decoder's reader.
class DstBitWriter {
public:
    void put(uint32_t value, int bits);
    void putSigned(int32_t value, int bits) { put(static_cast<uint32_t>(value), bits); }
    void putBit(bool bit) { put(bit ? 1u : 0u, 1); }
    // q zeros, a one, the k low bits of the magnitude, then the sign when the value is not 0.
    void putRice(int value, int k);
    size_t bitCount() const { return bits_; }
    // The bytes so far, the last one padded with zero bits.
    std::vector<uint8_t> bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t bits_ = 0;
};

// Bits putRice would use.
size_t riceBits(int value, int k);

} // namespace vorn::test
