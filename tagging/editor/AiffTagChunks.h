#pragma once

#include "tagging/editor/Mp3TagFrames.h"
#include "tagging/editor/TagEditMetaDic.h"

#include <array>
#include <optional>
#include <string>

namespace metaedit {

// The version of the ID3 tag in the first "ID3 " chunk of an AIFF file (2 to 4); 0 when it has
// none or is not an AIFF file.
int aiffId3Version(const std::string& path);

// Writes `output` (a fresh temporary of the caller's own) as the AIFF `source`'s chunks again,
// each byte for byte and in order, the audio included, but for the tags of the edited fields:
// the source's "ID3 " chunk holds its frames as carriedId3Frames keeps them over one frame of each
// edited field's value (id3ValueFrames; a source without one gets a chunk at its end for the
// frames of the edited fields its text chunks do not hold, when there is one), and the text chunk
// of an edited field (NAME, "(c) ", ANNO; its first, the others go) holds the new value, or goes
// when that is empty. The pictures go as `pictures` says, a new front cover being `cover` (JPEG
// bytes). The written chunks, their bytes and the frames are read back. False, with the reason in
// `problem`, when the source's chunks or tag cannot be taken apart or the output cannot be
// written or read back so.
bool writeAiffTags(const std::string& source, const std::string& output, const std::array<bool, kMetaFieldCount>& edited,
                   const MetaValues& values, Id3Pictures pictures, const std::optional<std::string>& cover,
                   std::string& problem);

} // namespace metaedit
