#pragma once

#include "core/DsdId3.h"

#include <array>
#include <cstddef>
#include <string>

// The thirteen text fields of a file's tag, in the order the tag editor shows them, with their
// keys in the TagEditMetaDic, in container tags and in the DSF/DSDIFF record.
enum class MetaField : std::size_t {
    Title, Artist, Album, Composer, Conductors, Genre, Disc, Track, Year, Comment, Copyright, AlbumArtist, Publisher
};
inline constexpr std::size_t kMetaFieldCount = 13;

using MetaValues = std::array<std::string, kMetaFieldCount>;

struct MetaFieldInfo {
    const char* caption;            // the localized caption's key
    const char* dicKey;             // TagEditMetaDic key
    const char* containerKeys[2];   // container tag keys read (upper-cased), second may be null
    char* DsdId3Tags::*dsdField;    // the DSF/DSDIFF record field
};

inline constexpr std::array<MetaFieldInfo, kMetaFieldCount> kMetaFields{{
    {"Title", "TITLE", {"TITLE", nullptr}, &DsdId3Tags::title},
    {"Artist", "ARTIST", {"ARTIST", nullptr}, &DsdId3Tags::artist},
    {"Album", "ALBUM", {"ALBUM", nullptr}, &DsdId3Tags::album},
    {"Composer", "COMPOSER", {"COMPOSER", nullptr}, &DsdId3Tags::composer},
    {"Conductors", "PERFORMER", {"PERFORMER", nullptr}, &DsdId3Tags::conductor},
    {"Genre", "GENRE", {"GENRE", nullptr}, &DsdId3Tags::genre},
    {"Disc", "DISC", {"DISC", nullptr}, &DsdId3Tags::disc},
    {"Track", "TRACK", {"TRACK", nullptr}, &DsdId3Tags::track},
    {"Year", "DATE", {"DATE", nullptr}, &DsdId3Tags::year},
    {"Comments", "COMMENT", {"COMMENT", nullptr}, &DsdId3Tags::comment},
    {"Copyright", "COPYRIGHT", {"COPYRIGHT", nullptr}, &DsdId3Tags::copyright},
    {"Album Artist", "ALBUMARTIST", {"ALBUM_ARTIST", "ALBUMARTIST"}, &DsdId3Tags::album_artist},
    {"Publisher", "ENCODEDBY", {"ENCODED_BY", "ENCODEDBY"}, &DsdId3Tags::publisher},
}};

inline constexpr std::size_t index(MetaField field)
{
    return static_cast<std::size_t>(field);
}
