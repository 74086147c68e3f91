#pragma once

#include <cstddef>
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

// Shortens text to at most max_bytes without splitting a UTF-8 character.
void cut_utf8(std::string& text, std::size_t max_bytes);

} // namespace sacd
