#pragma once

#include "tagging/editor/Mp3TagFrames.h"
#include "tagging/editor/TagEditMetaDic.h"

#include <array>
#include <optional>
#include <string>

namespace metaedit {

// Writes `output` (a fresh temporary of the caller's own) as the WAV `source`'s chunks again,
// each byte for byte and in order, the audio included, but for the tags of the edited fields:
// the source's LIST/INFO chunk keeps its entries in order, each edited field's entries giving
// way to one entry of the new value (none for an empty one) in the place of the first; its
// "id3 " (or "ID3 ") chunk keeps its frames, each edited field's giving way to one frame of the
// new value in the same way. A source with neither gets an INFO list before its data when there
// is an entry to hold; one with an ID3 chunk alone gets none (readers that find INFO entries
// pass over the ID3 chunk). A source without an ID3 chunk gets one at its end for the edited
// fields INFO has no entry for (composer, disc, album artist, conductor), when there is a value
// to hold. The chunk's pictures go as `pictures` says, a new front cover being an APIC frame of
// `cover` (JPEG bytes); a source without an ID3 chunk gets one for it. The written chunks, their
// bytes and the frames are read back. False, with the reason in `problem`, when the source is no
// RIFF WAVE file, its INFO list or ID3 chunk cannot be taken apart, or the output cannot be
// written or read back so.
bool writeWavTags(const std::string& source, const std::string& output, const std::array<bool, kMetaFieldCount>& edited,
                  const MetaValues& values, Id3Pictures pictures, const std::optional<std::string>& cover, std::string& problem);

} // namespace metaedit
