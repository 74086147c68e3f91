/*
 * Finds where a run of tags at the end of a file begins by walking backwards from the end.
 * tagBefore recognises one tag ending at a given offset, ID3v1 first and then an APEv2 footer;
 * trailing_tags repeats it from each found tag's start until nothing matches, keeping the tags in
 * file order. The AVIOContext overload reads through seeks and puts the caller's position back
 * afterwards.
 */
#include "Converter/driver/TrailingTags.h"

extern "C" {
#include <libavformat/avio.h>
}

#include <cstring>
#include <optional>

namespace driver {

namespace {

constexpr int64_t kId3v1Size = 128;
constexpr int64_t kApeFooterSize = 32;
constexpr uint32_t kApeHasHeader = 1u << 31;

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The tag that ends at `end`, if one does.
std::optional<TrailingTag> tagBefore(int64_t end, const ReadAt& read)
{
    uint8_t head[3];
    // ID3v1 is tried first, and only its three-byte "TAG" marker is checked.
    if (end >= kId3v1Size && read(end - kId3v1Size, head, sizeof head) && std::memcmp(head, "TAG", 3) == 0)
        return TrailingTag{TrailingTagKind::Id3v1, end - kId3v1Size, kId3v1Size};
    uint8_t footer[kApeFooterSize];
    if (end < kApeFooterSize || !read(end - kApeFooterSize, footer, sizeof footer)
        || std::memcmp(footer, "APETAGEX", 8) != 0)
        return std::nullopt;
    // The size counts the items and the footer, not the header.
    const int64_t size = le32(footer + 12);
    // Bit 31 of the flags word marks a 32-byte header before the items; e.g. size 100 with a
    // header, ending at 1000, gives a tag at 868 of 132 bytes.
    const int64_t header = (le32(footer + 20) & kApeHasHeader) ? kApeFooterSize : 0;
    // A size smaller than the footer itself, or a tag reaching before the start of the file, ends
    // the walk.
    if (size < kApeFooterSize || size + header > end)
        return std::nullopt;
    return TrailingTag{TrailingTagKind::Ape, end - size - header, size + header};
}

} // namespace

std::vector<TrailingTag> trailing_tags(int64_t size, const ReadAt& read)
{
    std::vector<TrailingTag> tags;
    for (int64_t end = size; end > 0;) {
        const std::optional<TrailingTag> tag = tagBefore(end, read);
        if (!tag)
            break;
        // Inserting at the front keeps the earliest tag first, which is the one
        // trailing_tags_start returns.
        tags.insert(tags.begin(), *tag);
        end = tag->offset;
    }
    return tags;
}

int64_t trailing_tags_start(int64_t size, const ReadAt& read)
{
    const std::vector<TrailingTag> tags = trailing_tags(size, read);
    return tags.empty() ? -1 : tags.front().offset;
}

int64_t trailing_tags_start(AVIOContext* pb)
{
    const int64_t size = pb ? avio_size(pb) : -1;
    // An unknown or zero size, or an input that cannot seek, has no tags to look for.
    if (size <= 0 || !(pb->seekable & AVIO_SEEKABLE_NORMAL))
        return -1;
    const int64_t position = avio_tell(pb);
    const int64_t start = trailing_tags_start(size, [pb](int64_t offset, uint8_t* to, size_t n) {
        return avio_seek(pb, offset, SEEK_SET) == offset && avio_read(pb, to, static_cast<int>(n)) == static_cast<int>(n);
    });
    // The saved position is restored whatever the reads did.
    avio_seek(pb, position, SEEK_SET);
    return start;
}

} // namespace driver
