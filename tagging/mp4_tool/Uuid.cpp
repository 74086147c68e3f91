/*
 * Makes, formats and parses the tool's uuids. A name-based uuid hashes the namespace (turned into
 * file byte order) and the name with SHA-1, sets the version-5 and variant bits, keeps the first
 * 16 digest bytes and turns them back into host form. The tool's own namespace is itself derived
 * this way from the nil uuid and kNamespaceName, and uuid_for_atom_name uses it for four-byte atom
 * names. Random uuids carry version 4. Formatting and parsing go between host form and the usual
 * 36-character text.
 */
#include "tagging/mp4_tool/Uuid.h"

#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/Sha1.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace vorn::mp4_tool {

namespace {

uuid_host from_bytes(const uint8_t* b)
{
    uuid_host u;
    // The 16 bytes are copied as they are, with no byte-order change.
    std::memcpy(&u, b, 16);
    return u;
}

uuid_host namespace_uuid()
{
    uuid_host nil {};
    return uuid_from_name_sha1(nil, reinterpret_cast<const uint8_t*>(kNamespaceName.data()), kNamespaceName.size());
}

int hex_value(char c)
{
    c = char(std::tolower(uint8_t(c)));
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

void uuid_swap_byte_order(uint8_t* u)
{
    // Example: bytes 00 01 02 03 04 05 06 07 become 03 02 01 00 05 04 07 06. Applying the swap
    // twice restores the input.
    std::reverse(u, u + 4);
    std::reverse(u + 4, u + 6);
    std::reverse(u + 6, u + 8);
}

uint8_t uuid_version_of(const uint8_t* fileOrder, const uuid_host* host)
{
    // In file order the version is the high nibble of byte 6; in host form it is the top four bits
    // of time_hi_and_version. With neither given, the result is 0.
    if (fileOrder) return uint8_t(fileOrder[6] >> 4);
    if (host) return uint8_t(host->time_hi_and_version >> 12);
    return 0;
}

uuid_host uuid_from_name_sha1(const uuid_host& ns, const uint8_t* name, size_t length)
{
    uint8_t nsBytes[16];
    std::memcpy(nsBytes, &ns, 16);
    uuid_swap_byte_order(nsBytes);
    sha1_state s;
    sha1_begin(s);
    sha1_add_bytes(nsBytes, 16, s);
    sha1_add_bytes(name, length, s);
    uint8_t digest[20];
    sha1_end(s, digest);
    // Puts version 5 in the high nibble of byte 6 and the 10xx variant in byte 8, then turns the
    // bytes into host form. Only the first 16 of the 20 digest bytes are kept.
    digest[6] = uint8_t((digest[6] & 0x0F) | 0x50);
    digest[8] = uint8_t((digest[8] & 0x3F) | 0x80);
    uuid_swap_byte_order(digest);
    return from_bytes(digest);
}

void uuid_for_atom_name(const uint8_t* name4, uint8_t out17[17])
{
    uuid_host u = uuid_from_name_sha1(namespace_uuid(), name4, 4);
    std::memcpy(out17, &u, 16);
    // The 17th byte is a terminating zero.
    out17[16] = 0;
}

void uuid_random(uuid_host& out)
{
    // Only the low 32 bits of each of the four random values are used.
    uint32_t r1 = uint32_t(random_u64()), r2 = uint32_t(random_u64()), r3 = uint32_t(random_u64()),
             r4 = uint32_t(random_u64());
    out.time_low = r1;
    out.time_mid = uint16_t(r2 >> 16);
    out.node[0] = uint8_t(r2 >> 8);
    out.node[1] = uint8_t(r2);
    for (int i = 0; i < 4; ++i) out.node[2 + i] = uint8_t(r3 >> (24 - 8 * i));
    out.clock_seq_low = uint8_t(r4 >> 8);
    // Sets the 10xx variant and version 4. The remaining bits come from r4's low 6 bits, bits 8-15
    // and bits 16-27.
    out.clock_seq_hi_and_reserved = uint8_t((r4 & 0x3F) | 0x80);
    out.time_hi_and_version = uint16_t(((r4 >> 16) & 0x0FFF) | 0x4000);
}

void uuid_format(const uuid_host& u, char text[37])
{
    // The fields are printed as numbers, so host form gives the usual text with byte order
    // handled. 36 characters plus the terminator fill the 37.
    std::snprintf(text, 37, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", u.time_low, u.time_mid,
        u.time_hi_and_version, u.clock_seq_hi_and_reserved, u.clock_seq_low, u.node[0], u.node[1], u.node[2],
        u.node[3], u.node[4], u.node[5]);
}

void uuid_print(const uuid_host& u, bool newline)
{
    char text[37];
    uuid_format(u, text);
    std::fputs(text, stdout);
    if (newline) std::fputs("\n", stdout);
}

uint8_t uuid_scan(std::string_view text, uint8_t out16[16])
{
    std::string copy(text);
    uint8_t count = 0;
    size_t i = 0;
    while (i < copy.size() && count < 16) {
        // Only one dash is skipped before each hex pair. A second dash, an odd digit at the end,
        // or any non-hex character ends the scan.
        if (copy[i] == '-') ++i;
        if (i + 1 >= copy.size()) break;
        int hi = hex_value(copy[i]), lo = hex_value(copy[i + 1]);
        if (hi < 0 || lo < 0) break;
        out16[count++] = uint8_t(hi << 4 | lo);
        i += 2;
    }
    // Only a full 16 bytes are turned into host form. A shorter result stays in text order, and
    // the caller learns this from the returned count.
    if (count == 16) uuid_swap_byte_order(out16);
    return count;
}

void uuid_print_namespace_demo()
{
    uuid_print(namespace_uuid(), true);
    std::fputs("uuid for 'cprt' in VM namespace: ", stdout);
    uint8_t out[17];
    uuid_for_atom_name(reinterpret_cast<const uint8_t*>("cprt"), out);
    uuid_print(from_bytes(out), true);
}

} // namespace vorn::mp4_tool
