#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::mp4_tool {

// File access.
uint64_t file_size(const std::string& path);
// Opens and closes; prints the fatal or the continuing message on failure.
bool test_readable(const std::string& path, bool fatal);

// Packed ISO 639-2 language: three 5-bit letters, first letter in bits 10-14.
uint16_t pack_language(std::string_view text, size_t offset = 0);
std::string unpack_language(uint16_t packed);

// Text converters: bytes written, -1 for a missing buffer or size, -2 for malformed input.
int latin1_to_utf8(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize);
int utf8_to_latin1(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize);
int utf16be_to_utf8(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize);
int utf8_to_utf16be(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize);
// Without n (n < 0): the character count; with n: the byte length of the first n characters.
size_t utf8_char_count(std::string_view text, long n = -1);

// Mac time: seconds since 1904-01-01 00:00 UTC.
inline constexpr uint64_t kMacEpochOffset = 2082844800;
uint32_t mac_time_now();
std::string mac_time_text(uint64_t macTime);

// Image type of a picture file: 14 PNG, 13 JPEG, 0 other (with a message).
int image_type(const std::string& path);

// Numbered warnings: prints the message of `code` unless the condition holds.
bool warn_unless(bool condition, int code, const char* text);

// 64-bit xorgens generator (r = 64, s = 53), process-wide, thread-safe.
uint64_t random_u64();

} // namespace vorn::mp4_tool
