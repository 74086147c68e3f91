#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sacd {

// Copies length bytes of text from start (clamped to the text) through a UTF-8 to wide and
// back round trip: invalid sequences are dropped and the copy ends at its first NUL.
// A length of 512 or more gives an empty string.
std::string bounded_text_copy(std::string_view text, std::size_t start, std::size_t length);

// Every occurrence of pattern replaced (an empty pattern changes nothing).
std::string replace_all(std::string_view text, std::string_view pattern, std::string_view replacement);

// Replaces "  " by " " until no two blanks follow each other.
void collapse_blanks(std::string& text);

// Removes leading and trailing white space.
void trim_spaces(std::string& text);

// Removes every occurrence of each character of set from text; the set's length.
std::size_t remove_chars(std::string& text, std::string_view set);

// One line of a hex dump of data into out (always NUL-terminated within out_size): at most 16
// bytes, 32 when line_width is 32. Groups of 2, 4 or 8 bytes (read in host order) print as 4, 8
// or 16 hex digits separated by blanks; a group size that does not divide the byte count, and
// size 1, give two lower-case digits per byte. with_chars pads the hex part to its full width
// and appends the bytes as characters ('.' for those that are not printable ASCII). The
// characters written, the terminator not counted.
std::size_t hex_dump_line(const std::uint8_t* data, std::size_t length, int line_width, int group_size, char* out,
                          std::size_t out_size, bool with_chars);

// Shortens text to at most max_bytes without splitting a UTF-8 character.
void cut_utf8(std::string& text, std::size_t max_bytes);

} // namespace sacd
