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
// gets the rewrite's items of the edited fields alone, with `newCover` as its cover.
// Done in place; the written item list is read back. True when the output was completed or there
// was nothing to carry; false, logged and with the reason in `problem`, when the MPEG-4 tag tool
// finds the source's items elsewhere than in the first udta (moov.meta), when the source's atoms
// (of any size form) cannot be walked to its item list or taken apart, when the output holds
// fewer tracks than the source (a data or text track the rewrite left out), has no item list in
// a movie atom that ends it, or could not be rewritten (it is then to be discarded).
bool keepUneditedMp4Items(const std::string& source, const std::string& output,
                          const std::array<bool, kMetaFieldCount>& edited, bool withCover,
                          const std::optional<std::string>& newCover, std::string& problem);

} // namespace metaedit
