/*
 * Maps disc genre and category codes to display names by using each code as an array index. Any
 * code past the end of its table reads "Unknown" instead of indexing out of range.
 */
#include "libsacd/genre_names.h"

#include <array>

namespace sacd {

namespace {

// Index equals the genre code, so these 30 entries cover codes 0 to 29.
constexpr std::array<const char*, 30> genre_names = {
    "Not used",      "Not defined",  "Adult Contemporary", "Alternative Rock", "Children's Music",
    "Classical",     "Contemporary Christian", "Country", "Dance",            "Easy Listening",
    "Erotic",        "Folk",         "Gospel",             "Hip Hop",          "Jazz",
    "Latin",         "Musical",      "New Age",            "Opera",            "Operetta",
    "Pop Music",     "RAP",          "Reggae",             "Rock Music",       "Rhythm & Blues",
    "Sound Effects", "Sound Track",  "Spoken Word",        "World Music",      "Blues"};

// Index equals the category code, from 0 to 2.
constexpr std::array<const char*, 3> category_names = {"Not used", "General", "Japanese"};

} // namespace

const char* genre_name(std::uint8_t genre)
{
    return genre < genre_names.size() ? genre_names[genre] : "Unknown";
}

const char* category_name(std::uint8_t category)
{
    return category < category_names.size() ? category_names[category] : "Unknown";
}

} // namespace sacd
