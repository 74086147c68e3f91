#include "core/SearchFold.h"

#include <cstdint>

namespace {

// Base letters of U+00C0 … U+00FF and U+0100 … U+017F; '.' marks a letter without accent.
constexpr std::string_view kLatin1 = "aaaaaa.ceeeeiiii.nooooo..uuuuy..aaaaaa.ceeeeiiii.nooooo..uuuuy.y";
constexpr std::string_view kLatinA =
    "aaaaaaccccccccdd..eeeeeeeeeegggggggghh..iiiiiiiii...jjkk.llllll....nnnnnn...oooooo..rrrrrrssssss"
    "sstttt..uuuuuuuuuuuuwwyyyzzzzzz.";

char32_t lowerOfPlain(char32_t c)
{
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    switch (c) {
    case 0x110: case 0x126: case 0x132: case 0x14A: case 0x152: case 0x166: return c + 1;
    case 0x13F: case 0x141: return c + 1;
    default: break;
    }
    if ((c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return c;
}

void foldInto(std::u32string& out, char32_t c)
{
    if (c >= 0x300 && c <= 0x36F)
        return;  // combining accents
    if (c < 0x80) {
        out += (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
        return;
    }
    if (c == 0xDF) {
        out += U"ss";
        return;
    }
    char base = '.';
    if (c >= 0xC0 && c <= 0xFF)
        base = kLatin1[c - 0xC0];
    else if (c >= 0x100 && c <= 0x17F)
        base = kLatinA[c - 0x100];
    out += base != '.' ? static_cast<char32_t>(base) : lowerOfPlain(c);
}

// Appends the folded text to `out`.
void foldAppend(std::u32string& out, std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto cont = static_cast<unsigned char>(s[i + k]);
            if ((cont & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (cont & 0x3F);
        }
        if (!ok) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        foldInto(out, c);
        i += static_cast<std::size_t>(extra) + 1;
    }
}

} // namespace

std::u32string foldForSearch(std::string_view s)
{
    std::u32string out;
    out.reserve(s.size());
    foldAppend(out, s);
    return out;
}

bool containsFolded(std::string_view text, std::string_view needle)
{
    return containsFoldedNeedle(text, foldForSearch(needle));
}

bool containsFoldedNeedle(std::string_view text, std::u32string_view foldedNeedle)
{
    if (foldedNeedle.empty())
        return false;
    // One buffer per thread, so a search over many rows folds without allocating.
    thread_local std::u32string folded;
    folded.clear();
    foldAppend(folded, text);
    return std::u32string_view(folded).find(foldedNeedle) != std::u32string_view::npos;
}
