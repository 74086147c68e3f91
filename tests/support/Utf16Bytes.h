#pragma once

#include <string>
#include <string_view>

namespace vorn::test {

// The text as UTF-16 bytes of either order, as Windows programs save "Unicode" text: the
// byte-order mark first unless `mark` is false.
inline std::string utf16Bytes(std::u16string_view text, bool bigEndian, bool mark = true)
{
    std::string out;
    const auto put = [&](char16_t unit) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    if (mark)
        put(u'\uFEFF');
    for (char16_t unit : text)
        put(unit);
    return out;
}

} // namespace vorn::test
