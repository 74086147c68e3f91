#pragma once

#include <cstdint>
#include <span>

struct id3_frame_desc {
    std::uint32_t id;
    char name[5];
    const char* description;
};

struct id3_v22_row {
    char v22[4];
    const char* v23;   // none: the frame is skipped when read
};

// The 92 frame identifiers with their descriptions, in table order.
std::span<const id3_frame_desc> id3_frame_table();
const id3_frame_desc* id3_find_frame_desc(std::uint32_t id);
// The version 2.2 identifier's row, none when the identifier is not in the map.
const id3_v22_row* id3_find_v22(const char* v22);
bool id3_is_audio_dependent(std::uint32_t id);
