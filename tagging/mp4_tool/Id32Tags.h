#pragma once

#include "tagging/mp4_tool/ToolState.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::mp4_tool {

// Text encodings of ID3v2 frames.
enum Id3Encoding : uint8_t { kLatin1 = 0, kUtf16Bom = 1, kUtf16Be = 2, kUtf8 = 3 };

struct Id3Field {
    int32_t fieldKind = 0;
    std::vector<uint8_t> bytes;                    // stored without terminator
    std::vector<std::vector<uint8_t>> nextStrings; // further strings of a text field
};

struct Id3Frame {
    std::array<char, 4> frameId{}; // 3 characters and a zero for ID3v2.2
    uint32_t frameLength = 0;      // bytes of the fields as stored
    uint16_t frameFlags = 0;
    uint8_t groupSymbol = 0;
    uint32_t expandedLength = 0;
    int32_t frameEnum = -1;
    int32_t frameType = -1;
    std::vector<Id3Field> fields;  // in the order of the frame type
    bool removed = false;

    std::string_view id() const { return {frameId.data(), frameId[3] ? 4u : 3u}; }
    uint8_t fieldCount() const { return uint8_t(fields.size()); }
    // The first field of that kind, or null.
    Id3Field* field(int32_t kind);
    const Id3Field* field(int32_t kind) const;
    uint8_t encoding() const;
    size_t stringCount() const;
};

inline constexpr uint16_t kFrameGrouped = 0x40;
inline constexpr uint16_t kFrameCompressed = 0x08;
inline constexpr uint16_t kFrameUnsynchronised = 0x02;
inline constexpr uint16_t kFrameDataLength = 0x01;
// Compressed frames and frames with the data-length flag carry a 4-byte syncsafe length after
// the group symbol byte; the frame size counts it, but not the group symbol byte.
inline bool has_length_indicator(uint16_t flags) { return (flags & (kFrameCompressed | kFrameDataLength)) != 0; }

struct Id3Tag {
    uint8_t majorVersion = 4;
    uint8_t revision = 0;
    uint8_t tagFlags = 0;
    uint32_t tagSize = 10;
    uint32_t extendedHeaderSize = 0;
    std::vector<Id3Frame> frames;
    uint16_t frameCount = 0;
    bool tagChanged = false;
};

struct Id3FrameOptions {
    std::string language = "eng";
    std::string frameDescription;
    std::string mimeType;
    std::string imageType;
    std::string fileName;
    std::string rating;
    std::string dataText;
    uint8_t pictureType = 0;
    uint8_t groupSymbol = 0;
    bool compress = false;
    bool appendString = false;
};

// The tag held by an ID3v2 tag in memory (from "ID3" on), none without "ID3"; unsupported tags
// keep no frames (with a message on standard output). Every size read from the bytes is bounded
// by what is left of them.
std::optional<Id3Tag> parse_id3_tag(const uint8_t* bytes, size_t length);
// The ID32 atom of a language at file level (track 0), movie level (-1) or in track n, with its
// tag: an existing atom's tag is parsed; otherwise a meta with an "ID32" handler and the atom
// are made. -1 (with a message) when the level cannot hold one.
int set_id32_atom(ToolState& s, int track, std::string_view frameId, uint16_t language);
// Reads an ID32 atom of the scanned file and attaches its tag; false when the atom holds none.
bool parse_id32_tag(ToolState& s, int atom);
// Attaches an empty tag of the tool's version.
void new_id32_tag(ToolState& s, int atom);
// Sets, replaces or (with no or an empty value) removes a frame of the atom's tag.
void set_id3_frame(ToolState& s, int atom, std::string_view frameId, std::optional<std::string_view> value,
    Id3FrameOptions options, uint8_t encoding);
// Group, signature and MCDI rules before rendering.
void prepare_id3_frames(Id3Tag& tag);
// Bytes to reserve for rendering the frames not removed; 0 when nothing is to be rendered.
uint32_t rendered_tag_estimate(const Id3Tag& tag);
// The render buffer: the estimate, room per frame set and the language and tag headers.
inline uint64_t render_capacity(const Id3Tag& tag) { return uint64_t(rendered_tag_estimate(tag)) + 16u * tag.frameCount + 22; }
// A changed ID3v2.4 tag with frames (some may be removed) is rendered before writing.
inline bool tag_needs_render(const Id3Tag& tag)
{
    return tag.tagChanged && tag.majorVersion == 4 && !tag.frames.empty();
}
// Packed language and tag into `out`; the tag's byte count, 0 when no frame was written and
// none (with a message) when the tag would exceed `capacity`.
std::optional<uint32_t> render_id3_tag(Id3Tag& tag, uint16_t packedLanguage, uint32_t capacity,
    std::vector<uint8_t>& out);
// The first field of that kind as UTF-8, converted from the frame's encoding.
std::optional<std::string> field_as_utf8(const Id3Frame& frame, int32_t kind);
void free_id3_frames(Id3Tag& tag);

// Syncsafe integers: 7 bits per byte, most significant first.
uint32_t syncsafe_decode(const uint8_t* p, size_t bytes);
uint64_t syncsafe_decode_long(const uint8_t* p, size_t bytes);
void syncsafe_encode32(uint8_t* p, uint32_t value);
// 5 to 9 bytes, the fewest that hold the value; empty when the value needs more than 63 bits.
std::vector<uint8_t> syncsafe_encode_long(uint64_t value);
// Replaces each FF 00 by FF; the new length.
size_t remove_unsync(uint8_t* bytes, size_t length);
// low <= value <= high.
inline bool in_range(uint8_t value, uint8_t low, uint8_t high) { return low <= value && value <= high; }
// Whether one of the four bytes of a frame identifier is neither 0-9 nor A-Z (where the frames
// end and padding begins).
bool id_has_bad_character(const uint8_t* id);
// The last further string of a text frame; null when it holds only one.
const std::vector<uint8_t>* last_string_of(const Id3Frame& frame);

} // namespace vorn::mp4_tool
