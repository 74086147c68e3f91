/*
 * Reads each track's headers, sample description and sample sizes from the source file into a
 * TrackDetails value, and prints the "Low-level details" listing from it. read_track_details looks
 * up each of a track's atoms through track_count_or_find and reads it whole with whole_atom. It
 * then picks fields out with bounds-checked big-endian readers that give 0 past the end, so a
 * missing or short atom leaves its fields at zero instead of failing. The sample entry's
 * four-character type decides which configuration box is parsed: avcC, d263, an esds through
 * parse_esds, or a 3GPP decoder configuration. print_track_rows asks for the track count, prints
 * one row per track 1..count, and adds print_track_media's bitrate, duration and codec line (built
 * by codec_details_text) for audio and video tracks.
 */
#include "tagging/mp4_tool/TrackDetails.h"

#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/CodecNames.h"
#include "tagging/mp4_tool/FileScan.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/SourceFile.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace vorn::mp4_tool {

namespace {

// Descriptions larger than this are not read.
constexpr uint64_t kMaxDescriptionBytes = uint64_t(1) << 24;

// The whole atom, or nothing when it is missing, too large or cut short.
std::vector<uint8_t> whole_atom(const ToolState& s, int atom)
{
    // An atom number of 0 or below means "not found", so atoms[0] is never read here.
    if (atom <= 0) return {};
    const AtomRecord& r = s.atoms[size_t(atom)];
    const uint64_t size = atom_size(s, r);
    // The checks run in this order so that the subtraction cannot wrap: size is compared with
    // sourceSize before sourceSize - size is taken. Example: sourceSize 100, size 40, start 70
    // gives 70 > 60, so the atom is rejected as running past the file.
    if (size < 8 || size > kMaxDescriptionBytes || size > s.sourceSize || r.start > s.sourceSize - size) return {};
    std::vector<uint8_t> b(static_cast<size_t>(size));
    const SourceFile& f = shared_source(s);
    // A failed read gives an empty buffer, just like a missing atom.
    if (!f.readAt(r.start, b.data(), b.size())) return {};
    return b;
}

// These readers return 0 for any field that does not fit in b. For example, u32 at 10 of a 12-byte
// buffer needs 14 bytes and gives 0, so callers can read fixed offsets without checking sizes
// first.
uint8_t u8(const std::vector<uint8_t>& b, size_t at) { return at < b.size() ? b[at] : 0; }
uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return at + 2 <= b.size() ? read_be16(b.data() + at) : 0; }
uint32_t u32(const std::vector<uint8_t>& b, size_t at) { return at + 4 <= b.size() ? read_be32(b.data() + at) : 0; }
uint64_t u64(const std::vector<uint8_t>& b, size_t at) { return at + 8 <= b.size() ? read_be64(b.data() + at) : 0; }

// Past the expandable-size prefix bytes of a descriptor length.
size_t skip_size_prefix(const std::vector<uint8_t>& b, size_t at) { return at + count_size_prefix(b, at); }

// The AMR family of 3GPP sample entry types. It is used both to pick the decoder configuration and
// to reclassify a track.
bool is_amr(const std::string& type) { return one_of(type, {"samr", "sawb", "sawp", "svmr"}); }

// The first box named `name` (any box for an empty name) among the boxes of b from `from`, bounded
// by b; empty when there is none.
std::vector<uint8_t> child_box(const std::vector<uint8_t>& b, size_t from, std::string_view name = {})
{
    // Each step reads a 32-bit box size. A size under 8 (including the 0 and 1 forms) or one
    // running past b ends the walk, so a damaged box never moves `from` backwards or out of
    // bounds.
    while (from + 8 <= b.size()) {
        const uint32_t size = read_be32(b.data() + from);
        if (size < 8 || size > b.size() - from) break;
        // The returned box is a copy that includes its own 8-byte header, so offsets inside it
        // count from the box's start.
        if (name.empty() || std::memcmp(b.data() + from + 4, name.data(), 4) == 0)
            return std::vector<uint8_t>(b.begin() + long(from), b.begin() + long(from + size));
        from += size;
    }
    return {};
}

