/*
 * Formats a disc handle as a key/value text in JSON style: version, date, catalog and genres, then
 * the disc texts, then for each listed area its track count, channel line and track titles. Every
 * free text passes through disc_info_clean_text, so quotes and backslashes cannot end or break a
 * quoted value. disc_info_text_string rebuilds the whole text with ever smaller caps on each disc
 * text and title until it fits the limit. disc_info_text copies that text, NUL included, into the
 * caller's buffer.
 */
#include "libsacd/disc_info_text.h"

#include "libsacd/genre_names.h"
#include "libsacd/string_utils.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <limits>

namespace sacd {

namespace {

void append_line(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Appends one printf-style piece to text. The first vsnprintf only measures. The text then grows
// by that length plus one, because vsnprintf always writes a NUL, and the last resize drops that
// NUL. The second pass needs its own copy of the arguments, since the first pass consumed args. A
// length of zero or less, from an empty result or an encoding error, appends nothing.
void append_line(std::string& text, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        const std::size_t at = text.size();
        text.resize(at + static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data() + at, static_cast<std::size_t>(length) + 1, format, again);
        text.resize(at + static_cast<std::size_t>(length));
    }
    va_end(again);
}

// The length of the well-formed UTF-8 sequence of two to four bytes at the start of text, with
// its character in code; 0 for a byte that starts none (overlong forms and surrogates included).
std::size_t utf8_sequence(std::string_view text, char32_t& code)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t least = 0;
    // Example: 0xC3 0xA9 gives length 2 and code 0x03 << 6 | 0x29 = 0xE9. The overlong 0xC0 0x80
    // decodes to 0, which is below least, so it is refused.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        least = 0x80;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        least = 0x800;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        least = 0x10000;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of text counts as malformed.
    if (text.size() < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// A disc text shortened to max_bytes and cleaned.
std::string shown(const std::string& text, std::size_t max_bytes)
{
    // Cutting happens before cleaning, so a doubled backslash can leave the result longer than
    // max_bytes.
    std::string cut = text;
    cut_utf8(cut, max_bytes);
    return disc_info_clean_text(cut);
}

// Beside a two-channel area the 5.0 and 5.1 areas are left out; the only area of a disc is
// always listed.
bool listed(const disc_handle& handle, const area_toc& toc)
{
    if (handle.two_channel_area < 0)
        return true;
    // A two-channel area passes both tests, as does a multichannel area of any other layout.
    return !(toc.channel_count == 6 && toc.loudspeaker_config == 4) &&
           !(toc.channel_count == 5 && toc.loudspeaker_config == 3);
}

// "channel": 2 for a stereo area; a disc's only multichannel area gives its channel count.
void append_channel_line(std::string& text, const disc_handle& handle, const area_toc& toc)
{
    if (toc.channel_count == 2 && toc.loudspeaker_config == 0)
        append_line(text, "\"channel\": 2,\n");
    else if (handle.two_channel_area < 0)
        append_line(text, "\"channel\": %d,\n", toc.channel_count);
    else
        append_line(text, "\"channel\": unknown,\n");
}

// Disc texts and track titles are capped at max_text bytes before cleaning. Version, date, catalog
// and genre names are not capped, so they come out the same in every pass.
std::string build_text(const disc_handle& handle, std::size_t max_text)
{
    const master_toc& m = handle.mtoc;
    std::string text;
    // %2i pads the major number to two places, so version 1.20 prints as " 1.20".
    append_line(text, "{\n\"version\": %2i.%02i,\n", m.version_major, m.version_minor);
    append_line(text, "\"date\": \"%4i-%02i-%02i\",\n", m.disc_year, m.disc_month, m.disc_day);

    // The catalog is copied from its whole fixed-size field, cleaned, then trimmed with
    // trim_spaces.
    std::string catalog = disc_info_clean_text(
        bounded_text_copy({m.disc_catalog.data(), m.disc_catalog.size()}, 0, m.disc_catalog.size()));
    trim_spaces(catalog);
    append_line(text, "\"catalog\": \"%s\",\n", catalog.c_str());

    for (const genre_code& g : m.disc_genre) {
        if (g.category == 0)
            continue;
        append_line(text, "\"category\": \"%s\",\n", category_name(g.category));
        append_line(text, "\"genre\": \"%s\",\n", genre_name(g.genre));
    }

    static constexpr struct {
        const char* key;
        disc_text_slot slot;
    } disc_lines[] = {{"album", text_disc_title},
                      {"artist", text_disc_artist},
                      {"publisher", text_disc_publisher},
                      {"copyright", text_disc_copyright}};
    for (const auto& line : disc_lines) {
        const std::string& value = handle.texts[line.slot];
        if (!value.empty())
            append_line(text, "\"%s\": \"%s\",\n", line.key, shown(value, max_text).c_str());
    }

    for (int a = 0; a < handle.area_count; ++a) {
        const area_info& area = handle.area[static_cast<std::size_t>(a)];
        if (!listed(handle, area.toc))
            continue;
        const int tracks = area.toc.track_count;
        append_line(text, "\"tracks\": %d,\n", tracks);
        append_channel_line(text, handle, area.toc);
        append_line(text, "\"track\": [\n");
        for (int k = 0; k < tracks; ++k) {
            // area.texts must hold at least track_count entries. An empty title still yields an
            // entry.
            const std::string& title = area.texts[static_cast<std::size_t>(k)][track_text_title];
            // Only the last track's entry goes without a trailing comma.
            append_line(text, k + 1 < tracks ? "{\"title\": \"%s\"},\n" : "{\"title\": \"%s\"}\n",
                        shown(title, max_text).c_str());
        }
        append_line(text, "]\n}\n");
    }
    return text;
}

} // namespace

// Walks text one character at a time. A byte that starts no valid sequence advances by one only,
// so each following byte is examined again. Example: C2 85 (U+0085) becomes one blank, and C3 A9
// is kept whole.
std::string disc_info_clean_text(std::string_view text)
{
    std::string clean;
    clean.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            char32_t code = 0;
            const std::size_t length = utf8_sequence(text.substr(at), code);
            if (length > 0 && code >= 0xA0)
                clean.append(text.substr(at, length));
            else
                clean += ' ';
            at += length > 0 ? length : 1;
            continue;
        }
        if (c == '"')
            clean += '\'';
        else if (c == '\\')
            clean += "\\\\";
        else if (byte < 0x21 || byte > 0x7A)
            clean += ' ';
        else
            clean += c;
        ++at;
    }
    return clean;
}

