#pragma once

#include "tagging/mp4_tool/ToolState.h"

#include <optional>
#include <string>
#include <string_view>

namespace vorn::mp4_tool {

// The one locator of a file's iTunes-style items: every item setter, the cover, the listing and
// the writer's padding find the item list through it, so none makes a second list beside the
// file's own.

// The meta that holds the items: the first udta's meta that holds them (by its "mdir" handler,
// or an item list under no handler of another kind: a QuickTime "mdta" meta keys its items by
// number), else such a meta of moov itself, else moov.udta.meta (made when an item is added).
std::string itunes_meta_path(ToolState& s);
// The item list in that meta.
std::string item_list_path(ToolState& s);
// The data atom of the item whose type is `item` ("\xA9nam", "gnre", "covr") in that list.
std::string item_data_path(ToolState& s, std::string_view item);

// Where the items of the file at `path` are, for a caller of its own (the tag editor's save):
// the path of their meta, or empty when the file has no item list. nullopt, with the reason
// (also on standard error), when the file's boxes cannot be read; a brand the tool refuses says
// nothing of the items and gives an empty `problem`.
struct ItemListPlace {
    std::string metaPath;
};
std::optional<ItemListPlace> locate_item_list(const std::string& path, std::string& problem);

} // namespace vorn::mp4_tool
