#pragma once

#include "tagging/editor/Id3FrameList.h"
#include "tagging/editor/TagEditMetaDic.h"

#include <array>
#include <optional>
#include <string>

// ID3v2 tags at the start of a file (MP3).
namespace metaedit {

// The major version of the ID3v2 tag at the start of a file (2, 3 or 4); 0 when it has none.
int leadingId3Version(const std::string& path);

// What an MP3 save does to the pictures.
enum class Id3Pictures {
    Kept,          // the source's APIC frames as they are
    NewFrontCover, // the rewrite's first picture in place of the source's front cover (else of its first picture)
    Removed,       // none
};

// The frames of the ID3v2 tags `source` (read whole) as a save carries them over a rewrite whose
// tag is `rewrite` (version 2.3 or 2.4): each frame byte for byte and in order, but for the frames
// of the edited fields, which are the rewrite's in the place of the source's first frame of the
// field (within the first tag of the rewrite's version), and the pictures as `pictures` says. A
// version 2.2 frame becomes the 2.3 frame of its meaning, under its 2.3 id with its content as it
// is; those 2.3 has no counterpart of stay, in a 2.2 tag behind the others. A source without a
// tag gives the rewrite's frames of the edited fields (and its new picture). `major` is the
// version of the first tag to write.
Id3FrameList carriedId3Frames(const Id3FrameList& source, const Id3FrameList& rewrite,
                              const std::array<bool, kMetaFieldCount>& edited, Id3Pictures pictures);

// The frames a save writes for the fields `wanted` names: one of each value in a tag of version
// `major` (none for an empty value), a comment in the language of `source`'s own comment (else
// "eng") with no description, and with `cover` (JPEG bytes) a front cover. nullopt when a field
// has no frame in that version.
std::optional<Id3FrameList> id3ValueFrames(int major, const std::array<bool, kMetaFieldCount>& wanted, const MetaValues& values,
                                           const Id3FrameList& source, const std::optional<std::string>& cover = std::nullopt);

} // namespace metaedit
