#include "core/ApeTag.h"

#include "platform/foundation/AsciiCase.h"
#include "platform/foundation/HeldNames.h"
#include "platform/foundation/TrailingTags.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace apetag {

namespace {

constexpr std::size_t kEdgeSize = 32; // a header or footer
constexpr std::size_t kSizeAt = 12, kCountAt = 16, kFlagsAt = 20;
constexpr uint32_t kHasHeader = 1u << 31;
constexpr uint32_t kIsHeader = 1u << 29;
constexpr uint32_t kKindMask = 0x6; // item flags: 0 text, 1 binary, 2 external link
constexpr uint32_t kBinary = 0x2;
constexpr std::size_t kItemHeadSize = 8;
constexpr const char* kPictureKey = "COVER ART ("; // upper-cased
constexpr const char* kFrontCoverKey = "Cover Art (Front)";

// The item keys of each field as APE tags name them (compared without case); the first, as
// written, names a new item.
constexpr std::array<std::array<const char*, 3>, kMetaFieldCount> kKeys{{
    {"Title"}, {"Artist"}, {"Album"}, {"Composer"}, {"Conductor"}, {"Genre"}, {"Disc"}, {"Track"}, {"Year", "Date"},
    {"Comment"}, {"Copyright"}, {"Album Artist", "AlbumArtist", "Album_Artist"}, {"Publisher"},
}};

uint32_t le32(const std::string& bytes, std::size_t at)
{
    uint32_t value = 0;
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
    if ((item.flags & kKindMask) != 0)
        return -1;
    for (std::size_t field = 0; field < kMetaFieldCount; ++field)
        for (const char* key : kKeys[field])
            if (key && item.key == platform::asciiUpper(key))
                return int(field);
    return -1;
}

bool isPicture(const Item& item)
{
    return (item.flags & kKindMask) == kBinary && item.key.starts_with(kPictureKey);
}

bool isFrontCover(const Item& item)
{
    return isPicture(item) && item.key == platform::asciiUpper(kFrontCoverKey);
}

// The picture a cover item holds: its value past the file name and its NUL.
std::optional<std::string> pictureOf(const Item& item)
{
    const std::size_t valueAt = item.bytes.find('\0', kItemHeadSize) + 1;
    const std::size_t nameEnd = item.bytes.find('\0', valueAt);
    if (nameEnd == std::string::npos || nameEnd + 1 == item.bytes.size())
        return std::nullopt;
    return item.bytes.substr(nameEnd + 1);
}

// An item's key as the file spells it.
std::string storedKey(const Item& item)
{
    return item.bytes.substr(kItemHeadSize, item.bytes.find('\0', kItemHeadSize) - kItemHeadSize);
}

// A text item's first value.
std::string firstValue(const Item& item)
{
    const std::string value = item.bytes.substr(item.bytes.find('\0', kItemHeadSize) + 1);
    return value.substr(0, value.find('\0'));
}

std::string itemBytes(const std::string& key, uint32_t flags, const std::string& value)
{
    return le32Bytes(uint32_t(value.size())) + le32Bytes(flags) + key + std::string(1, '\0') + value;
}

// The items of a tag's item area, as many as the footer counts; nullopt when they do not fit.
std::optional<std::vector<Item>> itemsOf(const std::string& area, uint32_t count, std::size_t& end)
{
    std::vector<Item> items;
    std::size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (area.size() - at < kItemHeadSize + 1)
            return std::nullopt;
        const uint32_t size = le32(area, at);
        const std::size_t keyEnd = area.find('\0', at + kItemHeadSize);
        if (keyEnd == std::string::npos || area.size() - keyEnd - 1 < size)
            return std::nullopt;
        const std::size_t itemSize = keyEnd + 1 + size - at;
        items.push_back({platform::asciiUpper(area.substr(at + kItemHeadSize, keyEnd - at - kItemHeadSize)), le32(area, at + 4),
                         area.substr(at, itemSize)});
        at += itemSize;
    }
    end = at;
    return items;
}

// A header or footer with the tag's new size and item count.
std::string edge(std::string bytes, uint32_t size, uint32_t count)
{
    bytes.replace(kSizeAt, 4, le32Bytes(size));
    bytes.replace(kCountAt, 4, le32Bytes(count));
    return bytes;
}

// The items of a tag, edited: `items` as stored, in order, with the fields' and pictures' new items.
// A new cover takes the front cover's place (the first cover's where there is none); a removal
// takes every cover.
std::vector<std::string> editedItems(const std::vector<Item>& items, const ApeTagEdit& edit, bool& changed)
{
    std::vector<std::string> written;
    std::array<bool, kMetaFieldCount> placed{};
    bool picturePlaced = false;
    const bool hasFront = std::any_of(items.begin(), items.end(), isFrontCover);
    // The one cover a new cover replaces, or every cover when there is no new one.
    const auto replaced = [&](const Item& item) {
        return edit.picturesReplaced && isPicture(item) && (!edit.cover || (hasFront ? isFrontCover(item) : !picturePlaced));
    };
    const auto putField = [&](std::size_t field, const std::string& key) {
        placed[field] = true;
        if (!edit.values[field].empty())
            written.push_back(itemBytes(key, 0, edit.values[field]));
    };
    const auto putPicture = [&] {
        picturePlaced = true;
        if (edit.cover)
            written.push_back(itemBytes(kFrontCoverKey, kBinary, "cover.jpg" + std::string(1, '\0') + *edit.cover));
    };
    for (const Item& item : items) {
        const int field = fieldOf(item);
        if (replaced(item)) {
            changed = true;
            if (!picturePlaced)
                putPicture();
            continue;
        }
        if (field < 0 || !edit.edited[std::size_t(field)]) {
            written.push_back(item.bytes);
            continue;
        }
        changed = true;
        if (!placed[std::size_t(field)])
            putField(std::size_t(field), storedKey(item));
    }
    if (edit.addsItems) {
        for (std::size_t field = 0; field < kMetaFieldCount; ++field)
            if (edit.edited[field] && !placed[field] && !edit.values[field].empty()) {
                changed = true;
                putField(field, kKeys[field][0]);
            }
        if (edit.picturesReplaced && !picturePlaced && edit.cover) {
            changed = true;
            putPicture();
        }
    }
    return written;
}