// Four bytes of a decoder configuration as text, cut at a zero byte.
std::string vendor_code(const std::vector<uint8_t>& b, size_t at)
{
    if (at + 4 > b.size()) return {};
    std::string text(b.begin() + long(at), b.begin() + long(at + 4));
    // strlen on the copy cuts at the first zero byte. For example, bytes 'a' 'b' 0 'c' give "ab".
    return text.substr(0, std::strlen(text.c_str()));
}

// The ES descriptor, decoder configuration and decoder-specific information of an esds atom.
void parse_esds(const std::vector<uint8_t>& b, const std::vector<uint8_t>& entry, TrackDetails& t)
{
    // 14 bytes is the 8-byte header, 4 bytes of version and flags, and at least a descriptor tag
    // and length. The first descriptor starts at 12.
    if (b.size() < 14 || std::memcmp(b.data() + 4, "esds", 4) != 0) return;
    t.esdsFound = true;
    const bool audio = t.trackKind & kTrackAudio;
    size_t at = 12;
    uint64_t esLength = b.size();
    // Tag 3 is the ES descriptor. After its length byte come a 2-byte stream id and a flags byte,
    // so the flags are at at + 3 and the body continues at at + 4.
    if (u8(b, at) == 3) {
        at = skip_size_prefix(b, at + 1);
        // Only the byte after the 0x80/0x81/0xFE prefix bytes is taken as the length. For example,
        // 80 80 80 22 gives 0x22.
        esLength = u8(b, at);
        if (esLength == 0 || esLength > b.size()) return;
        const uint8_t flags = u8(b, at + 3);
        at += 4;
        // The optional fields that the three flag bits announce are skipped: 2 bytes, a
        // length-prefixed string, and 2 bytes.
        if (flags & 0x80) at += 2;
        if (flags & 0x40) at += 1 + u8(b, at);
        if (flags & 0x20) at += 2;
    }
    // Tag 4 is the decoder configuration. From its length byte at `at` come the object type (+1),
    // the stream-type byte (+2), a 3-byte buffer size, then the maximum (+6) and average (+10)
    // bitrates. That is 14 bytes in all, hence at += 14.
    if (u8(b, at) == 4) {
        at = skip_size_prefix(b, at + 1);
        const uint64_t decoderConfigLength = u8(b, at);
        if (decoderConfigLength < 1 || decoderConfigLength > esLength) return;
        t.objectType = u8(b, at + 1);
        // The bitrates are kept only when the object type is below 0xC0 and the stream-type byte
        // is below 0xA0. Otherwise both stay 0, and print_track_media then computes a rate from
        // the sample sizes.
        if (t.objectType < 0xC0 && u8(b, at + 2) < 0xA0) {
            t.maxBitrate = u32(b, at + 6);
            t.avgBitrate = u32(b, at + 10);
        }
        at += 14;
        // Tag 5 is the decoder-specific information. Its length is accepted when it is nonzero and
        // no larger than the decoder configuration's, or when that configuration claims a length
        // of 1.
        if (u8(b, at) == 5) {
            at = skip_size_prefix(b, at + 1);
            const uint64_t length = u8(b, at);
            if (length && (length <= decoderConfigLength || decoderConfigLength == 1)) {
                t.decoderSpecificFound = true;
                static const uint8_t kVisualObjectSequence[4] = {0, 0, 1, 0xB0};
                if (audio) {
                    // For audio, the top five bits of the first byte give the object type, and
                    // bits 3-6 of the second give the channel configuration. Example: 0x12 0x10
                    // gives 0x12 >> 3 = 2 and (0x10 >> 3) & 0x0F = 2 channels.
                    t.audioObjectType = u8(b, at + 1) >> 3;
                    t.channelCount = (u8(b, at + 2) >> 3) & 0x0F;
                } else if (at + 6 <= b.size() && std::memcmp(b.data() + at + 1, kVisualObjectSequence, 4) == 0) {
                    t.visualProfile = b[at + 5];
                }
            }
        }
    }
    // The count at offset 24 of an audio sample entry (8-byte header plus 16 bytes of reserved and
    // reference fields) is used when the descriptor gave no channel count or a 0.
    if (audio && t.channelCount == 0) t.channelCount = u16(entry, 24);
    // The encoder's name follows the MPEG-4 Visual user-data start code.
    for (size_t i = 25; i + 1 < b.size(); ++i) {
        if (b[i] == 0x01 && b[i + 1] == 0xB2) {
            const std::string text(b.begin() + long(i + 2), b.end());
            t.encoderText = text.substr(0, std::strlen(text.c_str()));
            break;
        }
    }
}

} // namespace

