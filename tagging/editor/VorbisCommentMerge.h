#pragma once

#include "tagging/editor/TagEditMetaDic.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace metaedit {

// The field a Vorbis comment entry ("NAME=value", the name in any case) belongs to, or
// kMetaFieldCount for any other name.
std::size_t vorbisCommentField(std::string_view entry);

// The entry of a field's value under the field's usual name (upper case).
std::string vorbisCommentEntry(std::size_t field, const std::string& value);

// The entries a rewritten comment list gets: the source's, in order and byte for byte, but for
// those of the edited fields, which are the rewrite's entries of that field in the place of the
// source's first entry of it (at the end when the source has none), named as that first entry is
// (else in upper case).
std::vector<std::string> mergedVorbisComments(const std::vector<std::string>& source,
                                              const std::vector<std::string>& rewritten,
                                              const std::array<bool, kMetaFieldCount>& edited);

// One entry of each edited field's value ("NAME=value" under the field's usual upper-case name;
// none for an empty value), in field order: what mergedVorbisComments takes as the rewrite's.
std::vector<std::string> vorbisValueEntries(const MetaValues& values, const std::array<bool, kMetaFieldCount>& edited);

// The content of a FLAC PICTURE block of a front cover: type 3, the MIME type, no description,
// the size in pixels, depth 24, no palette, the picture's bytes.
std::string frontCoverBlockContent(const std::string& picture, const std::string& mime, uint32_t width, uint32_t height);

// A METADATA_BLOCK_PICTURE entry of a front cover: the base64 of frontCoverBlockContent.
std::string pictureCommentEntry(const std::string& picture, const std::string& mime, uint32_t width, uint32_t height);

// The entries with their pictures (METADATA_BLOCK_PICTURE entries) changed: `cover` (a whole
// entry) in the place of the first picture's entry (else at the end), the front cover's entry
// (else that first one) gone; without a cover every picture entry gone. The other entries stay as
// they are, in order.
std::vector<std::string> withPictureEntry(const std::vector<std::string>& entries, const std::optional<std::string>& cover);

} // namespace metaedit