// A whole tag (header, when it has one, to footer) taken apart.
struct TagParts {
    std::string footer;
    bool hasHeader = false;
    std::string area; // between header and footer
    std::vector<Item> items;
    std::size_t itemsEnd = 0; // within `area`
};

std::optional<TagParts> partsOf(const std::string& tag, std::string& problem)
{
    TagParts parts;
    if (tag.size() < kEdgeSize) {
        problem = "its APE tag is cut short";
        return std::nullopt;
    }
    parts.footer = tag.substr(tag.size() - kEdgeSize);
    parts.hasHeader = (le32(parts.footer, kFlagsAt) & kHasHeader) != 0;
    const std::size_t itemsAt = parts.hasHeader ? kEdgeSize : 0;
    if (tag.size() < kEdgeSize + itemsAt) {
        problem = "its APE tag is cut short";
        return std::nullopt;
    }
    parts.area = tag.substr(itemsAt, tag.size() - kEdgeSize - itemsAt);
    std::optional<std::vector<Item>> items = itemsOf(parts.area, le32(parts.footer, kCountAt), parts.itemsEnd);
    if (!items) {
        problem = "its APE tag's items run past the tag";
        return std::nullopt;
    }
    parts.items = std::move(*items);
    return parts;
}

} // namespace

std::optional<ApeTagContent> apeTagContent(const std::string& tag, std::string& problem)
{
    const std::optional<TagParts> parts = partsOf(tag, problem);
    if (!parts)
        return std::nullopt;
    ApeTagContent content;
    std::array<bool, kMetaFieldCount> seen{};
    const Item* cover = nullptr;
    for (const Item& item : parts->items) {
        if (isPicture(item) && (!cover || (isFrontCover(item) && !isFrontCover(*cover))))
            cover = &item;
        const int field = fieldOf(item);
        if (field < 0 || seen[std::size_t(field)])
            continue;
        seen[std::size_t(field)] = true;
        content.values[std::size_t(field)] = firstValue(item);
    }
    if (cover)
        content.cover = pictureOf(*cover);
    return content;
}

std::optional<std::vector<std::pair<std::string, std::string>>> apeTagTexts(const std::string& tag, std::string& problem)
{
    const std::optional<TagParts> parts = partsOf(tag, problem);
    if (!parts)
        return std::nullopt;
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<std::string> seen; // upper-cased keys
    for (const Item& item : parts->items) {
        if ((item.flags & kKindMask) != 0 || std::find(seen.begin(), seen.end(), item.key) != seen.end())
            continue;
        seen.push_back(item.key);
        texts.emplace_back(storedKey(item), firstValue(item));
    }
    return texts;
}

std::optional<std::string> editedApeTag(const std::string& tag, const ApeTagEdit& edit, std::string& problem)
{
    const std::optional<TagParts> parts = partsOf(tag, problem);
    if (!parts)
        return std::nullopt;
    bool changed = false;
    const std::vector<std::string> written = editedItems(parts->items, edit, changed);
    if (!changed)
        return tag;
    std::string body;
    for (const std::string& item : written)
        body += item;
    // Bytes after the counted items (padding some writers leave) stay before the footer.
    body += parts->area.substr(parts->itemsEnd);
    const auto size = uint32_t(body.size() + kEdgeSize);
    const auto count = uint32_t(written.size());
    return (parts->hasHeader ? edge(tag.substr(0, kEdgeSize), size, count) : std::string()) + body + edge(parts->footer, size, count);
}

std::string newApeTag(const ApeTagEdit& edit)
{
    ApeTagEdit adding = edit;
    adding.addsItems = true;
    bool changed = false;
    const std::vector<std::string> written = editedItems({}, adding, changed);
    if (written.empty())
        return {};
    std::string body;
    for (const std::string& item : written)
        body += item;
    const auto size = uint32_t(body.size() + kEdgeSize);
    const auto count = uint32_t(written.size());
    const auto edgeOf = [&](uint32_t flags) {
        return "APETAGEX" + le32Bytes(2000) + le32Bytes(size) + le32Bytes(count) + le32Bytes(kHasHeader | flags) + std::string(8, '\0');
    };
    return edgeOf(kIsHeader) + body + edgeOf(0);
}

std::optional<std::string> fileApeTag(const std::string& path)
{
    // As every reader of the process reads the name: a held file through its descriptor, else a
    // regular file opened without waiting (never a FIFO put at the name).
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::openForReading(path), std::fclose);
    if (!file || ::fseeko(file.get(), 0, SEEK_END) != 0)
        return std::nullopt;
    const off_t size = ::ftello(file.get());
    if (size < 0)
        return std::nullopt;
    const auto read = [&file](int64_t offset, uint8_t* to, std::size_t n) {
        return ::fseeko(file.get(), off_t(offset), SEEK_SET) == 0 && std::fread(to, 1, n, file.get()) == n;
    };
    for (const platform::TrailingTag& tag : platform::trailing_tags(int64_t(size), read)) {
        if (tag.kind != platform::TrailingTagKind::Ape)
            continue;
        std::string bytes(std::size_t(tag.size), '\0');
        if (!read(tag.offset, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()))
            return std::nullopt;
        return bytes;
    }
    return std::string();
}

} // namespace apetag
