#pragma once

// Keys of a CueTrackEntry: one track of a CUE sheet, a JSON object.
namespace CueTrackEntry {
inline constexpr const char* title = "title";       // the track's TITLE, else the sheet's
inline constexpr const char* artist = "artist";     // the track's PERFORMER, else the sheet's
inline constexpr const char* performer = "performer"; // the track's own PERFORMER; absent when it has none
inline constexpr const char* filename = "filename"; // the audio file in force at INDEX 01, as written
inline constexpr const char* index = "index";       // start in seconds (double, frames / 75)
inline constexpr const char* frames = "frames";     // start in CD frames (integer, 75 a second)
} // namespace CueTrackEntry
