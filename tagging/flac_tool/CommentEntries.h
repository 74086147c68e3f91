#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::flac_tool {

// The vendor string and entries of a VORBIS_COMMENT block, as the block's bytes hold them.
struct HeldComments {
    std::string vendor;
    std::vector<std::string> entries;
    // The entries are those the count names, followed by bytes that are no entries.
    bool counted = false;
};

// A comment block's content as every reader takes it: every whole entry up to the block's end,
// whatever the count says; but where the bytes after the counted entries are no entries (a
// length field cut by the block's end, empty entries: zeros some writers leave), the counted
// ones. nullopt when the vendor string or the counted entries run past the block.
std::optional<HeldComments> held_comments(std::string_view content);

} // namespace vorn::flac_tool
