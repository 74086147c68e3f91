#pragma once

#include <string>
#include <string_view>

// The ID3v1 genre list with its later extensions, the one list every tag reader and writer of
// the program numbers genres by: 148 names, "Blues" = 0 to "Synthpop" = 147.
namespace platform {

inline constexpr int kId3GenreCount = 148;

// The MPEG-4 genre item's list (its first 126 names) spells two names its own way.
enum class GenreSpelling { Id3, Mpeg4 };

// The name at `index`; nullptr outside the list.
const char* id3GenreName(int index, GenreSpelling spelling = GenreSpelling::Id3);

// The index of the first `count` names (all by default) that `name` is, exactly or, with
// `ignoringCase`, but for ASCII case; -1 when it is none of them.
int id3GenreIndex(std::string_view name, GenreSpelling spelling = GenreSpelling::Id3, int count = kId3GenreCount,
                  bool ignoringCase = false);

// What an ID3v2 genre text stands for: references to the list in front of it ("(17)", "(RX)"
// remix, "(CR)" cover) give way to the text that follows them; a text of references only, or a
// bare list number, is their names (", " between them). "((" starts a text that begins with "(".
// Anything else is the text as it is.
std::string id3GenreText(std::string_view stored);

} // namespace platform
