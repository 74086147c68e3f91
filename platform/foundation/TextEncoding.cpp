/*
 * UTF-8 decoding, encoding and validation are done by hand, and control characters and byte-order
 * marks are checked bytewise. Conversions between other encodings go through iconv. Latin-1 and
 * Windows-1252 are mapped into UTF-8 byte by byte with the same bit arithmetic appendUtf8 uses.
 */
#include "platform/foundation/TextEncoding.h"

#include <cerrno>
#include <iconv.h>

namespace platform::text {

std::size_t utf8SequenceAt(std::string_view bytes, std::size_t at, char32_t& c)
{
    // `at` must be below the size, because the lead byte is read unchecked.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    // The lead bits pick the length and keep the payload: 110xxxxx means two bytes, 1110xxxx
    // three, 11110xxx four. A continuation byte or F8 to FF as a lead gives 0.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the bytes is not counted as one.
    if (at + length > bytes.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong, surrogate and out-of-range values are refused: C0 80 decodes to 0, which is below
    // 0x80; ED A0 80 decodes to 0xD800; F4 90 80 80 decodes to 0x110000.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // For example, U+00E9 gives 0xC0 | 0x03 = 0xC3, then 0x80 | 0x29 = 0xA9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isValidUtf8(std::string_view bytes)
{
    char32_t c = 0;
    // The loop steps by each sequence's length, so empty input is valid.
    for (std::size_t i = 0, length = 0; i < bytes.size(); i += length)
        if ((length = utf8SequenceAt(bytes, i, c)) == 0)
            return false;
    return true;
}

bool isControlCharacter(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool holdsControlCharacter(std::string_view bytes)
{
    // The check is bytewise, without decoding: a C1 control is recognised only as C2 followed by
    // 80 to 9F, whatever bytes surround it.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80 && isControlCharacter(c))
            return true;
        if (c == 0xC2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(bytes[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

bool hasUtf16Mark(std::string_view bytes)
{
    return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

std::optional<std::string> fromMarkedUtf16(std::string_view bytes)
{
    if (!hasUtf16Mark(bytes))
        return std::nullopt;
    // FF FE means little-endian. The mark is cut off before iconv sees the text, and the
    // explicitly ordered encoding names fix the byte order.
    return convert(bytes.substr(2), bytes[0] == '\xFF' ? "UTF-16LE" : "UTF-16BE", "UTF-8");
}

std::string_view withoutUtf8Mark(std::string_view bytes)
{
    return bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
}

std::optional<std::string> convert(std::string_view bytes, const char* from, const char* to)
{
    // iconv_open takes the target encoding first. A failure, such as an unknown name, gives
    // (iconv_t)-1.
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out;
    char buf[4096];
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    bool ok = true;
    for (bool flushing = false;;) {
        char* dst = buf;
        std::size_t dstLeft = sizeof buf;
        // There are two phases: first all input is converted, then one call with null input writes
        // any closing shift sequence. On E2BIG the filled buffer has already been appended, and
        // the loop calls again with what is left.
        std::size_t r = flushing ? ::iconv(cd, nullptr, nullptr, &dst, &dstLeft)
                                 : ::iconv(cd, &in, &inLeft, &dst, &dstLeft);
        out.append(buf, static_cast<std::size_t>(dst - buf));
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            ok = false; // EILSEQ or EINVAL: malformed or not representable
            break;
        }
        if (r > 0 && !flushing) {
            ok = false; // glibc counts irreversible (lossy) conversions here
            break;
        }
        if (flushing)
            break;
        flushing = true;
    }
    ::iconv_close(cd);
    if (!ok)
        return std::nullopt;
    return out;
}

std::optional<std::string> toLatin1(std::string_view utf8)
{
    if (!isValidUtf8(utf8))
        return std::nullopt;
    return convert(utf8, "UTF-8", "ISO-8859-1");
}

bool isLatin1Encodable(std::string_view utf8)
{
    return toLatin1(utf8).has_value();
}

std::string fromLatin1(std::string_view latin1)
{
    std::string out;
    out.reserve(latin1.size());
    for (char ch : latin1) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            // A byte of 0x80 or more is a code point below 0x100 and takes two bytes: 0xE9 becomes
            // C3 A9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string fromWindows1252(std::string_view bytes)
{
    // 0x80 to 0x9F; the rest is ISO 8859-1.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // Only 0x80 to 0x9F go through the table, at index c - 0x80; every other byte is its own
        // code point.
        appendUtf8(out, c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c);
    }
    return out;
}

} // namespace platform::text
