#pragma once

#include <string>
#include <string_view>

namespace vorn::flac_tool {

// Result of a character-set conversion.
enum class ConversionResult {
    Failed = -1,
    Exact = 0,
    Replaced = 1,        // characters the target cannot hold became "?"
    InvalidInput = 2,    // unreadable input became the fallback character
    UnknownCharset = 3,  // every byte of 0x80 or more became the fallback character
};

struct Conversion {
    std::string text;
    ConversionResult result = ConversionResult::Exact;
};

// The local character set: $CHARSET, or UTF-8 (the encoding of this system's own texts) when unset.
std::string local_charset();

// Converts between two named character sets; names are compared ignoring ASCII case. Known:
// UTF-8, US-ASCII (also ANSI_X3.4-1968), ISO-8859-1 and ISO-8859-2. "fallback" replaces input
// that cannot be read.
Conversion convert_charset(std::string_view text, std::string_view from, std::string_view to, char fallback);

// Local character set -> UTF-8 (unreadable input becomes "#"; under UTF-8, text that is not
// UTF-8 is read as text naming no encoding: platform::text::decodeUndeclaredText).
Conversion utf8_encode_text(std::string_view text);
// UTF-8 -> local character set (unreadable input becomes "?"; under UTF-8, text that is not
// UTF-8 stays the bytes it is).
Conversion utf8_decode_text(std::string_view text);

} // namespace vorn::flac_tool