size_t count_size_prefix(const std::vector<uint8_t>& b, size_t at)
{
    size_t n = 0;
    while (at + n < b.size() && (b[at + n] == 0x80 || b[at + n] == 0x81 || b[at + n] == 0xFE)) ++n;
    return n;
}

TrackDetails read_track_details(ToolState& s, int n)
{
    TrackDetails t;
    // track_count_or_find maps a name to an atom number within track n. A missing atom leads to an
    // empty buffer, which every block below checks for or reads as zeros.
    auto atom = [&](std::string_view name) { return whole_atom(s, track_count_or_find(s, n, name)); };
    if (const auto b = atom("tkhd"); !b.empty()) {
        // The version byte at 8 picks the layout. Version 1 has 64-bit creation (12), modification
        // (20) and duration (36). Version 0 has 32-bit fields at 12, 16 and 28, with the track id
        // and a reserved word in between.
        const bool v1 = u8(b, 8) != 0;
        t.creationTime = v1 ? u64(b, 12) : u32(b, 12);
        t.modificationTime = v1 ? u64(b, 20) : u32(b, 16);
        t.trackDuration = v1 ? u64(b, 36) : u32(b, 28);
    }
    // The packed language sits after the time scale and duration: at 28 in version 0 and at 40 in
    // version 1, where both times and the duration are 64-bit.
    if (const auto b = atom("mdhd"); !b.empty()) t.trackLanguage = unpack_language(u16(b, u8(b, 8) ? 40 : 28));
    if (const auto b = atom("hdlr"); !b.empty()) {
        // The handler type follows 4 bytes of version/flags and 4 pre-defined bytes. The name
        // begins at 32, after three reserved words, is capped at 99 bytes and is cut at its first
        // zero byte.
        t.handlerType = u32(b, 16);
        t.trackKind = t.handlerType == four_cc("soun") ? kTrackAudio : t.handlerType == four_cc("vide") ? kTrackVideo : 0;
        if (b.size() > 34) {
            const size_t end = std::min<size_t>(b.size(), 32 + 99);
            t.handlerName.assign(b.begin() + 32, b.begin() + long(end));
            t.handlerName.resize(std::strlen(t.handlerName.c_str()));
        }
    }
    // Without an stsd, the buffer is empty and the sample entry type reads as 0. None of the
    // type-specific branches below then match.
    const auto stsd = atom("stsd");
    // stsd holds its header and version/flags, then the entry count at 12. The first entry's size
    // is at 16 and its type at 20.
    t.sampleEntryType = u32(stsd, 20);
    const std::string type = four_cc(t.sampleEntryType);
    // The first sample entry starts at 16; its own boxes follow its header.
    const std::vector<uint8_t> entry = child_box(stsd, 16);
    size_t header = sample_entry_header_size(type);
    // When sample_entry_header_size does not know the type, the standard sample entry sizes are
    // used: 86 bytes for a visual entry and 36 for an audio entry, each including the 8-byte box
    // header.
    if (header == 0) header = t.trackKind == kTrackVideo ? 86 : 36;
    auto entry_box = [&](std::string_view name) { return child_box(entry, header, name); };
    if (t.trackKind == kTrackVideo) {
        // Width and height sit at 32 and 34 of a visual entry. The macroblock count drops partial
        // 16-pixel blocks, so 1920x1080 gives 120 * 67 = 8040.
        t.pictureWidth = u16(entry, 32);
        t.pictureHeight = u16(entry, 34);
        t.macroblockCount = uint32_t(t.pictureWidth / 16) * uint32_t(t.pictureHeight / 16);
        if (type == "avc1" || type == "drmi") {
            const auto avcC = entry_box("avcC");
            // In avcC the configuration version follows the header, the profile is at 9 and the
            // level at 11. Profile and level are kept only for version 1, which print_track_media
            // also requires before it prints AVC text.
            t.avcConfigVersion = u8(avcC, 8);
            if (t.avcConfigVersion == 1) {
                t.avcProfile = u8(avcC, 9);
                t.avcLevel = u8(avcC, 11);
            }
        } else if (type == "s263") {
            const auto d263 = entry_box("d263");
            // d263 holds the four-byte vendor at 8, then a version byte, the level at 13 and the
            // profile at 14, stored in the AVC fields.
            t.encoderText = vendor_code(d263, 8);
            t.avcLevel = u8(d263, 13);
            t.avcProfile = u8(d263, 14);
        } else {
            parse_esds(entry_box("esds"), entry, t);
            // A video-handler entry with no esds is reclassified: AMR types count as audio and
            // anything else as other. This changes which lines print_track_rows prints for it.
            if (!t.esdsFound) t.trackKind = is_amr(type) ? kTrackAudio : kTrackOther;
        }
    } else if (t.trackKind == kTrackAudio) {
        if (is_amr(type)) {
            // The first box after the header is taken, whatever its name. The mode set is the
            // 16-bit field at 13, after the vendor and version byte, and it is not read for sawp.
            const auto config = entry_box({}); // damr and its kin
            t.encoderText = vendor_code(config, 8);
            if (type != "sawp") t.amrModes = u16(config, 13);
        } else if (type == "sevc" || type == "sqcp" || type == "ssmv") {
            const char* config = type == "sevc" ? "devc" : type == "sqcp" ? "dqcp" : "dsmv";
            t.encoderText = vendor_code(entry_box(config), 8);
        } else {
            parse_esds(entry_box("esds"), entry, t);
            if (!t.esdsFound) t.channelCount = u16(entry, 24);
        }
    }
    // Any type starting with "drm" marks the track protected. The frma box inside sinf (whose
    // children start at 8) gives the format that print_track_media uses in place of the entry
    // type.
    if (type.compare(0, 3, "drm") == 0) {
        t.trackKind |= kTrackProtected;
        const auto sinf = entry_box("sinf");
        t.originalFormat = u32(child_box(sinf, 8, "frma"), 8);
    }
    if (const auto b = atom("stsz"); !b.empty()) {
        const uint32_t size = u32(b, 12);
        // With a fixed sample size, the total is size times count, for example 4096 * 100 =
        // 409600. Otherwise the per-sample sizes from offset 20 are summed as far as the buffer
        // holds them, whatever the count field says.
        if (size) {
            t.sampleBytes = uint64_t(size) * u32(b, 16);
        } else {
            for (size_t at = 20; at + 4 <= b.size(); at += 4) t.sampleBytes += read_be32(b.data() + at);
        }
    }
    return t;
}

