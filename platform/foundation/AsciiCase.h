#pragma once

#include <cctype>
#include <string>

namespace platform {

// Upper- and lower-case of the ASCII letters of a text; other bytes (UTF-8 included) stay.
inline std::string asciiUpper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

inline std::string asciiLower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace platform
