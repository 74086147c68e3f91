#pragma once

#include "tagging/mp4_tool/ToolState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::mp4_tool {

class SourceFile;

// Track kinds are bits: video or audio or other, plus kTrackProtected for a protected entry.
inline constexpr uint8_t kTrackVideo = 2;
inline constexpr uint8_t kTrackAudio = 4;
inline constexpr uint8_t kTrackProtected = 8;
inline constexpr uint8_t kTrackOther = 16;

// Codec codes of print_codec_details.
enum CodecCode : uint8_t {
    kCodecAudio = 4,
    kCodecMpeg4Visual = 65,
    kCodecAvc = 66,
    kCodecAmr = 67,
    kCodecH263 = 68,
    kCodecEvrc = 69,
    kCodecQcelp = 70,
    kCodecSmv = 71,
};

// What the track's headers, sample description and elementary stream descriptor say.
struct TrackDetails {
    uint64_t creationTime = 0;
    uint64_t modificationTime = 0;
    uint64_t trackDuration = 0;     // in the movie's time scale
    std::string trackLanguage;
    std::string handlerName;
    std::string encoderText;        // 3GPP vendor code, or the text after the MPEG-4 Visual user-data code
    uint32_t handlerType = 0;
    uint32_t sampleEntryType = 0;
    uint32_t originalFormat = 0;    // frma of a protected entry
    bool esdsFound = false;
    uint8_t objectType = 0;
    uint32_t maxBitrate = 0;
    uint32_t avgBitrate = 0;
    uint8_t audioObjectType = 0;
    uint16_t channelCount = 0;
    bool decoderSpecificFound = false;
    uint8_t visualProfile = 0;
    uint8_t avcConfigVersion = 0;
    uint8_t avcProfile = 0;         // also the H.263 profile
    uint8_t avcLevel = 0;           // also the H.263 level
    uint16_t pictureWidth = 0;
    uint16_t pictureHeight = 0;
    uint32_t macroblockCount = 0;
    uint64_t sampleBytes = 0;
    uint16_t amrModes = 0;
    uint8_t trackKind = 0;
};

// The five profile-and-level bytes of the movie's initial object descriptor (0xFF until read).
struct ObjectDescriptorProfiles {
    bool present = false;           // the movie has an iods
    uint8_t objectDescriptor = 0xFF;
    uint8_t scene = 0xFF;
    uint8_t audio = 0xFF;
    uint8_t visual = 0xFF;
    uint8_t graphics = 0xFF;
};

// What the track lines need of the movie.
struct MovieContext {
    uint32_t timeScale = 0;
    ObjectDescriptorProfiles iods;
};

// Track n (from 1) as its atoms describe it.
TrackDetails read_track_details(ToolState& s, int n);
// The codec part of a track's media line for a codec code (see CodecCode) or a track kind.
// Bits 3 to 6 of the byte at the offset ((byte >> 3) & 0x0F).
uint8_t read_bits_3_to_6(const SourceFile& file, uint64_t offset);
// The four characters at offset 8 of the atom (a 3GPP decoder configuration's vendor) as the
// track's encoder text.
void read_vendor_code(const ToolState& s, int atom, TrackDetails& t);
// The value in big-endian byte order.
void to_big_endian_32(uint32_t value, uint8_t out[4]);
std::string codec_details_text(uint8_t code, const TrackDetails& t, const MovieContext& movie);
// The bit rate / duration part, the codec line and, for video, the picture size.
void print_track_media(const TrackDetails& t, const MovieContext& movie);
// "Low-level details" and one row (and media line) per track.
void print_track_rows(ToolState& s, const MovieContext& movie, bool dates);
// The number of bytes 0x80, 0x81 or 0xFE from `at` (the expandable-size prefix of an MPEG-4
// descriptor length).
size_t count_size_prefix(const std::vector<uint8_t>& bytes, size_t at);
// Replaces the first character outside 32-126 with 0x13; true when one was replaced.
bool mark_first_unprintable(std::string& text);

} // namespace vorn::mp4_tool
