/*
 * Text and number helpers for tag data. They measure terminated strings in the byte encodings (0
 * and 3) or the two-byte encodings (1 and 2), convert UTF-16 to UTF-8, split tokens, search an
 * atom's bytes in the source file, convert 16.16 fixed-point values and format a UTC timestamp.
 */
#include "tagging/mp4_tool/Helpers.h"

#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/SourceFile.h"

#include <cmath>
#include <ctime>

namespace vorn::mp4_tool {

namespace {

bool utf16_encoding(int encoding) { return encoding == 1 || encoding == 2; }
bool byte_encoding(int encoding) { return encoding == 0 || encoding == 3; }

// Offset of the first terminator within the limit, or the limit (rounded down to whole units).
size_t terminator_offset(const uint8_t* text, size_t limit, int encoding)
{
    if (byte_encoding(encoding)) {
        size_t i = 0;
        while (i < limit && text[i] != 0) ++i;
        return i;
    }
    // Two-byte encodings stop only on a zero pair and step by whole units, so a 5-byte limit with
    // no terminator gives 4.
    size_t i = 0;
    while (i + 2 <= limit && (text[i] | text[i + 1]) != 0) i += 2;
    return i;
}

} // namespace

size_t text_length_by_encoding(const uint8_t* text, size_t limit, int encoding)
{
    // A null text or an unknown encoding measures 0.
    if (!text || (!byte_encoding(encoding) && !utf16_encoding(encoding))) return 0;
    return terminator_offset(text, limit, encoding);
}

int terminated_by_encoding(const uint8_t* text, size_t limit, int encoding)
{
    if (!text || (!byte_encoding(encoding) && !utf16_encoding(encoding))) return 0;
    const size_t at = terminator_offset(text, limit, encoding);
    const int width = utf16_encoding(encoding) ? 2 : 1;
    // Gives the terminator's width when one lies inside the limit, else 0. With limit 4 in
    // encoding 3, "ab\0x" gives 1 and "abcd" gives 0.
    return at + size_t(width) <= limit ? width : 0;
}

std::vector<uint16_t> utf16_units(const uint8_t* text, size_t n)
{
    std::vector<uint16_t> units(n);
    // Big-endian pairs: bytes 0x00 0x41 give 0x0041.
    for (size_t i = 0; i < n; ++i) units[i] = uint16_t(text[2 * i] << 8 | text[2 * i + 1]);
    return units;
}

size_t utf16_length(const uint8_t* text, size_t byteLimit)
{
    return terminator_offset(text, byteLimit, 2) / 2;
}

std::string utf16_text_to_utf8(const uint8_t* text, size_t textBytes, size_t outSize)
{
    if (!text || textBytes < 2 || outSize < 2) return {};
    std::vector<uint8_t> out(outSize - 1);
    // The first two bytes are skipped, and the output holds at most outSize - 1 bytes; a count
    // that is not positive gives empty text.
    const int n = utf16be_to_utf8(out.data(), out.size(), text + 2, textBytes - 2);
    return n > 0 ? std::string(out.begin(), out.begin() + n) : std::string();
}

std::string_view next_token(std::optional<std::string_view>& cursor, std::string_view delimiters)
{
    if (!cursor) return {};
    const std::string_view text = *cursor;
    const size_t at = text.find_first_of(delimiters);
    // With no delimiter left, the rest is returned and the cursor cleared. Splitting "a,b" on ","
    // gives "a", then "b", then empty text.
    if (at == std::string_view::npos) {
        cursor.reset();
        return text;
    }
    cursor = text.substr(at + 1);
    return text.substr(0, at);
}

uint64_t find_value_in_atom(const ToolState& s, const AtomRecord& atom, uint64_t from, uint32_t value)
{
    // Values below 65536 are searched as two big-endian bytes, larger ones as four.
    const size_t width = value < 65536 ? 2 : 4;
    const uint64_t end = atom.start + atom_size(s, atom);
    // 0 means not found, so an offset outside the atom, or an atom that runs past the end of the
    // source, also gives 0.
    if (from < atom.start || from >= end || end > s.sourceSize) return 0;
    // At most 1 << 26 bytes from the start offset are read and searched.
    std::vector<uint8_t> bytes(size_t(std::min<uint64_t>(end - from, uint64_t(1) << 26)));
    if (!shared_source(s).readAt(from, bytes.data(), bytes.size())) return 0;
    for (size_t i = 0; i + width <= bytes.size(); ++i) {
        uint32_t v = 0;
        for (size_t k = 0; k < width; ++k) v = v << 8 | bytes[i + k];
        if (v == value) return from + i;
    }
    return 0;
}

bool is_printable(std::string_view text)
{
    for (char c : text)
        if (uint8_t(c) < 32 || uint8_t(c) > 126) return false;
    return true;
}

size_t name_char_run(std::string_view text)
{
    size_t n = 0;
    while (n < text.size()) {
        const char c = text[n];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')) break;
        ++n;
    }
    return n;
}

uint32_t fixed_from_double(double value)
{
    // Signed 16.16: 1.5 becomes 98304 (0x00018000) and -0.5 becomes 0xFFFF8000. Fractions finer
    // than 1/65536 are cut toward zero.
    const double scaled = std::trunc(value * 65536.0);
    // The negated test also catches NaN, which fails every comparison, and clamps it along with
    // values below the range.
    if (!(scaled >= -2147483648.0)) return 0x80000000u; // also NaN
    if (scaled > 2147483647.0) return 0x7FFFFFFFu;
    return uint32_t(int32_t(scaled));
}

double fixed_to_double(uint32_t fixed)
{
    return double(int32_t(fixed)) / 65536.0;
}

std::string utc_now_text()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    gmtime_r(&now, &tm);
    char text[100] = {};
    // ISO 8601 in UTC, as year-month-day, then T, hours:minutes:seconds and Z.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

} // namespace vorn::mp4_tool
