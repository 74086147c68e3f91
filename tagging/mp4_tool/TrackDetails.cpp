#include "tagging/mp4_tool/TrackDetails.h"

#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/SourceFile.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace vorn::mp4_tool {

namespace {

// Descriptions larger than this are not read.
constexpr uint64_t kMaxDescriptionBytes = uint64_t(1) << 24;

// The whole atom, or nothing when it is missing, too large or cut short.
std::vector<uint8_t> whole_atom(const ToolState& s, int atom)
{
    if (atom <= 0) return {};
    const AtomRecord& r = s.atoms[size_t(atom)];
    const uint64_t size = atom_size(s, r);
    if (size < 8 || size > kMaxDescriptionBytes || size > s.sourceSize || r.start > s.sourceSize - size) return {};
    std::vector<uint8_t> b(static_cast<size_t>(size));
    SourceFile f(s.sourcePath);
    if (!f.readAt(r.start, b.data(), b.size())) return {};
    return b;
}

uint8_t u8(const std::vector<uint8_t>& b, size_t at) { return at < b.size() ? b[at] : 0; }
uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return at + 2 <= b.size() ? read_be16(b.data() + at) : 0; }
uint32_t u32(const std::vector<uint8_t>& b, size_t at) { return at + 4 <= b.size() ? read_be32(b.data() + at) : 0; }
uint64_t u64(const std::vector<uint8_t>& b, size_t at) { return at + 8 <= b.size() ? read_be64(b.data() + at) : 0; }

std::string four_cc(uint32_t v)
{
    std::string t(4, ' ');
    for (int i = 0; i < 4; ++i) t[size_t(i)] = char(v >> (24 - 8 * i));
    return t;
}

// Skips the expandable-size prefix bytes of a descriptor length.
size_t skip_size_prefix(const std::vector<uint8_t>& b, size_t at)
{
    while (at < b.size() && (b[at] == 0x80 || b[at] == 0x81 || b[at] == 0xFE)) ++at;
    return at;
}

// The ES descriptor, decoder configuration and decoder-specific information of an esds atom.
void parse_esds(const std::vector<uint8_t>& b, const std::vector<uint8_t>& entry, TrackDetails& t)
{
    if (b.size() < 14 || std::memcmp(b.data() + 4, "esds", 4) != 0) return;
    t.esdsFound = true;
    size_t at = 12;
    uint64_t esLength = b.size();
    if (u8(b, at) == 3) {
        at = skip_size_prefix(b, at + 1);
        esLength = u8(b, at);
        if (esLength == 0 || esLength > b.size()) return;
        const uint8_t flags = u8(b, at + 3);
        at += 4;
        if (flags & 0x80) at += 2;
        if (flags & 0x40) at += 1 + u8(b, at);
        if (flags & 0x20) at += 2;
    }
    if (u8(b, at) != 4) return;
    at = skip_size_prefix(b, at + 1);
    const uint64_t decoderConfigLength = u8(b, at);
    if (decoderConfigLength < 1 || decoderConfigLength > esLength) return;
    t.objectType = u8(b, at + 1);
    if (t.objectType < 0xC0 && u8(b, at + 2) < 0xA0) {
        t.maxBitrate = u32(b, at + 6);
        t.avgBitrate = u32(b, at + 10);
    }
    at += 14;
    if (u8(b, at) == 5) {
        at = skip_size_prefix(b, at + 1);
        const uint64_t length = u8(b, at);
        if (length && (length <= decoderConfigLength || decoderConfigLength == 1) && t.trackKind == kTrackAudio) {
            t.decoderSpecificFound = true;
            t.audioObjectType = u8(b, at + 1) >> 3;
            t.channelCount = (u8(b, at + 2) >> 3) & 0x0F;
        }
    }
    if (t.channelCount == 0) t.channelCount = u16(entry, 24);
}

} // namespace

TrackDetails read_track_details(ToolState& s, int n)
{
    TrackDetails t;
    auto atom = [&](std::string_view name) { return whole_atom(s, track_count_or_find(s, n, name)); };
    if (const auto b = atom("tkhd"); !b.empty()) {
        const bool v1 = u8(b, 8) != 0;
        t.creationTime = v1 ? u64(b, 12) : u32(b, 12);
        t.modificationTime = v1 ? u64(b, 20) : u32(b, 16);
        t.trackDuration = v1 ? u64(b, 36) : u32(b, 28);
    }
    if (const auto b = atom("mdhd"); !b.empty()) t.trackLanguage = unpack_language(u16(b, u8(b, 8) ? 40 : 28));
    if (const auto b = atom("hdlr"); !b.empty()) {
        t.handlerType = u32(b, 16);
        t.trackKind = t.handlerType == 0x736F756E ? kTrackAudio : t.handlerType == 0x76696465 ? kTrackVideo : 0;
        if (b.size() > 34) {
            const size_t end = std::min<size_t>(b.size(), 32 + 99);
            t.handlerName.assign(b.begin() + 32, b.begin() + long(end));
            t.handlerName.resize(std::strlen(t.handlerName.c_str()));
        }
    }
    const auto stsd = atom("stsd");
    t.sampleEntryType = u32(stsd, 20);
    // The first sample entry starts at 16.
    const std::vector<uint8_t> entry = stsd.size() > 16 ? std::vector<uint8_t>(stsd.begin() + 16, stsd.end()) : std::vector<uint8_t>();
    if (t.trackKind == kTrackVideo) {
        t.pictureWidth = u16(entry, 32);
        t.pictureHeight = u16(entry, 34);
        t.macroblockCount = uint32_t(t.pictureWidth / 16) * uint32_t(t.pictureHeight / 16);
        if (four_cc(t.sampleEntryType) == "avc1") {
            const auto avcC = atom("avcC");
            t.avcConfigVersion = u8(avcC, 8);
            if (t.avcConfigVersion == 1) {
                t.avcProfile = u8(avcC, 9);
                t.avcLevel = u8(avcC, 11);
            }
        } else {
            parse_esds(atom("esds"), entry, t);
            if (!t.esdsFound) t.trackKind = kTrackOther;
        }
    } else if (t.trackKind == kTrackAudio) {
        parse_esds(atom("esds"), entry, t);
        if (!t.esdsFound) t.channelCount = u16(entry, 24);
    }
    if (const auto b = atom("stsz"); !b.empty()) {
        const uint32_t size = u32(b, 12);
        if (size) {
            t.sampleBytes = uint64_t(size) * u32(b, 16);
        } else {
            for (size_t at = 20; at + 4 <= b.size(); at += 4) t.sampleBytes += read_be32(b.data() + at);
        }
    }
    return t;
}

