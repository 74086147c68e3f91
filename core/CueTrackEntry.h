#pragma once

// Keys of a CueTrackEntry: one track of a CUE sheet, a JSON object.
namespace CueTrackEntry {
inline constexpr const char* title = "title";       // the track's TITLE, else the sheet's
inline constexpr const char* artist = "artist";     // the track's PERFORMER, else the sheet's
inline constexpr const char* filename = "filename"; // the audio file as written in the sheet
inline constexpr const char* index = "index";       // start in seconds (float) from INDEX 01
} // namespace CueTrackEntry
