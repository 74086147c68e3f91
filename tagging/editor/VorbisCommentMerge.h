#pragma once

#include "tagging/editor/TagEditMetaDic.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace metaedit {

// The field a Vorbis comment entry ("NAME=value", the name in any case) belongs to, or
// kMetaFieldCount for any other name.
std::size_t vorbisCommentField(std::string_view entry);

// The entries a rewritten comment list gets: the source's, in order and byte for byte, but for
// those of the edited fields, which are the rewrite's entries of that field in the place of the
// source's first entry of it (at the end when the source has none), named as that first entry is
// (else in upper case).
std::vector<std::string> mergedVorbisComments(const std::vector<std::string>& source,
                                              const std::vector<std::string>& rewritten,
                                              const std::array<bool, kMetaFieldCount>& edited);

} // namespace metaedit
