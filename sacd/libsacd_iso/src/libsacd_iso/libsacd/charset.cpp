/*
 * Converts text between character sets through iconv, taking the CHARSET environment variable as
 * the default, and builds on that a disc charset-name lookup, an exact UTF-8 to ISO-8859-1
 * conversion and UTF-16 with a byte-order mark. convert_charset is the only function that calls
 * iconv; the other helpers choose its encoding names or check its output.
 */
#include "libsacd/charset.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdlib>

namespace sacd {

std::string default_charset()
{
    const char* name = std::getenv("CHARSET");
    // An empty CHARSET counts as unset.
    return name && *name ? name : "ISO-8859-1";
}

std::string convert_charset(std::string_view text, const char* from, const char* to)
{
    const std::string from_name = from ? from : default_charset();
    const std::string to_name = to ? to : default_charset();
    iconv_t cd = ::iconv_open(to_name.c_str(), from_name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(text);

    // Starts at the input length rounded up to a multiple of four plus four (5 bytes give 12);
    // E2BIG doubles it below.
    std::string out((text.size() + 3) / 4 * 4 + 4, '\0');
    std::size_t written = 0;
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    bool flushing = false;
    for (;;) {
        char* out_ptr = out.data() + written;
        std::size_t out_left = out.size() - written;
        std::size_t rc = flushing ? ::iconv(cd, nullptr, nullptr, &out_ptr, &out_left)
                                  : ::iconv(cd, &in, &in_left, &out_ptr, &out_left);
        // Read right after iconv, before the resize or any other call can overwrite it.
        const int err = errno;
        written = out.size() - out_left;
        if (rc != static_cast<std::size_t>(-1)) {
            if (flushing)
                break;
            flushing = true; // write the closing shift sequence of stateful encodings
            continue;
        }
        if (err == E2BIG) {
            out.resize(out.size() * 2);
        } else if (err == EILSEQ && !flushing && in_left > 0) {
            ++in;
            --in_left;
        } else if (flushing) {
            break;
        } else {
            flushing = true; // incomplete sequence at the end: keep what was converted
        }
    }
    ::iconv_close(cd);
    out.resize(written);
    return out;
}

std::string to_default_charset(std::string_view text)
{
    return convert_charset(text, "UTF-8", nullptr);
}

std::string from_default_charset(std::string_view text)
{
    return convert_charset(text, nullptr, "UTF-8");
}

int charset_pass_through(const char* source, const char** destination)
{
    *destination = source;
    return 0;
}

const char* disc_charset_name(std::uint8_t code)
{
    // glibc's iconv spells the Korean and Simplified Chinese sets EUC-KR and GB2312.
    static constexpr std::array<const char*, 8> names = {
        "US-ASCII", "ISO646-JP", "ISO-8859-1", "SHIFT_JISX0213",
        "EUC-KR",   "GB2312",    "BIG5",       "ISO-8859-1"};
    // Only the low three bits select, so code 10 gives the same name as code 2.
    return names[code & 7];
}

std::optional<std::string> utf8_to_latin1_exact(std::string_view utf8)
{
    std::string latin1 = convert_charset(utf8, "UTF-8", "ISO-8859-1");
    // Characters that ISO-8859-1 lacks are skipped by convert_charset, so a round trip that
    // differs from the input marks a loss.
    if (convert_charset(latin1, "ISO-8859-1", "UTF-8") != utf8)
        return std::nullopt;
    return latin1;
}

std::string utf8_to_utf16_with_bom(std::string_view utf8)
{
    return "\xFF\xFE" + convert_charset(utf8, "UTF-8", "UTF-16LE");
}

} // namespace sacd
