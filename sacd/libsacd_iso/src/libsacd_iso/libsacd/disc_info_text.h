#pragma once

#include "libsacd/disc_handle.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace sacd {

// Size of the disc information text, its terminating NUL included, at most.
inline constexpr std::size_t DISC_INFO_TEXT_SIZE = 66112;

// Writes the disc information text, NUL-terminated, into buffer (which must hold
// DISC_INFO_TEXT_SIZE bytes; a smaller buffer gets a text that fits it). Also writes the area
// count to standard output. Returns 0, or -1 without a handle (buffer untouched).
int disc_info_text(const disc_handle* handle, std::span<char> buffer);

// The text itself, shorter than limit bytes: when the full text would not fit, every disc text
// and title is shortened alike until it does.
std::string disc_info_text_string(const disc_handle& handle, std::size_t limit = DISC_INFO_TEXT_SIZE);

// A UTF-8 text made safe inside a JSON string: '"' becomes '\'', '\\' is escaped, every other
// ASCII byte outside '!' to 'z' becomes a blank; characters from U+00A0 up are kept, while the
// controls U+0080 to U+009F and each byte that is not well-formed UTF-8 become a blank.
std::string disc_info_clean_text(std::string_view text);

} // namespace sacd
