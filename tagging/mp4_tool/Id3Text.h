#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::mp4_tool {

// Bytes of one terminator: two for the UTF-16 encodings, else one.
size_t terminator_width(uint8_t encoding);
// UTF-8 text in an ID3v2 encoding (UTF-16 with a mark is little-endian after FF FE); none when
// the text is not well-formed or does not fit Latin-1.
std::optional<std::vector<uint8_t>> id3_text_from_utf8(std::string_view utf8, uint8_t encoding);
// Stored text as UTF-8; a mark FE FF or FF FE of a UTF-16 text picks its byte order.
std::string id3_text_to_utf8(const std::vector<uint8_t>& bytes, uint8_t encoding);
// Adds a zero byte unless the text ends with one; an empty text becomes one zero byte.
void terminate_single(std::vector<uint8_t>& text);
// Adds a zero unit unless the text ends with one; an empty text becomes 00 00 (FF FE 00 00 for
// encoding 1).
void terminate_utf16(std::vector<uint8_t>& text, uint8_t encoding);
// "latin1", "utf8", "utf16be" or "utf16le" (encoding 1 with the mark FF FE).
const char* encoding_name(uint8_t encoding, const std::vector<uint8_t>& field);
// 1 for FF FE, 13 for FE FF, else 0.
int bom_kind(const uint8_t* two);

} // namespace vorn::mp4_tool
