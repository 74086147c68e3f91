/*
 * Looks up and prints the tool's fixed tables: genres through the platform's ID3 list in its
 * MPEG-4 spelling, media kinds (stik), storefront numbers, languages and U.S. ratings. Genre
 * numbers for the genre item run from 1, one above the platform's 0-based index, while ID3 genres
 * use the index itself. The stik, storefront and rating lookups scan their tables in order and
 * return the first match, or a null pointer when none matches.
 */
#include "tagging/mp4_tool/Tables.h"

#include "platform/foundation/Id3Genres.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace vorn::mp4_tool {

namespace {

// The genre item's list: the first 126 names of the ID3v1 list, numbered from 1; ID3 TCON
// genres here are its first 80.
constexpr int kGenreCount = 126;
constexpr int kId3GenreCount = 80;
constexpr auto kSpelling = platform::GenreSpelling::Mpeg4;

// Names and byte values of the media kind item; both lookups by name and by value are exact, and
// names are case sensitive.
constexpr StikKind kStik[] = {{"Movie", 0}, {"Normal", 1}, {"Audiobook", 2}, {"Whacked Bookmark", 5},
    {"Music Video", 6}, {"Short Film", 9}, {"TV Show", 10}, {"Booklet", 11}};

// Only lookups from number to name use this table.
constexpr StoreFront kStoreFronts[] = {{"United States", 143441}, {"France", 143442}, {"Germany", 143443},
    {"United Kingdom", 143444}, {"Austria", 143445}, {"Belgium", 143446}, {"Finland", 143447}, {"Greece", 143448},
    {"Ireland", 143449}, {"Italy", 143450}, {"Luxembourg", 143451}, {"Netherlands", 143452}, {"Portugal", 143453},
    {"Spain", 143454}, {"Canada", 143455}, {"Sweden", 143456}, {"Norway", 143457}, {"Denmark", 143458},
    {"Switzerland", 143459}, {"Australia", 143460}, {"New Zealand", 143461}, {"Japan", 143462}};

// Each row pairs the text stored in the file with the name given on the command line;
// rating_text_of_name maps the second to the first.
constexpr Rating kRatings[] = {{"us-tv|TV-MA|600|", "TV-MA"}, {"us-tv|TV-14|500|", "TV-14"},
    {"us-tv|TV-PG|400|", "TV-PG"}, {"us-tv|TV-G|300|", "TV-G"}, {"us-tv|TV-Y|200|", "TV-Y"},
    {"us-tv|TV-Y7|100|", "TV-Y7"}, {"mpaa|UNRATED|600|", "Unrated"}, {"mpaa|NC-17|500|", "NC-17"},
    {"mpaa|R|400|", "R"}, {"mpaa|PG-13|300|", "PG-13"}, {"mpaa|PG|200|", "PG"}, {"mpaa|G|100|", "G"}};

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    // Characters pass through uint8_t before tolower, which is undefined for negative values other
    // than EOF.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
    return true;
}

} // namespace

const char* genre_name_of_number(int number)
{
    // Numbers outside 1 to 126 give a null pointer; inside that range, number 1 is the platform's
    // index 0.
    return number >= 1 && number <= kGenreCount ? platform::id3GenreName(number - 1, kSpelling) : nullptr;
}

int genre_number_of_name(std::string_view text)
{
    // The platform index, searched only among the first 126 names, is shifted up by one.
    return platform::id3GenreIndex(text, kSpelling, kGenreCount) + 1;
}

const char* id3_genre_name(int index)
{
    return index < kId3GenreCount ? platform::id3GenreName(index, kSpelling) : nullptr;
}

int id3_genre_number(std::string_view text)
{
    const int index = platform::id3GenreIndex(text, kSpelling, kId3GenreCount);
    // A name that is not among the first 80 gives 255.
    return index < 0 ? 255 : index;
}

const StikKind* stik_by_name(std::string_view text)
{
    for (const StikKind& k : kStik)
        if (k.name == text) return &k;
    return nullptr;
}

const StikKind* stik_by_value(uint8_t value)
{
    for (const StikKind& k : kStik)
        if (k.value == value) return &k;
    return nullptr;
}

const StoreFront* storefront_by_number(uint32_t number)
{
    for (const StoreFront& f : kStoreFronts)
        if (f.number == number) return &f;
    return nullptr;
}

bool language_known(std::string_view text)
{
    // A text is judged only by its first three characters, and anything shorter is unknown.
    if (text.size() < 3) return false;
    std::string_view three = text.substr(0, 3);
    size_t count;
    const Language* rows = languages(count);
    for (size_t i = 0; i < count; ++i) {
        std::string_view code = rows[i].code;
        if (code.substr(0, 3) == three) return true;
        size_t slash = code.find('/');
        // A two-code row such as "fre/fra" also matches on the code after the slash.
        if (slash != std::string_view::npos && code.substr(slash + 1, 3) == three) return true;
    }
    return false;
}

const char* rating_text_of_name(std::string_view text)
{
    // The stored view covers a whole string literal, so its data ends in a NUL and can be returned
    // as a C string.
    for (const Rating& r : kRatings)
        if (equal_ignoring_case(r.displayName, text)) return r.stored.data();
    return nullptr;
}

void print_genre_list()
{
    std::printf("\tAvailable standard genres - case sensitive.\n");
    // Printed numbers start at 1 to match genre_name_of_number.
    for (int i = 0; i < kGenreCount; ++i) std::printf("(%i.)  %s\n", i + 1, platform::id3GenreName(i, kSpelling));
}

void print_stik_list()
{
    std::printf("\tAvailable stik settings - case sensitive  (number in parens shows the stik value).\n");
    for (const StikKind& k : kStik) std::printf("(%u)  %.*s\n", unsigned(k.value), int(k.name.size()), k.name.data());
}

void print_language_list()
{
    std::printf("\tAvailable language codes\nISO639-2 code  ... English name:\n");
    size_t count;
    const Language* rows = languages(count);
    for (size_t i = 0; i < count; ++i)
        std::printf(" %.*s  ... %.*s\n", int(rows[i].code.size()), rows[i].code.data(), int(rows[i].englishName.size()),
            rows[i].englishName.data());
}

void print_ratings_list()
{
    std::printf("\tAvailable ratings for the U.S. rating system:\n");
    for (const Rating& r : kRatings) std::printf(" %.*s\n", int(r.displayName.size()), r.displayName.data());
}

} // namespace vorn::mp4_tool
