#pragma once

#include <cstdint>

namespace sacd {

// Name of a disc genre code (0-29), "Unknown" for any other code.
const char* genre_name(std::uint8_t genre);
// Name of a genre category code (0-2), "Unknown" for any other code.
const char* category_name(std::uint8_t category);

} // namespace sacd
