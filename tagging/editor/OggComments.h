#pragma once

#include "tagging/editor/TagEditMetaDic.h"

#include <array>
#include <optional>
#include <string>

namespace platform {
class FileReplacement;
}

namespace metaedit {

// The picture of the first PICTURE block of an Ogg FLAC file's first stream (libavformat reads
// none of them); nullopt when it has none or is no Ogg FLAC file.
std::optional<std::string> oggFlacPicture(const std::string& path);

// Whether the first stream of the Ogg file at `path` is Vorbis, Opus or FLAC, whose comment
// header writeOggComments edits (its first page holds the identification packet).
bool oggCommentsEditable(const std::string& path);

// Writes `output` (a fresh replacement) as the Ogg Vorbis, Opus or FLAC file `source` with its
// first stream's comment header edited: its vendor string and its entries in order, repeated
// names and pictures (METADATA_BLOCK_PICTURE) included, each byte for byte, but for the entries
// of the edited fields, which give way to one entry of each value (mergedVorbisComments). Only
// the stream's header pages are made anew (as many as before where they fit, else more, the
// stream's later pages renumbered); every other page (the audio, the later streams of a chained
// file) stays as it is. With `pictures` the picture entries change as withPictureEntry changes
// them (a new cover's entry, or none to remove them), and an Ogg FLAC stream's PICTURE blocks go
// with them (with a new cover those of front covers only). The written headers and pages are
// read back. False, with the reason in `problem`, when the source's headers cannot be taken
// apart or the output cannot be written or read back so.
bool writeOggComments(const std::string& source, const std::array<bool, kMetaFieldCount>& edited, const MetaValues& values,
                      const std::optional<std::optional<std::string>>& pictures, platform::FileReplacement& output,
                      std::string& problem);

} // namespace metaedit
