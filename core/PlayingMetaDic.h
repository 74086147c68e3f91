#pragma once

// Keys of PlayingMetaDic, the tags of the playing file (a nlohmann::json object) that the
// decoder hands to the window. Container tags keep their own names: upper case for text that
// Latin-1 can hold, lower case for other text.
namespace PlayingMetaDic {

inline constexpr const char* TITLE = "TITLE";
inline constexpr const char* ARTIST = "ARTIST";
inline constexpr const char* ALBUM = "ALBUM";
inline constexpr const char* COMPOSER = "COMPOSER";
inline constexpr const char* CONDUCTOR = "CONDUCTOR";
inline constexpr const char* DISC = "DISC";
inline constexpr const char* TRACK = "TRACK";
inline constexpr const char* GENRE = "GENRE";
inline constexpr const char* PUBLISHER = "PUBLISHER";
inline constexpr const char* YEAR = "YEAR";
inline constexpr const char* COMMENT = "COMMENT";
inline constexpr const char* COPYRIGHT = "COPYRIGHT";
inline constexpr const char* bitrate = "bitrate";         // number, bit/s
inline constexpr const char* codec = "codec";             // the demuxer's descriptive name
inline constexpr const char* sample_bit = "sample_bit";   // "16Bit" or "24Bit"
inline constexpr const char* sample_rate = "sample_rate"; // "44.1kHz", "88.2kHz", "176.4kHz" or "%dkHz"

} // namespace PlayingMetaDic
