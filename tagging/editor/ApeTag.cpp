/*
 * Rewrites the items of an APE tag held as one string (an optional 32-byte header, the items, a
 * 32-byte footer), replacing the values of edited text fields. itemsOf splits the item area by
 * each item's size field and NUL-ended key, and fieldOf maps each text item's key to a field.
 * editedApeTag rebuilds the item area and then patches the size and item count into the header and
 * footer.
 */
#include "tagging/editor/ApeTag.h"

#include "platform/foundation/AsciiCase.h"

#include <cstdint>
#include <vector>

namespace metaedit {

namespace {

constexpr std::size_t kEdgeSize = 32; // a header or footer
// Byte offsets, within a header or footer, of the little-endian tag size, item count and flags.
constexpr std::size_t kSizeAt = 12, kCountAt = 16, kFlagsAt = 20;
// Footer flag bit saying that a header comes before the items.
constexpr uint32_t kHasHeader = 1u << 31;
constexpr uint32_t kKindMask = 0x6; // item flags: 0 text, 1 binary, 2 external link
// An item's head: its value size, then its flags, 4 bytes each, before the NUL-ended key.
constexpr std::size_t kItemHeadSize = 8;

// The item keys of each field (upper-cased), as APE tags name them.
constexpr std::array<std::array<const char*, 2>, kMetaFieldCount> kKeys{{
    {"TITLE"}, {"ARTIST"}, {"ALBUM"}, {"COMPOSER"}, {"CONDUCTOR"}, {"GENRE"}, {"DISC"}, {"TRACK"}, {"YEAR"},
    {"COMMENT"}, {"COPYRIGHT"}, {"ALBUM ARTIST", "ALBUMARTIST"}, {"PUBLISHER"},
}};

uint32_t le32(const std::string& bytes, std::size_t at)
{
    uint32_t value = 0;
    // Little-endian, e.g. bytes 10 00 00 00 (hex) read as 16.
    for (std::size_t i = 0; i < 4; ++i)
        value |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

std::string le32Bytes(uint32_t value)
{
    return {char(value & 0xff), char((value >> 8) & 0xff), char((value >> 16) & 0xff), char((value >> 24) & 0xff)};
}

struct Item {
    std::string key; // upper-cased
    uint32_t flags = 0;
    std::string bytes;
};

// The field an item holds, or -1.
int fieldOf(const Item& item)
{
    // Binary and link items are never taken for a field, even under a field's key.
    if ((item.flags & kKindMask) != 0)
        return -1;
    for (std::size_t field = 0; field < kMetaFieldCount; ++field)
        for (const char* key : kKeys[field])
            if (key && item.key == key)
                return int(field);
    return -1;
}

// The items of a tag's item area, as many as the footer counts; nullopt when they do not fit.
std::optional<std::vector<Item>> itemsOf(const std::string& area, uint32_t count, std::size_t& end)
{
    std::vector<Item> items;
    std::size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // At least the head and one more byte, for the key's NUL, must remain.
        if (area.size() - at < kItemHeadSize + 1)
            return std::nullopt;
        const uint32_t size = le32(area, at);
        // The key ends at the first NUL after the head, and the value of `size` bytes must fit
        // after it.
        const std::size_t keyEnd = area.find('\0', at + kItemHeadSize);
        if (keyEnd == std::string::npos || area.size() - keyEnd - 1 < size)
            return std::nullopt;
        // E.g. key "TITLE" and size 4 at offset 0: keyEnd is 13, so the item takes 13 + 1 + 4 = 18
        // bytes.
        const std::size_t itemSize = keyEnd + 1 + size - at;
        // The key is upper-cased for matching only; bytes keep the item as stored, the key's own
        // case included.
        items.push_back({platform::asciiUpper(area.substr(at + kItemHeadSize, keyEnd - at - kItemHeadSize)), le32(area, at + 4),
                         area.substr(at, itemSize)});
        at += itemSize;
    }
    // Where the counted items stop, so that bytes after them can be kept.
    end = at;
    return items;
}

// A header or footer with the tag's new size and item count.
std::string edge(std::string bytes, uint32_t size, uint32_t count)
{
    // Every other byte of the header or footer, flags included, is kept as it was.
    bytes.replace(kSizeAt, 4, le32Bytes(size));
    bytes.replace(kCountAt, 4, le32Bytes(count));
    return bytes;
}

} // namespace

std::optional<std::string> editedApeTag(const std::string& tag, const std::array<bool, kMetaFieldCount>& edited,
                                        const MetaValues& values, std::string& problem)
{
    // The footer is the last 32 bytes; the item area lies between it and the header, when there is
    // one.
    const std::string footer = tag.substr(tag.size() - kEdgeSize);
    const bool hasHeader = (le32(footer, kFlagsAt) & kHasHeader) != 0;
    const std::size_t itemsAt = hasHeader ? kEdgeSize : 0;
    const std::string area = tag.substr(itemsAt, tag.size() - kEdgeSize - itemsAt);
    std::size_t itemsEnd = 0;
    std::optional<std::vector<Item>> items = itemsOf(area, le32(footer, kCountAt), itemsEnd);
    if (!items) {
        problem = "its APE tag's items run past the tag";
        return std::nullopt;
    }
    bool changed = false;
    std::string written;
    uint32_t count = 0;
    // Items of no edited field are copied byte for byte and keep their order and count.
    for (const Item& item : *items) {
        const int field = fieldOf(item);
        if (field < 0 || !edited[std::size_t(field)]) {
            written += item.bytes;
            ++count;
            continue;
        }
        changed = true;
        const std::string& value = values[std::size_t(field)];
        // An empty value removes the item, which is then not counted.
        if (value.empty())
            continue;
        const std::size_t keyEnd = item.bytes.find('\0', kItemHeadSize);
        // The new item keeps the old flags and key bytes up to and including the NUL; only the
        // size and value change, e.g. "Abc" gives size 3.
        written += le32Bytes(uint32_t(value.size())) + item.bytes.substr(4, keyEnd + 1 - 4) + value;
        ++count;
    }
    // When no item of an edited field exists, the tag is returned unchanged; no item is added for
    // such a field.
    if (!changed)
        return tag;
    // Bytes after the counted items (padding some writers leave) stay before the footer.
    written += area.substr(itemsEnd);
    // The size counts the items and the footer but not the header.
    const auto size = uint32_t(written.size() + kEdgeSize);
    return (hasHeader ? edge(tag.substr(0, kEdgeSize), size, count) : std::string()) + written + edge(footer, size, count);
}

} // namespace metaedit
