/*
 * Turns codec fields into listing text by looking each value up in a fixed table. An unknown value
 * gets a fallback text that shows its number. append_listed builds the comma-separated list that
 * amr_modes_text returns.
 */
#include "tagging/mp4_tool/CodecNames.h"

#include <cstdio>
#include <utility>

namespace vorn::mp4_tool {

std::string avc_profile_text(uint8_t profile, uint8_t level)
{
    static const std::pair<uint8_t, const char*> profiles[] = {{66, "Baseline"}, {77, "Main"}, {88, "Extended"},
        {100, "High"}, {110, "High 10"}, {122, "High 4:2:2"}, {144, "High 4:4:4"}};
    char text[64];
    // The unknown text is written first and replaced on a match: profile 77 with level 31 gives "
    // AVC Main Profile,  Level 3.1".
    std::snprintf(text, sizeof text, "  Unknown Profile: %u", unsigned(profile));
    for (const auto& [value, name] : profiles)
        if (value == profile) std::snprintf(text, sizeof text, "  AVC %s Profile", name);
    std::string out = text;
    switch (level) {
    // Levels are coded as ten times the level, so 31 is 3.1 and 40 is 4. Level 0 adds nothing, and
    // any other value is split the same way, so 15 gives ", Unknown level 1.5".
    case 11: case 12: case 13: case 21: case 22: case 31: case 32: case 41: case 42: case 51:
        std::snprintf(text, sizeof text, ",  Level %u.%u", level / 10u, level % 10u);
        break;
    case 10: case 20: case 30: case 40: case 50: std::snprintf(text, sizeof text, ",  Level %u", level / 10u); break;
    case 0: text[0] = 0; break;
    default: std::snprintf(text, sizeof text, ", Unknown level %u.%u", level / 10u, level % 10u); break;
    }
    return out + text;
}

std::string mpeg4_audio_text(uint8_t aot)
{
    static const char* const names[32] = {nullptr, "AAC Main", "AAC Low Complexity/LC", "AAC Scaleable Sample Rate/SSR",
        "AAC Long Term Prediction", "AAC High Efficiency/HE", "AAC Scalable",
        "AAC Transform domain Weighted INterleave Vector Quantization/TwinVQ", "AAC Code Excited Linear Predictive/CELP",
        "AAC HVXC", nullptr, nullptr, "AAC TTSI", "AAC Main Synthesis", "AAC Wavetable Synthesis", "AAC General MIDI",
        "AAC Algorithmic Synthesis & Audio FX", "AAC AAC Low Complexity/LC (+error recovery)", nullptr,
        "AAC Long Term Prediction (+error recovery)", "AAC Scalable (+error recovery)",
        "AAC Transform domain Weighted INterleave Vector Quantization/TwinVQ (+error recovery)",
        "AAC Bit Sliced Arithmetic Coding/BSAC (+error recovery)", "AAC Low Delay/LD (+error recovery)",
        "AAC Code Excited Linear Predictive/CELP (+error recovery)", "AAC HXVC (+error recovery)",
        "AAC Harmonic and Individual Lines plus Noise/HILN (+error recovery)", "AAC Parametric (+error recovery)", nullptr,
        nullptr, nullptr, nullptr};
    char text[160];
    if (aot == 31) return "  MPEG-4 ALS Audio Lossless Coding";
    // Types whose table entry is null, and types of 32 and above, fall back to hex: 10 gives "
    // MPEG-4 Unknown profile: 0xA".
    if (aot < 32 && names[aot]) std::snprintf(text, sizeof text, "  MPEG-4 %s Profile", names[aot]);
    else std::snprintf(text, sizeof text, "  MPEG-4 Unknown profile: 0x%X", unsigned(aot));
    return text;
}

std::string mpeg4_visual_profile_text(uint8_t value)
{
    // Runs of profile-and-level values: one name per value, the level counting up from `level`.
    struct Run {
        uint8_t first, count, level;
        const char* profile;
    };
    static const Run runs[] = {{0x01, 3, 1, "Simple Profile"}, {0x08, 1, 0, "Simple Profile"},
        {0x10, 3, 0, "Simple Scalable Profile"}, {0x21, 2, 1, "Core Profile"}, {0x32, 3, 2, "Main Profile"},
        {0x42, 1, 2, "N-bit Profile"}, {0x51, 1, 1, "Scalable Texture Profile"}, {0x61, 2, 1, "Simple Face Animation"},
        {0x63, 2, 1, "Simple FBA Profile"}, {0x71, 2, 1, "Basic Animated Texture Profile"}, {0x81, 2, 1, "Hybrid Profile"},
        {0x91, 4, 1, "Advanced Real Time Simple Profile"}, {0xA1, 3, 1, "Core Scalable Profile"},
        {0xB1, 4, 1, "Advanced Coding Efficiency Profile"}, {0xC1, 2, 1, "Advanced Core Profile"},
        {0xD1, 2, 1, "Advanced Scalable Texture"}, {0xE1, 4, 1, "Simple Studio Profile"}, {0xE5, 4, 1, "Core Studio Profile"},
        {0xF0, 6, 0, "Advanced Simple Profile"}};
    char text[64];
    // 0xF7 lies outside the Advanced Simple run (0xF0 to 0xF5), so its name is given here.
    if (value == 0xF7) return "Advanced Simple Profile, Level 3b";
    for (const Run& r : runs) {
        // A value matches a run when it lies in [first, first + count), and its level is the run's
        // level plus its offset into the run. So 0x33 gives "Main Profile, Level 3" and 0xF3 gives
        // "Advanced Simple Profile, Level 3".
        if (value >= r.first && value < r.first + r.count) {
            std::snprintf(text, sizeof text, "%s, Level %u", r.profile, unsigned(r.level + value - r.first));
            return text;
        }
    }
    std::snprintf(text, sizeof text, "Unknown profile: 0x%X", unsigned(value));
    return text;
}

std::string object_type_text(uint8_t objectType)
{
    static const std::pair<uint8_t, const char*> names[] = {{0x01, "MPEG-4 Systems (BIFS/ObjDesc)"},
        {0x02, "MPEG-4 Systems (BIFS/ObjDesc)"}, {0x03, "Interaction Stream"}, {0x04, "MPEG-4 Systems Extended BIFS"},
        {0x05, "MPEG-4 Systems AFX"}, {0x06, "Font Data Stream"}, {0x07, "Streaming Text Stream"},
        {0x08, "Synthesized Texture Stream"}, {0x60, "MPEG-2 Visual Simple Profile"}, {0x61, "MPEG-2 Visual Main Profile"},
        {0x62, "MPEG-2 Visual SNR Profile"}, {0x63, "MPEG-2 Visual Spatial Profile"}, {0x64, "MPEG-2 Visual High Profile"},
        {0x65, "MPEG-2 Visual 4:2:2 Profile"}, {0x66, "MPEG-2 AAC Main Profile"},
        {0x67, "MPEG-2 AAC Low Complexity Profile"}, {0x68, "MPEG-2 AAC Scaleable Sample Rate Profile"},
        {0x69, "MPEG-2 Audio"}, {0x6A, "MPEG-1 Visual"}, {0x6B, "MPEG-1 Audio"}, {0x6C, "JPEG"}, {0x6D, "PNG"},
        {0x6E, "JPEG2000"}, {0xA0, "3GPP2 EVRC Voice"}, {0xA1, "3GPP2 SMV Voice"},
        {0xA2, "3GPP2 Compact Multimedia Format"}, {0xE1, "3GPP2 QCELP (14K Voice)"}};
    for (const auto& [value, name] : names)
        if (value == objectType) return std::string("  ") + name;
    return {};
}

void append_listed(std::string_view item, std::string& text)
{
    if (!text.empty()) text += ", ";
    text += item;
}

std::string amr_modes_text(uint16_t modes)
{
    std::string text;
    // Only bits 0 to 8 are read, and higher bits are ignored. Example: 0x0104 has bits 2 and 8 set
    // and gives "2, 8".
    for (unsigned mode = 0; mode <= 8; ++mode)
        if (modes & (1u << mode)) append_listed(std::to_string(mode), text);
    return text.empty() ? "none" : text;
}

} // namespace vorn::mp4_tool
