#pragma once

// Keys of a PlaylistEntry: one playlist row, a JSON object. Stored files may hold more keys;
// they are kept as they are.
namespace PlaylistEntry {
inline constexpr const char* id = "id";          // 32 lower-case hex digits
inline constexpr const char* filepath = "filepath";
inline constexpr const char* artist = "artist";
inline constexpr const char* title = "title";
inline constexpr const char* album = "album";
inline constexpr const char* disc = "disc";      // two-digit text or empty
inline constexpr const char* track = "track";    // two-digit text or empty
inline constexpr const char* type = "type";      // upper-case extension, "CUE" or "ISO"
inline constexpr const char* time = "time";      // seconds, floating point; 0 = not read yet
inline constexpr const char* format = "format";  // e.g. "24Bit"
inline constexpr const char* rate = "rate";      // e.g. "44.1kHz"
inline constexpr const char* genre = "genre";
} // namespace PlaylistEntry
