#pragma once

#include <string_view>

namespace vorn::flac_tool {

// Whether two texts are equal when ASCII letters are compared without regard to case; other
// bytes must match exactly, whatever the locale.
constexpr bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace vorn::flac_tool
