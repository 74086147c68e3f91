#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn::mp4_tool {

// Field kinds of ID3v2 frames.
enum Id3FieldKind : int32_t {
    kFieldRaw = -1,
    kFieldText = 0,
    kFieldEncoding = 1,
    kFieldOwner = 2,
    kFieldDescription = 3,
    kFieldUrl = 4,
    kFieldLanguage = 5,
    kFieldMimeType = 6,
    kFieldPictureType = 7,
    kFieldData = 8,
    kFieldFileName = 9,
    kFieldGroupSymbol = 10,
    kFieldCounter = 11,
    kFieldImageFormat = 12,
};

// Frame types (rows of the frame-type table, -1 to 14).
enum Id3FrameType : int32_t {
    kTypeUnknown = -1,
    kTypeText = 0,
    kTypeUserText = 1,
    kTypeUrl = 2,
    kTypeUserUrl = 3,
    kTypeFileId = 4,
    kTypeCdId = 5,
    kTypeDescribedText = 6,
    kTypePicture = 7,
    kTypeObject = 8,
    kTypeGroupId = 9,
    kTypeSignature = 10,
    kTypePrivate = 11,
    kTypePlayCounter = 12,
    kTypePopularimeter = 13,
    kTypeOldPicture = 14,
};

// The version of ID3v2 the tool reads and writes.
inline constexpr uint8_t kId3Version = 4;

struct Id3FrameRow {
    std::string_view id22, id23, id24;
    std::string_view description;
    std::string_view alias;
    int32_t frameEnum;
    int32_t frameType;
    std::string_view id(uint8_t version) const { return version == 2 ? id22 : version == 3 ? id23 : id24; }
};

struct Id3FrameTypeRow {
    int32_t frameType;
    std::string_view name;
    uint8_t fieldCount;
    int32_t kinds[5];
};

struct PictureTypeRow {
    std::string_view hex;
    std::string_view name;
};

struct ImageKind {
    std::string_view mimeType;
    std::string_view suffix;
    std::string_view signature;
};

// Row 0 is the unknown frame; the row of a frame is its enumerator + 1.
const Id3FrameRow& frame_row(int32_t frameEnum);
const Id3FrameTypeRow& frame_type_row(int32_t frameType);
// Enumerator of the frame whose identifier for `version` matches `id` together with the byte after
// it (the caller provides 5 bytes, 4 for version 2); -1 when none.
int32_t frame_enum_of_id(const uint8_t* id, uint8_t version);
// Frame type of the row whose ID3v2.4 identifier is `id`; 0 when none.
int32_t frame_type_of_name(std::string_view id);
// ID3v2.4 identifier of the row with that command-line alias.
std::optional<std::string_view> frame_id_of_alias(std::string_view alias);
// Row of the frame-type table, 0 when the type is unknown.
size_t frame_type_index(int32_t frameType);
bool frame_type_has_kind(int32_t frameType, int32_t kind);
// Whether a command-line parameter (codes 0-8) applies to frames of that type.
bool frame_type_takes_parameter(int32_t frameType, int parameterCode);

// The 21 APIC picture types.
size_t picture_type_count();
const PictureTypeRow& picture_type(size_t index);
// Picture type of a hex text ("0x03", 4 characters) or a full name; none when unknown.
std::optional<uint8_t> picture_type_of(std::string_view text);
// The first row of the image signature table matching the leading bytes ("image/other" last).
const ImageKind& image_kind_of(const uint8_t* bytes, size_t length);

} // namespace vorn::mp4_tool