uint8_t read_bits_3_to_6(const SourceFile& file, uint64_t offset)
{
    return uint8_t(vm_read8(file, offset) >> 3 & 0x0F);
}

void read_vendor_code(const ToolState& s, int atom, TrackDetails& t)
{
    const std::vector<uint8_t> bytes = atom_bytes(s, s.atoms[size_t(atom)], 8);
    // Fewer than four bytes leave the encoder text as it was.
    if (bytes.size() >= 4) t.encoderText.assign(bytes.begin(), bytes.begin() + 4);
}

void to_big_endian_32(uint32_t value, uint8_t out[4]) { write_be32(out, value); }

std::string codec_details_text(uint8_t code, const TrackDetails& t, const MovieContext& movie)
{
    char text[160];
    std::string out;
    const std::string type = four_cc(t.sampleEntryType);
    if (t.esdsFound) {
        // For MPEG-4 Visual, the movie's iods visual profile is used when the movie has an iods,
        // and the esds profile otherwise.
        if (t.objectType == 0x20) {
            out = "  MPEG-4 Visual " + mpeg4_visual_profile_text(movie.iods.present ? movie.iods.visual : t.visualProfile);
        } else if (t.objectType == 0x40) {
            out = mpeg4_audio_text(t.audioObjectType);
        } else if (out = object_type_text(t.objectType); out.empty()) {
            if (movie.iods.present && movie.iods.audio == 0xFE)
                std::snprintf(text, sizeof text, "  Private user object: 0x%X", unsigned(t.objectType));
            else
                std::snprintf(text, sizeof text, "  Object Type Indicator: 0x%X  Description Ojbect Type ID: 0x%X\n",
                    unsigned(t.objectType), unsigned(t.audioObjectType));
            out = text;
        }
    } else {
        // This switch is reached only when no esds was found. The codes here are the CodecCode
        // values from 66 up, so a track kind passed as a code matches none of them.
        const char* vendor = t.encoderText.c_str();
        switch (code) {
        case kCodecAvc: out = avc_profile_text(t.avcProfile, t.avcLevel); break;
        case kCodecAmr:
            if (type == "samr" || type == "sawb")
                std::snprintf(text, sizeof text, "  AMR %s-Band. Modes: %s. Encoder vendor code: %s\n",
                    type == "samr" ? "Narrow" : "Wide", amr_modes_text(t.amrModes).c_str(), vendor);
            else if (type == "sawp")
                std::snprintf(text, sizeof text, "  AMR Wide-Band WB+. Encoder vendor code: %s\n", vendor);
            else
                std::snprintf(text, sizeof text, "  AMR VBR Wide-Band. Encoder vendor code: %s\n", vendor);
            out = text;
            break;
        case kCodecH263:
            // The picture-size part ends the line.
            if (t.avcProfile)
                std::snprintf(text, sizeof text, "  H.263 Profile: %u, Level %u. Encoder vendor code: %s", unsigned(t.avcProfile),
                    unsigned(t.avcLevel), vendor);
            else
                std::snprintf(text, sizeof text, "  H.263 Baseline Profile, Level %u. Encoder vendor code: %s",
                    unsigned(t.avcLevel), vendor);
            out = text;
            break;
        case kCodecEvrc:
            std::snprintf(text, sizeof text, "  EVRC (Enhanced Variable Rate Coder). Encoder vendor code: %s\n", vendor);
            out = text;
            break;
        case kCodecQcelp:
            std::snprintf(text, sizeof text, "  QCELP (Qualcomm Code Excited Linear Prediction). Encoder vendor code: %s\n",
                vendor);
            out = text;
            break;
        case kCodecSmv: out = "\n"; break; // no codec text, but the line still ends
        default: break;
        }
    }
    // Code 4 is both kCodecAudio and kTrackAudio, so a plain audio kind passed from
    // print_track_media's last branch also gets this line. Brackets mean the count came from the
    // decoder-specific information; parentheses mean it came from the sample entry.
    if (code == kCodecAudio) {
        std::snprintf(text, sizeof text, t.decoderSpecificFound ? "    channels: [%u]\n" : "    channels: (%u)\n",
            unsigned(t.channelCount));
        out += text;
    }
    return out;
}

