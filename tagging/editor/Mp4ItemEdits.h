#pragma once

#include "tagging/editor/TagEditMetaDic.h"
#include "tagging/mp4_tool/ItemEdit.h"

#include <array>
#include <optional>
#include <string>

namespace metaedit {

// What the new cover of an MPEG-4 save is.
enum class Mp4Cover { Keep, Replace, Remove };

// The item edit of an MPEG-4 save: the edited fields' items with their new values (the genre
// as text, track and disc as "n" or "n/total"), the plain user-data
// texts of those fields to go, and the cover (`image`, JPEG bytes, with Replace). nullopt, with
// the reason in `problem`, when an edited field has no item the editor reads back (Conductors,
// Publisher) or a track or disc is no number.
std::optional<vorn::mp4_tool::ItemEdit> mp4ItemEdit(const MetaValues& values, const std::array<bool, kMetaFieldCount>& edited,
                                                    Mp4Cover cover, const std::string& image, std::string& problem);

} // namespace metaedit
