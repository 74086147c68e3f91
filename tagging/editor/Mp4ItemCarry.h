#pragma once

#include "tagging/editor/TagEditMetaDic.h"

#include <array>
#include <optional>
#include <string>

namespace metaedit {

// Gives the rewritten MPEG-4 file `output` the source's iTunes-style items (moov.udta.meta.ilst),
// each byte for byte and in order ('----' items and the encoder item included), but for the
// items of the edited fields, which are the rewrite's in the place of the source's first item of
// that field, and, without `withCover`, the cover item, which becomes `newCover` (JPEG bytes, put
// into it in the output itself by the MPEG-4 tag tool) or goes. A source without an item list
// keeps the rewrite's items, with `newCover` as its cover.
// Done in place; the written item list is read back. True when the output was completed or there
// was nothing to carry; false, logged, when the MPEG-4 tag tool cannot read the source's atoms or
// finds its items elsewhere than in the first udta (moov.meta), when the output has no item list
// in a movie atom that ends it, or when it could not be rewritten (it is then to be discarded).
bool keepUneditedMp4Items(const std::string& source, const std::string& output,
                          const std::array<bool, kMetaFieldCount>& edited, bool withCover,
                          const std::optional<std::string>& newCover);

} // namespace metaedit
