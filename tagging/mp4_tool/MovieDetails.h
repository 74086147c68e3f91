#pragma once

#include "tagging/mp4_tool/ToolState.h"
#include "tagging/mp4_tool/TrackDetails.h"

#include <cstdint>
#include <optional>

namespace vorn::mp4_tool {

// The movie header's figures.
struct MovieHeader {
    uint64_t creationTime = 0;     // seconds since 1904
    uint64_t modificationTime = 0;
    uint32_t timeScale = 0;
    uint64_t duration = 0;         // in the time scale
    uint32_t rate = 0;
    uint16_t volume = 0;
};

inline constexpr int kDetailsTracks = 2;
inline constexpr int kDetailsDates = 4;

// moov.mvhd of version 0 or 1; none without one or when it is cut short.
std::optional<MovieHeader> read_movie_header(ToolState& s);
// The profile-and-level bytes of moov.iods (present, all 0xFF, when its layout is not the usual one).
ObjectDescriptorProfiles read_object_descriptor(ToolState& s);
// The movie duration and its approximate bit rate (from the media data counted by the atom
// tree listing of the same run, else 0); with kDetailsDates also the movie's dates, with
// kDetailsTracks one row per track.
void print_movie_details(ToolState& s, int flags);

} // namespace vorn::mp4_tool
