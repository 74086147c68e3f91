/*
 * Folds UTF-8 text so that searches match regardless of case and accents: capitals become
 * lowercase, combining accents are dropped, accented Latin letters become their base letter, ß
 * becomes "ss", and bytes that are not valid UTF-8 become U+FFFD. foldEach decodes each character
 * and passes it to foldInto, which emits zero, one or two folded characters through the callback;
 * appendFoldedForSearch encodes them back into UTF-8.
 */
#include "core/SearchFold.h"

#include "platform/foundation/TextEncoding.h"

#include <cstdint>

namespace {

// Base letters of U+00C0 … U+00FF and U+0100 … U+017F; '.' marks a letter without accent.
constexpr std::string_view kLatin1 = "aaaaaa.ceeeeiiii.nooooo..uuuuy..aaaaaa.ceeeeiiii.nooooo..uuuuy.y";
// Indexed by c - 0x100, so it needs one character for each code point up to U+017F.
constexpr std::string_view kLatinA =
    "aaaaaaccccccccdd..eeeeeeeeeegggggggghh..iiiiiiiii...jjkk.llllll....nnnnnn...oooooo..rrrrrrssssss"
    "sstttt..uuuuuuuuuuuuwwyyyzzzzzz.";

char32_t lowerOfPlain(char32_t c)
{
    // Skips U+00D7, the multiplication sign, which has no lowercase form.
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

template <class Put>
void foldInto(Put& put, char32_t c)
{
    // Dropping these lets a decomposed "e" plus accent fold the same as the precomposed letter.
    if (c >= 0x300 && c <= 0x36F)
        return;  // combining accents
    if (c < 0x80) {
        put((c >= 'A' && c <= 'Z') ? c + 0x20 : c);
        return;
    }
    if (c == 0xDF) {
        put(U's');
        put(U's');
        return;
    }
    // Characters outside both tables keep '.', so they fall through to lowerOfPlain.
    char base = '.';
    if (c >= 0xC0 && c <= 0xFF)
        base = kLatin1[c - 0xC0];
    else if (c >= 0x100 && c <= 0x17F)
        base = kLatinA[c - 0x100];
    put(base != '.' ? static_cast<char32_t>(base) : lowerOfPlain(c));
}

// Hands each character of the folded text to put(char32_t).
template <class Put>
void foldEach(std::string_view s, Put&& put)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {  // the common case, without decoding
            put(static_cast<char32_t>(b >= 'A' && b <= 'Z' ? b + 0x20 : b));
            ++i;
            continue;
        }
        // A lead byte 110xxxxx has one continuation byte, 1110xxxx has two and 11110xxx has three;
        // anything else, including a stray continuation byte, gives -1.
        int extra = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        // For example, bytes C3 A9 give extra 1 and c = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        char32_t c = extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto cont = static_cast<unsigned char>(s[i + k]);
            if ((cont & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (cont & 0x3F);
        }
        if (!ok) {
            // Only one byte is consumed, so the bytes after it are read again as possible lead
            // bytes.
            put(U'\uFFFD');
            ++i;
            continue;
        }
        foldInto(put, c);
        i += static_cast<std::size_t>(extra) + 1;
    }
}

} // namespace

void appendFoldedForSearch(std::string& out, std::string_view s)
{
    foldEach(s, [&out](char32_t c) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else
            platform::text::appendUtf8(out, c);
    });
}

std::string foldForSearch(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    appendFoldedForSearch(out, s);
    return out;
}
