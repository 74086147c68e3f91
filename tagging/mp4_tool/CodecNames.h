#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::mp4_tool {

// "  AVC Main Profile,  Level 3.1" style text.
std::string avc_profile_text(uint8_t profile, uint8_t level);
// "  MPEG-4 AAC Low Complexity/LC Profile" style text of an audio object type.
std::string mpeg4_audio_text(uint8_t audioObjectType);
// "Simple Profile, Level 1" style name of an MPEG-4 Visual profile-and-level byte, or
// "Unknown profile: 0x.." .
std::string mpeg4_visual_profile_text(uint8_t profileLevel);
// The line of an object type indication that names its stream by itself ("  JPEG"); empty for
// MPEG-4 Visual (0x20), MPEG-4 audio (0x40) and types without a name.
std::string object_type_text(uint8_t objectType);
// The AMR modes set in a mode mask ("0, 7"), or "none".
std::string amr_modes_text(uint16_t modes);
// Appends ", " when the text is not empty, then the item.
void append_listed(std::string_view item, std::string& text);

} // namespace vorn::mp4_tool
