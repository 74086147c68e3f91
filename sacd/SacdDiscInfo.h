#pragma once

// Keys of SacdDiscInfo, the disc information of an SACD image as a JSON object.

namespace SacdDiscInfo {

inline constexpr const char* version = "version";      // number, e.g. 1.2
inline constexpr const char* date = "date";            // "year-month-day" as the disc gives it
inline constexpr const char* catalog = "catalog";
inline constexpr const char* category = "category";
inline constexpr const char* genre = "genre";
inline constexpr const char* album = "album";
inline constexpr const char* artist = "artist";
inline constexpr const char* publisher = "publisher";
inline constexpr const char* copyright = "copyright";
inline constexpr const char* tracks = "tracks";        // number: tracks of the listed area
inline constexpr const char* channel = "channel";      // number: 2; a multichannel-only disc its count
inline constexpr const char* track = "track";          // array of {"title": text}
inline constexpr const char* title = "title";

} // namespace SacdDiscInfo
