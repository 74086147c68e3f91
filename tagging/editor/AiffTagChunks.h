#pragma once

#include "tagging/editor/Mp3TagFrames.h"
#include "tagging/editor/TagEditMetaDic.h"

#include <array>
#include <string>

namespace metaedit {

// The version of the ID3 tag in the first "ID3 " chunk of an AIFF file (2 to 4); 0 when it has
// none or is not an AIFF file.
int aiffId3Version(const std::string& path);

// Makes the rewritten AIFF `output` (a temporary of the caller's own) the source's chunks again,
// each byte for byte and in order, the audio included, but for the tags of the edited fields:
// the source's "ID3 " chunk holds its frames as carriedId3Frames keeps them over the rewrite's
// ID3 chunk (a source without one gets a chunk at its end for the frames of the edited fields
// its text chunks do not hold, when there is one), and the text chunk of an edited field (NAME,
// "(c) ", ANNO; its first, the others go) holds the new value, or goes when that is empty. The
// written chunks and frames are read back. False, logged, when the output could not be
// completed or the source's tag cannot be taken apart (the output is then to be discarded).
bool keepUneditedAiffChunks(const std::string& source, const std::string& output,
                            const std::array<bool, kMetaFieldCount>& edited, const MetaValues& values,
                            Id3Pictures pictures);

} // namespace metaedit
