#pragma once

#include "tagging/editor/Mp3TagFrames.h"
#include "tagging/editor/TagEditMetaDic.h"

#include <array>
#include <optional>
#include <string>

namespace metaedit {

// Makes the rewritten WAV `output` (a temporary of the caller's own) the source's chunks again,
// each byte for byte and in order, the audio included, but for the tags of the edited fields:
// the source's LIST/INFO chunk keeps its entries in order, each edited field's entries giving
// way to one entry of the new value (none for an empty one) in the place of the first; its
// "id3 " (or "ID3 ") chunk keeps its frames, each edited field's giving way to one frame of the
// new value in the same way. A source with neither gets an INFO list before its data when there
// is an entry to hold; one with an ID3 chunk alone gets none (readers that find INFO entries
// pass over the ID3 chunk). A source without an ID3 chunk gets one at its end for the edited
// fields INFO has no entry for (composer, disc, album artist, conductor), when there is a value
// to hold. The chunk's pictures go as `pictures` says, a new front cover being an APIC frame of
// `cover` (JPEG bytes); a source without an ID3 chunk gets one for it. The written chunks are read back. True with
// nothing done when the source is not a RIFF WAVE file; false, logged, when the output could not
// be completed or the source's ID3 chunk cannot be taken apart (the output is then to be
// discarded).
bool keepUneditedWavChunks(const std::string& source, const std::string& output,
                           const std::array<bool, kMetaFieldCount>& edited, const MetaValues& values,
                           Id3Pictures pictures = Id3Pictures::Kept, const std::optional<std::string>& cover = std::nullopt);

} // namespace metaedit
