#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace vorn::mp4_tool {

// SHA-1 (FIPS 180-1).
struct sha1_state {
    uint32_t h[5];
    uint32_t countLow;  // byte count, low word
    uint32_t countHigh; // byte count, high word
    uint32_t buffered;
    alignas(4) uint8_t buffer[128];
};

void sha1_begin(sha1_state& state);
void sha1_add_bytes(const uint8_t* bytes, size_t length, sha1_state& state);
// `length` is a multiple of 64.
void sha1_add_blocks(const uint8_t* bytes, size_t length, sha1_state& state);
void sha1_end(sha1_state& state, uint8_t digest[20]);
void sha1_current_digest(const sha1_state& state, uint8_t digest[20]);
uint8_t* sha1_of_buffer(const uint8_t* bytes, size_t length, uint8_t digest[20]);
// 0 done, 1 read error.
int sha1_of_stream(std::FILE* file, uint8_t digest[20]);
void sha1_print_digest(const uint8_t digest[20]);
void bytes_reverse(uint8_t* buffer, size_t length);

} // namespace vorn::mp4_tool