std::string avc_profile_text(uint8_t profile, uint8_t level)
{
    static const std::pair<uint8_t, const char*> profiles[] = {{66, "Baseline"}, {77, "Main"}, {88, "Extended"},
        {100, "High"}, {110, "High 10"}, {122, "High 4:2:2"}, {144, "High 4:4:4"}};
    char text[64];
    std::snprintf(text, sizeof text, "  Unknown Profile: %u", unsigned(profile));
    for (const auto& [value, name] : profiles)
        if (value == profile) std::snprintf(text, sizeof text, "  AVC %s Profile", name);
    std::string out = text;
    switch (level) {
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
    if (aot < 32 && names[aot]) std::snprintf(text, sizeof text, "  MPEG-4 %s Profile", names[aot]);
    else std::snprintf(text, sizeof text, "  MPEG-4 Unknown profile: 0x%X", unsigned(aot));
    return text;
}

void print_track_media(const TrackDetails& t, uint32_t movieTimeScale)
{
    // Durations and time scales come from the file: either may be 0.
    const double seconds = movieTimeScale ? double(t.trackDuration) / movieTimeScale : 0.0;
    if (t.maxBitrate && t.avgBitrate) std::printf("     %.2f kbp/s", t.avgBitrate / 1000.0);
    else std::printf("     %.2lf* kbp/s", seconds > 0 ? double(t.sampleBytes) / seconds / 1000 * 8 : 0.0);
    std::printf("  %.3f sec", seconds);
    const std::string entry = four_cc(t.sampleEntryType);
    if (entry == "mp4a") {
        if (t.esdsFound && t.objectType == 0x40) std::printf("%s", mpeg4_audio_text(t.audioObjectType).c_str());
        else if (t.esdsFound) std::printf("  Object Type Indicator: 0x%X", unsigned(t.objectType));
        std::printf(t.decoderSpecificFound ? "    channels: [%u]\n" : "    channels: (%u)\n", unsigned(t.channelCount));
    } else if (entry == "avc1" && t.avcConfigVersion == 1) {
        std::printf("%s", avc_profile_text(t.avcProfile, t.avcLevel).c_str());
    } else if (entry == "alac") {
        std::printf("  Apple Lossless    channels: [%u]\n", unsigned(t.channelCount));
    } else {
        std::printf("  (%u)\n", unsigned(t.trackKind));
    }
    if (t.trackKind == kTrackVideo) {
        if ((t.esdsFound && t.objectType == 0x20) || t.avcConfigVersion == 1)
            std::printf("  %ux%u  (%u macroblocks)\n", unsigned(t.pictureWidth), unsigned(t.pictureHeight), t.macroblockCount);
        else
            std::printf("\n");
    }
}

void print_track_rows(ToolState& s, uint32_t movieTimeScale, bool dates)
{
    const int tracks = track_count_or_find(s, 0, {});
    std::printf("Low-level details. Total tracks: %u \n", unsigned(tracks));
    std::printf("Trk  Type  Handler                    Kind  Lang  Bytes\n");
    for (int n = 1; n <= tracks; ++n) {
        TrackDetails t = read_track_details(s, n);
        // The first unprintable character of the name shows as 0x13.
        bool marked = false;
        for (char& c : t.handlerName) {
            if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) {
                c = 0x13;
                marked = true;
                break;
            }
        }
        if (t.handlerName.empty()) t.handlerName = "[none listed]";
        std::printf("%u    %s  %s", unsigned(n), four_cc(t.handlerType).c_str(), t.handlerName.c_str());
        const size_t width = marked ? 26 : 25;
        if (t.handlerName.size() < width) std::printf("%s", std::string(width - t.handlerName.size(), ' ').c_str());
        std::printf("  %s  %s   %llu\n", four_cc(t.sampleEntryType).c_str(), t.trackLanguage.c_str(),
            (unsigned long long)t.sampleBytes);
        if (t.trackKind == kTrackAudio || t.trackKind == kTrackVideo) print_track_media(t, movieTimeScale);
        if (dates) {
            std::printf("       Creation Date (UTC):     %s\n", mac_time_text(t.creationTime).c_str());
            std::printf("       Modification Date (UTC): %s\n", mac_time_text(t.modificationTime).c_str());
        }
    }
}

} // namespace vorn::mp4_tool
