#pragma once

#include <string>
#include <string_view>

// Text matching that ignores case and diacritics, for the playlist search and genre filter:
// ASCII and Latin-1/Latin Extended-A letters lose case and accents ("É" → "e", "ß" → "ss"),
// combining accents are dropped, Greek and Cyrillic capitals become small. No locale is used.
std::u32string foldForSearch(std::string_view utf8);
// The folded needle occurs in the folded text; an empty needle matches nothing.
bool containsFolded(std::string_view text, std::string_view needle);
// The same with the needle folded already (foldForSearch), for one needle over many texts.
bool containsFoldedNeedle(std::string_view text, std::u32string_view foldedNeedle);
