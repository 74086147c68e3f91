#pragma once

#include "tagging/editor/TagEditMetaDic.h"

#include <array>
#include <optional>
#include <string>

// An APE tag (items between an optional header and a footer, "APETAGEX") that may end an MP3.
namespace metaedit {

// The tag with the text items of the fields the user edited set to their values (removed for an
// empty value); every other item byte for byte and in order, the header's and footer's other
// bytes as they were. A tag without an item for a field is not given one. nullopt, with the
// reason in `problem`, when its items cannot be taken apart.
std::optional<std::string> editedApeTag(const std::string& tag, const std::array<bool, kMetaFieldCount>& edited,
                                        const MetaValues& values, std::string& problem);

} // namespace metaedit
