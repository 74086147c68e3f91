#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sacd {

// The value of the environment variable CHARSET, else "ISO-8859-1".
std::string default_charset();

// Converts text between two encodings known to iconv (a null name means the default
// character set). Invalid input bytes are skipped; an incomplete sequence at the end stops the
// conversion; an encoding iconv does not know gives an unchanged copy.
std::string convert_charset(std::string_view text, const char* from, const char* to);

// UTF-8 to the default character set, and back.
std::string to_default_charset(std::string_view text);
std::string from_default_charset(std::string_view text);

// A conversion that keeps the text as it is: destination gets source. 0.
int charset_pass_through(const char* source, const char** destination);

// Encoding name of a disc character-set code (low 3 bits used).
const char* disc_charset_name(std::uint8_t code);

// The ISO-8859-1 form of a UTF-8 text; none when the text holds a character that ISO-8859-1
// cannot.
std::optional<std::string> utf8_to_latin1_exact(std::string_view utf8);

// A UTF-8 text as UTF-16 little-endian behind the byte-order mark FF FE, without terminator.
std::string utf8_to_utf16_with_bom(std::string_view utf8);

} // namespace sacd