void print_track_media(const TrackDetails& t, const MovieContext& movie)
{
    // Durations and time scales come from the file: either may be 0.
    const double seconds = movie.timeScale ? double(t.trackDuration) / movie.timeScale : 0.0;
    // The esds average rate is used only when both esds rates are nonzero. Otherwise the rate is
    // computed from the sample bytes and marked with "*". Example: 409600 bytes over 10 s gives
    // 409600 / 10 / 1000 * 8 = 327.68.
    if (t.maxBitrate && t.avgBitrate) std::printf("     %.2f kbp/s", t.avgBitrate / 1000.0);
    else std::printf("     %.2lf* kbp/s", seconds > 0 ? double(t.sampleBytes) / seconds / 1000 * 8 : 0.0);
    std::printf("  %.3f sec", seconds);
    const std::string entry = four_cc(t.sampleEntryType), original = four_cc(t.originalFormat);
    std::string line;
    // A protected entry is matched by its original format for mp4a and avc1. AVC text needs an
    // avcC of version 1.
    if (entry == "mp4a" || original == "mp4a") line = codec_details_text(kCodecAudio, t, movie);
    else if (entry == "mp4v") line = codec_details_text(kCodecMpeg4Visual, t, movie);
    else if ((entry == "avc1" || original == "avc1") && t.avcConfigVersion == 1) line = codec_details_text(kCodecAvc, t, movie);
    else if (entry == "alac") line = "  Apple Lossless    channels: [" + std::to_string(t.channelCount) + "]\n";
    else if (entry == "s263") line = codec_details_text(kCodecH263, t, movie);
    else if (is_amr(entry)) line = codec_details_text(kCodecAmr, t, movie);
    else if (entry == "sevc") line = codec_details_text(kCodecEvrc, t, movie);
    else if (entry == "sqcp") line = codec_details_text(kCodecQcelp, t, movie);
    else if (entry == "ssmv") line = codec_details_text(kCodecSmv, t, movie);
    else line = codec_details_text(t.trackKind, t, movie) + "\n";
    std::printf("%s", line.c_str());
    if (t.trackKind & kTrackVideo) {
        // The picture size is printed only for MPEG-4 Visual through an esds, for an avcC of
        // version 1, or for a protected entry. Otherwise only the newline is printed, which ends
        // lines such as H.263's that carry none.
        if ((t.esdsFound && t.objectType == 0x20) || t.avcConfigVersion == 1 || t.originalFormat)
            std::printf("  %ux%u  (%u macroblocks)\n", unsigned(t.pictureWidth), unsigned(t.pictureHeight), t.macroblockCount);
        else
            std::printf("\n");
    }
}

