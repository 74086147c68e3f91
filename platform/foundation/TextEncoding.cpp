#include "platform/foundation/TextEncoding.h"

#include <cerrno>
#include <iconv.h>

namespace platform::text {

bool isValidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t len;
        char32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::optional<std::string> convert(std::string_view bytes, const char* from, const char* to)
{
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
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::optional<std::string> decodeEucKr(std::string_view bytes)
{
    return convert(bytes, "EUC-KR", "UTF-8");
}

} // namespace platform::text
