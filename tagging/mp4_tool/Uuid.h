#pragma once

#include <cstdint>
#include <string_view>

namespace vorn::mp4_tool {

// A uuid in host form: the three integer fields in the processor's byte order.
struct uuid_host {
    uint32_t time_low;
    uint16_t time_mid;
    uint16_t time_hi_and_version;
    uint8_t clock_seq_hi_and_reserved;
    uint8_t clock_seq_low;
    uint8_t node[6];
};
static_assert(sizeof(uuid_host) == 16);

// The 20-character name the tool's namespace is derived from.
inline constexpr std::string_view kNamespaceName = "vornmp4.halvoran.tag";

// Reverses bytes 0-3, 4-5 and 6-7: file order <-> host form (little-endian host).
void uuid_swap_byte_order(uint8_t* uuid16);
uint8_t uuid_version_of(const uint8_t* fileOrder, const uuid_host* host);
uuid_host uuid_from_name_sha1(const uuid_host& ns, const uint8_t* name, size_t length);
// The tool's uuid for a four-byte atom name, host form, then a zero byte (17 bytes).
void uuid_for_atom_name(const uint8_t* name4, uint8_t out17[17]);
void uuid_random(uuid_host& out);
void uuid_print(const uuid_host& uuid, bool newline);
void uuid_format(const uuid_host& uuid, char text[37]);
uint8_t uuid_scan(std::string_view text, uint8_t out16[16]);
void uuid_print_namespace_demo();

} // namespace vorn::mp4_tool
