#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// The bytes are well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool isValidUtf8(std::string_view bytes);
// Length of the well-formed UTF-8 sequence that starts at `at` (below the size), with its
// character in `c`; 0 when the bytes there are not one.
std::size_t utf8SequenceAt(std::string_view bytes, std::size_t at, char32_t& c);
// Appends the character in UTF-8. Values that are no character (surrogates, U+110000 up to
// 0x1FFFFF) are encoded by the same pattern, which the search's folding relies on.
void appendUtf8(std::string& out, char32_t c);

// A control character: C0 (tab and line ends included), DEL or C1 (U+0080 to U+009F).
bool isControlCharacter(char32_t c);
// The bytes hold a control character: a C0 byte, DEL, or a C1 control in its UTF-8 form.
bool holdsControlCharacter(std::string_view bytes);

// The bytes begin with a UTF-16 byte-order mark of either order (FF FE, FE FF).
bool hasUtf16Mark(std::string_view bytes);
// UTF-16 text after its byte-order mark (hasUtf16Mark) as UTF-8, without the mark; nullopt when
// it does not convert (a lone surrogate, a character cut short).
std::optional<std::string> fromMarkedUtf16(std::string_view bytes);
// The bytes without a leading UTF-8 byte-order mark.
std::string_view withoutUtf8Mark(std::string_view bytes);

// The UTF-8 text can be written in ISO 8859-1 without loss.
bool isLatin1Encodable(std::string_view utf8);
// The UTF-8 text in ISO 8859-1; nullopt when it holds a character Latin-1 lacks or is not UTF-8.
std::optional<std::string> toLatin1(std::string_view utf8);
// ISO 8859-1 bytes as UTF-8 (every byte is a character).
std::string fromLatin1(std::string_view latin1);
// Windows-1252 bytes as UTF-8 (every byte is a character; the five bytes the code page leaves
// unassigned become the control characters of the same value, as Windows reads them).
std::string fromWindows1252(std::string_view bytes);

// Any conversion iconv knows, e.g. convert(bytes, "SHIFT_JIS", "UTF-8"). nullopt when a
// character cannot be converted, the input is malformed or the encodings are unknown.
std::optional<std::string> convert(std::string_view bytes, const char* from, const char* to);

} // namespace platform::text
