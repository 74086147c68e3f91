#pragma once

#include "tagging/editor/TagEditMetaDic.h"

#include <array>
#include <optional>
#include <string>

namespace metaedit {

// Gives the rewritten MPEG-4 file `output` the source's iTunes-style items (moov.udta.meta.ilst)
// of every field not edited, byte for byte (an item's several values, which the rewrite cuts to
// one), its '----' items (which the rewrite drops), and with `withCover` its cover item as it is
// (the rewrite keeps only the images, not a "name" child); `newCover` (JPEG bytes) becomes the
// cover item. Done in place when the output's movie atom ends the file, as the rewrite writes it;
// otherwise the output is left as it is. True unless the output could not be rewritten or a new
// cover has no item list to go into (the output is then to be discarded).
bool keepUneditedMp4Items(const std::string& source, const std::string& output,
                          const std::array<bool, kMetaFieldCount>& edited, bool withCover,
                          const std::optional<std::string>& newCover);

} // namespace metaedit
