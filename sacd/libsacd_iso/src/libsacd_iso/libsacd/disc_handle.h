#pragma once

// The in-memory model of an opened SACD image. Every number is in host order and every text
// is UTF-8; an absent text is an empty string.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sacd {

struct disc_reader;

inline constexpr int MAX_LANGUAGE_COUNT = 8;
inline constexpr int MAX_CATEGORY_COUNT = 3;
inline constexpr int MAX_GENRE_COUNT = 29;
inline constexpr int MAX_AREA_COUNT = 2;
inline constexpr int MAX_CHANNEL_COUNT = 6;
inline constexpr int TRACK_TEXT_SLOTS = 14;

// Indexes of the 16 disc texts.
enum disc_text_slot : int {
    text_album_title,
    text_album_title_2,
    text_album_artist,
    text_album_artist_2,
    text_album_publisher,
    text_album_publisher_2,
    text_album_copyright,
    text_album_copyright_2,
    text_disc_title,
    text_disc_title_2,
    text_disc_artist,
    text_disc_artist_2,
    text_disc_publisher,
    text_disc_publisher_2,
    text_disc_copyright,
    text_disc_copyright_2,
    DISC_TEXT_COUNT
};

// Track text slots: item types 1-7 go to slots 0-6, types 0x81-0x87 to slots 7-13.
enum track_text_slot : int { track_text_title = 0, track_text_performer = 1 };

struct genre_code {
    std::uint8_t category = 0;
    std::uint8_t genre = 0;
};

struct master_toc {
    std::uint8_t version_major = 0;
    std::uint8_t version_minor = 0;
    std::array<genre_code, 4> album_genre{};
    std::uint32_t two_channel_toc_start = 0;   // 0: no two-channel area
    std::uint32_t multichannel_toc_start = 0;  // 0: no multichannel area
    std::uint16_t two_channel_toc_length = 0;  // sectors
    std::uint16_t multichannel_toc_length = 0; // sectors
    std::array<char, 16> disc_catalog{};       // blank-padded, not terminated
    std::array<genre_code, 4> disc_genre{};
    std::uint16_t disc_year = 0;
    std::uint8_t disc_month = 0;
    std::uint8_t disc_day = 0;
    std::uint8_t text_area_count = 0;
    std::array<std::uint8_t, MAX_LANGUAGE_COUNT> text_charset{}; // codes 0-7 per text channel
};

struct area_toc {
    std::uint8_t version_major = 0;
    std::uint8_t version_minor = 0;
    std::uint16_t length = 0;              // sectors
    std::uint8_t frame_format = 0;         // 0 DST, 2 DSD 3 in 14, 3 DSD 3 in 16
    std::uint8_t channel_count = 0;        // 1 to 6
    std::uint8_t loudspeaker_config = 0;   // 0 to 7
    std::uint8_t track_count = 0;
    // The area's track data; where it overlaps the other area's, the wrong field holds the
    // other area's edge (disc_open says so).
    std::uint32_t track_start = 0;         // first sector of the track data
    std::uint32_t track_end = 0;           // last sector of the track data
    std::uint8_t character_set = 0;        // code 0-7 of the area's texts

    bool is_dst() const { return frame_format == 0; }
};

// A time code of 75 frames per second.
struct time_code {
    std::uint8_t minutes = 0;
    std::uint8_t seconds = 0;
    std::uint8_t frames = 0;
    std::uint8_t flags = 0;
};

// The time code as a count of frames.
inline std::uint32_t frames_of(const time_code& t)
{
    return t.minutes * 4500u + t.seconds * 75u + t.frames;
}

using track_texts = std::array<std::string, TRACK_TEXT_SLOTS>;

// One area. The track list always has track_count entries, never decreasing and inside
// [track_start, track_end]: an entry that the table gives outside the track data, or before the
// one of the track before it, holds the next good entry (the last sector of the track data
// when none follows) and track_start_damage says why (empty for a good entry). The time, ISRC
// and genre lists have track_count entries when the area has those tables and are empty
// otherwise.
struct area_info {
    area_toc toc;
    std::vector<std::uint32_t> track_start;     // first sector of each track
    std::vector<std::string> track_start_damage; // what is wrong with each track's entry
    std::vector<std::uint32_t> track_length;    // sectors of each track
    std::vector<time_code> track_start_time;
    std::vector<time_code> track_length_time;
    std::vector<std::string> track_isrc;        // 12 bytes each as on the disc
    std::vector<std::uint8_t> track_genre;      // genre code of each track
    std::vector<track_texts> texts;             // track_count entries
};

struct disc_handle {
    disc_reader* reader = nullptr;              // not owned; must outlive the handle
    master_toc mtoc;
    std::array<std::string, DISC_TEXT_COUNT> texts;
    int two_channel_area = -1;                  // index into area, -1 for none
    int multichannel_area = -1;
    int area_count = 0;                         // areas read, 0 to 2, filled in order
    std::array<area_info, MAX_AREA_COUNT> area;
};

} // namespace sacd