bool mark_first_unprintable(std::string& text)
{
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) {
            // Only the first character outside 32-126 is replaced. Later ones stay as they are.
            c = 0x13;
            return true;
        }
    }
    return false;
}

void print_track_rows(ToolState& s, const MovieContext& movie, bool dates)
{
    // Track number 0 with no name asks track_count_or_find for the number of tracks.
    const int tracks = track_count_or_find(s, 0, {});
    std::printf("Low-level details. Total tracks: %u \n", unsigned(tracks));
    std::printf("Trk  Type  Handler                    Kind  Lang  Bytes\n");
    for (int n = 1; n <= tracks; ++n) {
        TrackDetails t = read_track_details(s, n);
        const bool marked = mark_first_unprintable(t.handlerName);
        if (t.handlerName.empty()) t.handlerName = "[none listed]";
        std::printf("%u    %s  %s", unsigned(n), four_cc(t.handlerType).c_str(), t.handlerName.c_str());
        // Pads the name to 25 characters, or 26 when a character was marked. For example, a
        // 12-character name gets 13 spaces, and a longer name gets none.
        const size_t width = marked ? 26 : 25;
        if (t.handlerName.size() < width) std::printf("%s", std::string(width - t.handlerName.size(), ' ').c_str());
        std::printf("  %s  %s   %llu", four_cc(t.sampleEntryType).c_str(), t.trackLanguage.c_str(),
            (unsigned long long)t.sampleBytes);
        // The encoder text is printed only when it came with an esds, so 3GPP vendor codes stay
        // out of the row.
        if (t.esdsFound && !t.encoderText.empty()) {
            mark_first_unprintable(t.encoderText);
            std::printf("   Encoder: %s", t.encoderText.c_str());
        }
        if (t.trackKind & kTrackProtected) std::printf(" (protected %s)", four_cc(t.originalFormat).c_str());
        std::printf("\n");
        // The media line needs the audio or video bit. Kinds reclassified as other get only the
        // row.
        if (t.trackKind & (kTrackAudio | kTrackVideo)) print_track_media(t, movie);
        if (dates) {
            std::printf("       Creation Date (UTC):     %s\n", mac_time_text(t.creationTime).c_str());
            std::printf("       Modification Date (UTC): %s\n", mac_time_text(t.modificationTime).c_str());
        }
    }
}

} // namespace vorn::mp4_tool
