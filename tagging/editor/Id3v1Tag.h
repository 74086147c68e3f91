#pragma once

#include "tagging/editor/TagEditMetaDic.h"

#include <array>
#include <string>

// The ID3v1 tag (128 bytes from "TAG") that may end an MP3 file.
namespace metaedit {

// The tag with the fields the user edited that it holds (title, artist, album, year, comment,
// genre, and the track where the tag has room for it) set to their values: a text as Latin-1
// where it has no other characters, else as UTF-8, cut at a character boundary to its field;
// the genre by its number in the ID3v1 list (none, 255, for a genre the list lacks). Every
// other byte stays.
std::string editedId3v1Tag(std::string tag, const std::array<bool, kMetaFieldCount>& edited, const MetaValues& values);

} // namespace metaedit
