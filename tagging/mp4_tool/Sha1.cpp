/*
 * Computes SHA-1 digests incrementally. sha1_begin sets the chaining words. sha1_add_bytes gathers
 * input into 64-byte blocks in the state's buffer and hands whole blocks to sha1_add_blocks, which
 * compresses them and adds their length to a byte count split over two words. sha1_end pads the
 * tail and writes the 20-byte big-endian digest. sha1_of_buffer and sha1_of_stream run that
 * sequence over memory or over a stdio stream.
 */
#include "tagging/mp4_tool/Sha1.h"

#include <algorithm>
#include <cstring>

namespace vorn::mp4_tool {

namespace {

uint32_t rol(uint32_t v, int n) { return v << n | v >> (32 - n); }

void compress(uint32_t h[5], const uint8_t* block)
{
    // The message schedule: 16 big-endian words taken from the block, extended to 80 by the
    // rotate-and-xor recurrence.
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8
            | block[4 * i + 3];
    for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    // Four rounds of 20 steps, each round with its own mixing function and constant.
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) { f = (b & c) | (~b & d); k = 0x5A827999; }
        else if (i < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1; }
        else if (i < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDC; }
        else { f = b ^ c ^ d; k = 0xCA62C1D6; }
        uint32_t t = rol(a, 5) + f + e + k + w[i];
        e = d; d = c; c = rol(b, 30); b = a; a = t;
    }
    h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e;
}

void put_words(const uint32_t h[5], uint8_t digest[20])
{
    // Each word goes out most significant byte first.
    for (int i = 0; i < 20; ++i) digest[i] = uint8_t(h[i / 4] >> (24 - 8 * (i % 4)));
}

} // namespace

void sha1_begin(sha1_state& s)
{
    s.h[0] = 0x67452301; s.h[1] = 0xEFCDAB89; s.h[2] = 0x98BADCFE; s.h[3] = 0x10325476; s.h[4] = 0xC3D2E1F0;
    s.countLow = s.countHigh = s.buffered = 0;
}

void sha1_add_blocks(const uint8_t* bytes, size_t length, sha1_state& s)
{
    for (size_t off = 0; off + 64 <= length; off += 64) compress(s.h, bytes + off);
    uint32_t before = s.countLow;
    s.countLow += uint32_t(length);
    // The low word's wrap carries into the high word: a low count of 0xFFFFFFC0 plus 64 gives low
    // 0 and adds 1 to the high word.
    s.countHigh += uint32_t(uint64_t(length) >> 32) + (s.countLow < before ? 1 : 0);
}

void sha1_add_bytes(const uint8_t* bytes, size_t length, sha1_state& s)
{
    while (length > 0) {
        // With nothing buffered, whole blocks are compressed straight from the input; only a
        // partial tail is copied into the buffer.
        if (s.buffered == 0 && length >= 64) {
            size_t whole = length & ~size_t(63);
            sha1_add_blocks(bytes, whole, s);
            bytes += whole;
            length -= whole;
            continue;
        }
        size_t take = std::min<size_t>(64 - s.buffered, length);
        std::memcpy(s.buffer + s.buffered, bytes, take);
        s.buffered += uint32_t(take);
        bytes += take;
        length -= take;
        if (s.buffered == 64) {
            sha1_add_blocks(s.buffer, 64, s);
            s.buffered = 0;
        }
    }
}

void sha1_end(sha1_state& s, uint8_t digest[20])
{
    // The message length is the compressed bytes plus those still buffered, and it goes into the
    // padding as bits.
    uint64_t bytes = (uint64_t(s.countHigh) << 32 | s.countLow) + s.buffered;
    uint64_t bits = bytes * 8;
    size_t n = s.buffered;
    s.buffer[n++] = 0x80;
    // The 0x80 marker and the 8-byte length must fit after the data. With 55 bytes buffered, n is
    // 56 and one 64-byte block is enough; with 56 buffered, n is 57 and two blocks are needed,
    // which is why the buffer holds 128.
    size_t total = n + 8 <= 64 ? 64 : 128;
    std::memset(s.buffer + n, 0, total - n);
    for (int i = 0; i < 8; ++i) s.buffer[total - 1 - i] = uint8_t(bits >> (8 * i));
    for (size_t off = 0; off < total; off += 64) compress(s.h, s.buffer + off);
    put_words(s.h, digest);
}

// Writes the chaining words as they stand, with no padding, so the result differs from what
// sha1_end would give.
void sha1_current_digest(const sha1_state& s, uint8_t digest[20]) { put_words(s.h, digest); }

uint8_t* sha1_of_buffer(const uint8_t* bytes, size_t length, uint8_t digest[20])
{
    sha1_state s;
    sha1_begin(s);
    sha1_add_bytes(bytes, length, s);
    sha1_end(s, digest);
    return digest;
}

int sha1_of_stream(std::FILE* file, uint8_t digest[20])
{
    sha1_state s;
    sha1_begin(s);
    uint8_t block[4096];
    for (;;) {
        size_t got = 0;
        // The block is filled before any decision, since fread may return fewer bytes than asked
        // before the stream ends.
        while (got < sizeof block) {
            size_t n = std::fread(block + got, 1, sizeof block - got, file);
            if (n == 0) break;
            got += n;
        }
        if (std::ferror(file)) return 1;
        // A full block goes through the block path. A short one marks the end of the stream and
        // goes through the buffered path before finishing.
        if (got == sizeof block) {
            sha1_add_blocks(block, got, s);
            continue;
        }
        sha1_add_bytes(block, got, s);
        break;
    }
    sha1_end(s, digest);
    return 0;
}

void sha1_print_digest(const uint8_t digest[20])
{
    for (int i = 0; i < 20; ++i) std::printf("%02x", digest[i]);
    std::printf("\n");
}

void bytes_reverse(uint8_t* buffer, size_t length) { std::reverse(buffer, buffer + length); }

} // namespace vorn::mp4_tool
