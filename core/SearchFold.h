#pragma once

#include <string>
#include <string_view>

// Text folding for the playlist search and genre filter: ASCII and Latin-1/Latin Extended-A
// letters lose case and accents ("É" → "e", "ß" → "ss"), combining accents are dropped, Greek
// and Cyrillic capitals become small; bytes that are not UTF-8 become U+FFFD. No locale is used.
// The result is UTF-8 (characters that bad input decodes to outside Unicode are encoded the same
// way) and never holds the byte 0xFF, so a folded text contains a folded needle byte by byte
// exactly when it does character by character, and 0xFF can end a text among others.
std::string foldForSearch(std::string_view utf8);
void appendFoldedForSearch(std::string& out, std::string_view utf8);
