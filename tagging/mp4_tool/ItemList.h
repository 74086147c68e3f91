#pragma once

#include "tagging/mp4_tool/ToolState.h"

#include <string>
#include <string_view>

namespace vorn::mp4_tool {

// The one locator of a file's iTunes-style items: every item setter, the cover, the listing and
// the writer's padding find the item list through it, so none makes a second list beside the
// file's own.

// The meta that holds the items: the first meta of a udta that holds them (by its "mdir"
// handler, or an item list under no handler of another kind: a QuickTime "mdta" meta keys its
// items by number), else such a meta of moov itself, else a meta of the first udta made when an
// item is added (beside any meta of another handler there, which keeps its children).
std::string itunes_meta_path(ToolState& s);
// The item list in that meta.
std::string item_list_path(ToolState& s);
// The data atom of the item whose type is `item` ("\xA9nam", "gnre", "covr") in that list.
std::string item_data_path(ToolState& s, std::string_view item);

} // namespace vorn::mp4_tool
