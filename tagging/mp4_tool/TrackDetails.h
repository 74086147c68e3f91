#pragma once

#include "tagging/mp4_tool/ToolState.h"

#include <cstdint>
#include <string>

namespace vorn::mp4_tool {

inline constexpr uint8_t kTrackVideo = 2;
inline constexpr uint8_t kTrackAudio = 4;
inline constexpr uint8_t kTrackOther = 16;

// What the track's headers, sample description and elementary stream descriptor say.
struct TrackDetails {
    uint64_t creationTime = 0;
    uint64_t modificationTime = 0;
    uint64_t trackDuration = 0;     // in the movie's time scale
    std::string trackLanguage;
    std::string handlerName;
    uint32_t handlerType = 0;
    uint32_t sampleEntryType = 0;
    bool esdsFound = false;
    uint8_t objectType = 0;
    uint32_t maxBitrate = 0;
    uint32_t avgBitrate = 0;
    uint8_t audioObjectType = 0;
    uint16_t channelCount = 0;
    bool decoderSpecificFound = false;
    uint8_t avcConfigVersion = 0;
    uint8_t avcProfile = 0;
    uint8_t avcLevel = 0;
    uint16_t pictureWidth = 0;
    uint16_t pictureHeight = 0;
    uint32_t macroblockCount = 0;
    uint64_t sampleBytes = 0;
    uint8_t trackKind = 0;
};

// Track n (from 1) as its atoms describe it.
TrackDetails read_track_details(ToolState& s, int n);
// "  AVC Main Profile,  Level 3.1" style text.
std::string avc_profile_text(uint8_t profile, uint8_t level);
// "  MPEG-4 AAC Low Complexity/LC Profile" style text of an audio object type.
std::string mpeg4_audio_text(uint8_t audioObjectType);
// The bit rate / duration part and the codec line of an audio or video track.
void print_track_media(const TrackDetails& t, uint32_t movieTimeScale);
// "Low-level details" and one row (and media line) per track.
void print_track_rows(ToolState& s, uint32_t movieTimeScale, bool dates);

} // namespace vorn::mp4_tool
