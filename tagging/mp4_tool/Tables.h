/*
 * Declares the tool's fixed lookup tables and the functions that search and print them.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorn::mp4_tool {

// A media kind's name and the byte stored for it.
struct StikKind {
    std::string_view name;
    uint8_t value;
};
// A storefront's country name and its number.
struct StoreFront {
    std::string_view name;
    uint32_t number;
};
struct Language {
    std::string_view code;    // "eng", or bibliographic/terminology "fre/fra"
    std::string_view twoLetter;
    std::string_view englishName;
};
// A rating's text as stored in the file, and the name shown and accepted on the command line.
struct Rating {
    std::string_view stored;
    std::string_view displayName;
};

// The language table; count receives its number of rows.
const Language* languages(size_t& count);

// iTunes genre numbers are 1-126; ID3 genres are indices 0-79.
const char* genre_name_of_number(int number);
int genre_number_of_name(std::string_view text);
const char* id3_genre_name(int index);
int id3_genre_number(std::string_view text);
const StikKind* stik_by_name(std::string_view text);
const StikKind* stik_by_value(uint8_t value);
const StoreFront* storefront_by_number(uint32_t number);
bool language_known(std::string_view text);
const char* rating_text_of_name(std::string_view text);

void print_genre_list();
void print_stik_list();
void print_language_list();
void print_ratings_list();

} // namespace vorn::mp4_tool
