#pragma once

#include "tagging/editor/TagEditMetaDic.h"

#include <array>
#include <optional>
#include <string>

// ID3v2 tags at the start of a file (MP3, and FLAC files that older taggers gave one).
namespace metaedit {

// The major version of the ID3v2 tag at the start of a file (2, 3 or 4); 0 when it has none.
int leadingId3Version(const std::string& path);
// The bytes of that tag, footer included; empty when there is none, nullopt when the file cannot
// be read or the tag is cut short.
std::optional<std::string> leadingId3Tag(const std::string& path);

// Gives the rewritten MP3 `output` the ID3v2 frames of `source` for every field not edited, all of
// them byte for byte as the source holds them (a frame's several values and repeated frames, which
// the rewrite cuts to one value), in the place of the rewrite's frames of that field. The
// encoder name frame (TSSE) is the source's too: the rewrite adds its own. Fields are spliced
// only when the source's leading tag has the major version of the output's (see
// leadingId3Version). True when the output was completed or needed nothing; false when it could
// not be (the output is then to be discarded).
bool keepUneditedId3Frames(const std::string& source, const std::string& output,
                           const std::array<bool, kMetaFieldCount>& edited);

} // namespace metaedit
