/*
 * Splits a VORBIS_COMMENT block's bytes into the vendor string and the entries. Each of these is a
 * 32-bit little-endian length followed by that many bytes. It then decides whether to keep every
 * whole entry or only the counted ones.
 */
#include "tagging/flac_tool/CommentEntries.h"

#include <algorithm>
#include <cstdint>

namespace vorn::flac_tool {

namespace {

uint32_t le32(std::string_view bytes, std::size_t at)
{
    uint32_t value = 0;
    // Byte at+3 ends up most significant, so bytes 01 02 00 00 give 0x0201.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | uint8_t(bytes[at + std::size_t(i)]);
    return value;
}

} // namespace

std::optional<HeldComments> held_comments(std::string_view content)
{
    if (content.size() < 8 || content.size() - 8 < le32(content, 0))
        return std::nullopt;
    HeldComments held;
    held.vendor = std::string(content.substr(4, le32(content, 0)));
    std::size_t from = 8 + held.vendor.size();
    const uint32_t count = le32(content, from - 4);
    bool whole = true;
    while (from < content.size()) {
        // A length field cut by the block's end is read no further.
        whole = content.size() - from >= 4 && content.size() - from - 4 >= le32(content, from);
        if (!whole)
            break;
        held.entries.emplace_back(content.substr(from + 4, le32(content, from)));
        from += 4 + held.entries.back().size();
    }
    // These are the entries past the count. An empty one among them marks trailing zeros rather
    // than real entries, and that sends the result to the counted form.
    const auto counted = held.entries.begin() + std::min<std::ptrdiff_t>(count, std::ptrdiff_t(held.entries.size()));
    if (whole && std::none_of(counted, held.entries.end(), [](const std::string& entry) { return entry.empty(); }))
        return held;
    if (count > held.entries.size())
        return std::nullopt;
    held.entries.erase(counted, held.entries.end());
    held.counted = true;
    return held;
}

} // namespace vorn::flac_tool