std::string disc_info_text_string(const disc_handle& handle, std::size_t limit)
{
    // Each step shortens every disc text and title; at 0 the text is a few kilobytes.
    static constexpr std::size_t caps[] = {std::numeric_limits<std::size_t>::max(), 1024, 256, 64, 16, 0};
    std::string text;
    // Passes run uncapped first, then with caps of 1024, 256, 64, 16 and 0 bytes. A text is taken
    // only when it is strictly shorter than limit, which leaves room for the NUL.
    for (std::size_t cap : caps) {
        text = build_text(handle, cap);
        if (text.size() < limit)
            return text;
    }
    // When even cap 0 is too long, the text is cut at limit - 1 bytes without regard to
    // characters. A limit of 0 yields an empty text.
    text.resize(limit > 0 ? limit - 1 : 0);
    return text;
}

int disc_info_text(const disc_handle* handle, std::span<char> buffer)
{
    if (!handle) {
        std::fputs("No valid ScarletBook handle available\n", stderr);
        return -1;
    }
    if (buffer.empty())
        return -1;
    // Capping the limit at the buffer size keeps text.size() + 1 within the buffer, so the memcpy
    // below, which copies the NUL too, fits.
    const std::string text = disc_info_text_string(*handle, std::min(buffer.size(), DISC_INFO_TEXT_SIZE));
    std::memcpy(buffer.data(), text.c_str(), text.size() + 1);

    // Keep to whichever orientation standard output already has.
    if (std::fwide(stdout, 0) > 0)
        std::fwprintf(stdout, L"\nArea count: %i\n", handle->area_count);
    else
        std::fprintf(stdout, "\nArea count: %i\n", handle->area_count);
    return 0;
}

} // namespace sacd
