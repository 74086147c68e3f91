#pragma once

#include "tagging/editor/TagEditMetaDic.h"

#include <array>
#include <optional>
#include <string>

namespace metaedit {

// The picture of the first PICTURE block of an Ogg FLAC file's first stream (libavformat reads
// none of them); nullopt when it has none or is no Ogg FLAC file.
std::optional<std::string> oggFlacPicture(const std::string& path);

// Gives the rewritten Ogg Vorbis, Opus or FLAC file `output` the comment header of `source`'s first
// stream: its vendor string and its entries in order, repeated names and pictures
// (METADATA_BLOCK_PICTURE) included, each byte for byte, but for the entries of the edited fields,
// which are the rewrite's. The output becomes the source itself with that header: the stream's
// header pages paged anew and its later pages renumbered, every other page (the audio, the later
// streams of a chained file) as it is. The written header is read back and must hold those entries. True
// when the output was completed or the source's first stream is of another codec (its rewrite's
// comments stand); false, logged, when the headers of either file cannot be read or the output
// cannot be rewritten (it is then to be discarded). With `pictures` the picture entries change as
// withPictureEntry changes them (a new cover's entry, or none to remove them), and an Ogg FLAC
// stream's PICTURE blocks go with them (with a new cover those of front covers only).
bool keepUneditedOggComments(const std::string& source, const std::string& output,
                             const std::array<bool, kMetaFieldCount>& edited,
                             const std::optional<std::optional<std::string>>& pictures = std::nullopt);

} // namespace metaedit
