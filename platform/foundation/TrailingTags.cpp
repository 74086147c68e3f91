#include "platform/foundation/TrailingTags.h"

extern "C" {
#include <libavformat/avio.h>
}

#include <cstring>
#include <optional>

namespace platform {

namespace {

constexpr int64_t kId3v1Size = 128;
constexpr int64_t kApeFooterSize = 32;
constexpr uint32_t kApeHasHeader = 1u << 31;
constexpr int64_t kId3v2HeaderSize = 10;

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// An ID3v2 tag whose footer ends at `end`: its header repeats the footer but for "ID3".
std::optional<TrailingTag> id3v2Before(int64_t end, const ReadAt& read)
{
    uint8_t footer[kId3v2HeaderSize];
    if (end < 2 * kId3v2HeaderSize || !read(end - kId3v2HeaderSize, footer, sizeof footer) || std::memcmp(footer, "3DI", 3) != 0)
        return std::nullopt;
    int64_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if (footer[i] & 0x80)
            return std::nullopt;
        size = size << 7 | footer[i];
    }
    const int64_t total = size + 2 * kId3v2HeaderSize;
    uint8_t header[kId3v2HeaderSize];
    if (total > end || !read(end - total, header, sizeof header) || std::memcmp(header, "ID3", 3) != 0
        || std::memcmp(header + 3, footer + 3, kId3v2HeaderSize - 3) != 0)
        return std::nullopt;
    return TrailingTag{TrailingTagKind::Id3v2, end - total, total};
}

// A Lyrics3 version 2 block that ends at `end`: its size (six digits) counts from "LYRICSBEGIN"
// up to the size itself.
std::optional<TrailingTag> lyrics3Before(int64_t end, const ReadAt& read)
{
    constexpr int64_t kTrailer = 15; // the size and "LYRICS200"
    constexpr int64_t kBegin = 11;   // "LYRICSBEGIN"
    uint8_t trailer[kTrailer];
    if (end < kTrailer + kBegin || !read(end - kTrailer, trailer, sizeof trailer) || std::memcmp(trailer + 6, "LYRICS200", 9) != 0)
        return std::nullopt;
    int64_t size = 0;
    for (int i = 0; i < 6; ++i) {
        if (trailer[i] < '0' || trailer[i] > '9')
            return std::nullopt;
        size = size * 10 + (trailer[i] - '0');
    }
    uint8_t begin[kBegin];
    if (size < kBegin || size + kTrailer > end || !read(end - kTrailer - size, begin, sizeof begin)
        || std::memcmp(begin, "LYRICSBEGIN", kBegin) != 0)
        return std::nullopt;
    return TrailingTag{TrailingTagKind::Lyrics3, end - kTrailer - size, size + kTrailer};
}

// An APE tag whose footer ends at `end`.
std::optional<TrailingTag> apeBefore(int64_t end, const ReadAt& read)
{
    uint8_t footer[kApeFooterSize];
    if (end < kApeFooterSize || !read(end - kApeFooterSize, footer, sizeof footer)
        || std::memcmp(footer, "APETAGEX", 8) != 0)
        return std::nullopt;
    // The size counts the items and the footer, not the header.
    const int64_t size = le32(footer + 12);
    const int64_t header = (le32(footer + 20) & kApeHasHeader) ? kApeFooterSize : 0;
    if (size < kApeFooterSize || size + header > end)
        return std::nullopt;
    return TrailingTag{TrailingTagKind::Ape, end - size - header, size + header};
}

// The tag that ends at `end`, if one does: the tags with a trailer of their own first, so that
// the "TAG" of an APE header 128 bytes before the end is not taken for an ID3v1 tag.
std::optional<TrailingTag> tagBefore(int64_t end, const ReadAt& read)
{
    if (std::optional<TrailingTag> id3 = id3v2Before(end, read))
        return id3;
    if (std::optional<TrailingTag> lyrics = lyrics3Before(end, read))
        return lyrics;
    if (std::optional<TrailingTag> ape = apeBefore(end, read))
        return ape;
    uint8_t head[3];
    if (end >= kId3v1Size && read(end - kId3v1Size, head, sizeof head) && std::memcmp(head, "TAG", 3) == 0)
        return TrailingTag{TrailingTagKind::Id3v1, end - kId3v1Size, kId3v1Size};
    return std::nullopt;
}

} // namespace

std::vector<TrailingTag> trailing_tags(int64_t size, const ReadAt& read)
{
    std::vector<TrailingTag> tags;
    for (int64_t end = size; end > 0;) {
        const std::optional<TrailingTag> tag = tagBefore(end, read);
        if (!tag)
            break;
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
    if (size <= 0 || !(pb->seekable & AVIO_SEEKABLE_NORMAL))
        return -1;
    const int64_t position = avio_tell(pb);
    const int64_t start = trailing_tags_start(size, [pb](int64_t offset, uint8_t* to, size_t n) {
        return avio_seek(pb, offset, SEEK_SET) == offset && avio_read(pb, to, static_cast<int>(n)) == static_cast<int>(n);
    });
    avio_seek(pb, position, SEEK_SET);
    return start;
}

} // namespace platform
