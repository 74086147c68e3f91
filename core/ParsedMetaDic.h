#pragma once

// Keys of ParsedMetaDic, the tags of one playlist file read by HVMetaPaser (a nlohmann::json
// object). Tag keys are lower case; DSF/DSDIFF tags use the twelve names below.
namespace ParsedMetaDic {
inline constexpr const char* title = "title";
inline constexpr const char* artist = "artist";
inline constexpr const char* album = "album";
inline constexpr const char* composer = "composer";
inline constexpr const char* conductor = "conductor";
inline constexpr const char* disc = "disc";
inline constexpr const char* track = "track";
inline constexpr const char* genre = "genre";
inline constexpr const char* publisher = "publisher";
inline constexpr const char* year = "year";
inline constexpr const char* comment = "comment";
inline constexpr const char* copyright = "copyright";
inline constexpr const char* bitrate = "bitrate";         // integer, bit/s
inline constexpr const char* codec = "codec";             // the container's descriptive name
inline constexpr const char* sample_bit = "sample_bit";   // "16Bit" or "24Bit"
inline constexpr const char* sample_rate = "sample_rate"; // "44.1kHz", "88.2kHz", "176.4kHz" or "%dkHz"
inline constexpr const char* duration = "duration";       // seconds (float)
} // namespace ParsedMetaDic
