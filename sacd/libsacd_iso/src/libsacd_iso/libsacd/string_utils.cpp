/*
 * Small text helpers for disc strings and diagnostic output: charset-checked bounded copies,
 * substring replacement, in-place blank collapsing, trimming, UTF-8-safe cutting, character
 * removal, and one formatted line of a hex dump. The in-place helpers compact the string with a
 * separate write index and resize once at the end.
 */
#include "libsacd/string_utils.h"

#include "libsacd/charset.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sacd {

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::string bounded_text_copy(std::string_view text, std::size_t start, std::size_t length)
{
    // A start past the end gives an empty string, while substr clamps a length that runs past the
    // end.
    if (length >= 512 || start >= text.size())
        return {};
    const std::string wide = convert_charset(text.substr(start, length), "UTF-8", "WCHAR_T");
    std::string copy = convert_charset(wide, "WCHAR_T", "UTF-8");
    // The conversions keep embedded NULs, so a fixed-width field padded with zeros is cut here at
    // its first zero.
    if (auto nul = copy.find('\0'); nul != std::string::npos)
        copy.resize(nul);
    return copy;
}

std::string replace_all(std::string_view text, std::string_view pattern, std::string_view replacement)
{
    if (pattern.empty())
        return std::string(text);
    std::string out;
    std::size_t pos = 0;
    // Matches are taken left to right without overlap: "aaa" with pattern "aa" replaced by "b"
    // gives "ba".
    for (std::size_t hit; (hit = text.find(pattern, pos)) != std::string_view::npos; pos = hit + pattern.size()) {
        out.append(text.substr(pos, hit - pos));
        out.append(replacement);
    }
    out.append(text.substr(pos));
    return out;
}

void collapse_blanks(std::string& text)
{
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the space character is merged, not tabs. "a   b" becomes "a b", because each blank
        // is skipped while the last byte written is a blank.
        if (text[i] == ' ' && out > 0 && text[out - 1] == ' ')
            continue;
        text[out++] = text[i];
    }
    text.resize(out);
}

void trim_spaces(std::string& text)
{
    std::size_t end = text.size();
    // Trailing white space is dropped first so the leading scan stops at end; an all-blank string
    // ends up empty.
    while (end > 0 && is_space(text[end - 1]))
        --end;
    std::size_t begin = 0;
    while (begin < end && is_space(text[begin]))
        ++begin;
    text = text.substr(begin, end - begin);
}

void cut_utf8(std::string& text, std::size_t max_bytes)
{
    if (text.size() <= max_bytes)
        return;
    std::size_t cut = max_bytes;
    // text[cut] is valid because cut equals max_bytes, which is below the size. The loop steps
    // back over continuation bytes (10xxxxxx) so the cut lands on a lead byte. Example: "é" (C3
    // A9) with max_bytes 1 looks at A9, steps back to 0 and leaves an empty string.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
}

std::size_t remove_chars(std::string& text, std::string_view set)
{
    std::erase_if(text, [set](char c) { return set.find(c) != std::string_view::npos; });
    // Returns the size of the set, not the number of characters removed.
    return set.size();
}

std::size_t hex_dump_line(const std::uint8_t* data, std::size_t length, int line_width, int group_size, char* out,
                          std::size_t out_size, bool with_chars)
{
    const std::size_t width = line_width == 32 ? 32 : 16;
    const std::size_t n = data ? std::min(length, width) : 0;
    // A group size that does not divide the bytes shown falls back to single bytes: 10 bytes in
    // groups of 4 print as ten two-digit bytes.
    std::size_t group = group_size == 2 || group_size == 4 || group_size == 8 ? static_cast<std::size_t>(group_size) : 1;
    if (n % group != 0)
        group = 1;

    std::string line;
    char piece[24];
    for (std::size_t at = 0; at < n; at += group) {
        if (group == 1) {
            std::snprintf(piece, sizeof piece, "%2.2x ", data[at]);
        } else {
            std::uint64_t value = 0;
            if (group == 2) {
                std::uint16_t v;
                std::memcpy(&v, data + at, 2);
                value = v;
            } else if (group == 4) {
                std::uint32_t v;
                std::memcpy(&v, data + at, 4);
                value = v;
            } else {
                std::memcpy(&value, data + at, 8);
            }
            std::snprintf(piece, sizeof piece, "%0*llx ", static_cast<int>(group * 2),
                          static_cast<unsigned long long>(value));
        }
        line += piece;
    }
    if (with_chars) {
        // Full hex width of a whole line: 16 single bytes take 48 characters, and 4 groups of 4
        // take 4 × 9 = 36. Padding a short line to that width keeps the character column aligned.
        const std::size_t full = group == 1 ? width * 3 : width / group * (group * 2 + 1);
        line.resize(std::max(line.size(), full), ' ');
        for (std::size_t at = 0; at < n; ++at)
            line += data[at] >= 0x20 && data[at] < 0x7F ? static_cast<char>(data[at]) : '.';
    } else if (!line.empty()) {
        line.pop_back();   // the blank after the last group
    }
    if (out_size == 0)
        return 0;
    // Output is cut to out_size - 1 characters to leave room for the terminator; out_size 0 writes
    // nothing.
    const std::size_t written = std::min(line.size(), out_size - 1);
    std::memcpy(out, line.data(), written);
    out[written] = '\0';
    return written;
}

} // namespace sacd
