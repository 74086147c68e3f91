#pragma once

#include <cctype>
#include <cstdint>
#include <string_view>

// The leading integer of a text, as a lenient number read gives it ("3/12" gives 3): blanks
// skipped, an optional sign, digits; 0 when there are none. Digits past 10^9 are not read.
inline std::int64_t leadingInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value <= 1000000000; ++i)
        value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}
