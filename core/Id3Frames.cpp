/*
 * Parses one ID3v2 tag from an open file, hands its frames to a caller's function with
 * unsynchronisation undone and flag bytes removed, and splits comment frames. walkId3v2Frames
 * reads the header, then reads the body through one accessor that serves either a resynchronised
 * in-memory copy or the file itself. For 2.4 it first makes two trial walks without a visitor to
 * choose between synchsafe and plain sizes, then walks once more, visiting.
 */
#include "core/Id3Frames.h"

#include "core/FileBytes.h"

#include <algorithm>
#include <string_view>

namespace {

using filebytes::bigEndian;
using filebytes::readAt;

// Tags unsynchronised as a whole are read into memory up to this size.
constexpr uint64_t kMaxUnsynchronisedTag = 64 << 20;

// Seven low bits of each byte, most significant first: bytes 00 00 02 01 give (2 << 7) | 1 = 257.
uint32_t synchsafe(std::string_view bytes)
{
    uint32_t v = 0;
    for (const char c : bytes)
        v = (v << 7) | (static_cast<unsigned char>(c) & 0x7f);
    return v;
}

// 0xFF 0x00 back to 0xFF.
std::string resynchronised(std::string_view bytes)
{
    // Drops the NUL after each 0xFF, so FF 00 E0 becomes FF E0; a trailing FF stays.
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        if (static_cast<unsigned char>(bytes[i]) == 0xff && i + 1 < bytes.size() && bytes[i + 1] == '\0')
            ++i;
    }
    return out;
}

} // namespace

std::string_view id3UnpaddedId(std::string_view id)
{
    return id.size() == 4 && (id[3] == ' ' || id[3] == '\0') ? id.substr(0, 3) : id;
}

bool id3IsFrameId(std::string_view id)
{
    id = id3UnpaddedId(id);
    return std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

int64_t walkId3v2Frames(FILE* file, int64_t offset, uint64_t maxFrame, std::string& problem,
                        const std::function<void(const Id3Frame&)>& visit)
{
    problem.clear();
    const std::string header = readAt(file, offset, 10);
    if (header.size() < 10 || header.compare(0, 3, "ID3") != 0)
        return -1;
    const int version = header[3];
    const auto flags = static_cast<unsigned char>(header[5]);
    const uint32_t size = synchsafe(std::string_view(header).substr(6, 4));
    // The size leaves out the ten-byte header, and a 2.4 tag with flag 0x10 has a ten-byte footer:
    // offset 0 and size 257 with that flag give 277. Failures return this end too, so the caller
    // can step past the tag.
    const int64_t end = offset + 10 + size + ((version == 4 && (flags & 0x10)) ? 10 : 0);
    if (version < 2 || version > 4 || (version == 2 && (flags & 0x40))) {
        problem = "its ID3 tag is of a version or kind that cannot be read";
        return end;
    }
    // A tag unsynchronised as a whole (versions 2 and 3) is read into memory.
    std::string whole;
    const bool wholeUnsync = version < 4 && (flags & 0x80);
    if (wholeUnsync) {
        // The 64 MiB cap bounds the in-memory copy.
        if (size > kMaxUnsynchronisedTag) {
            problem = "its ID3 tag is too large to be read";
            return end;
        }
        whole = resynchronised(readAt(file, offset + 10, size));
    }
    // Positions are relative to the tag body. The start is clamped, so a read past the copy's end
    // comes back short, and the walk reports that as cut short.
    const auto bytes = [&](uint64_t at, size_t n) {
        return wholeUnsync ? whole.substr(std::min<size_t>(at, whole.size()), n)
                           : readAt(file, offset + 10 + static_cast<int64_t>(at), n);
    };
    // Resynchronising shrinks the body, so the copy's length, not the header size, bounds the
    // walk.
    const uint64_t limit = wholeUnsync ? whole.size() : size;
    uint64_t first = 0;
    if ((flags & 0x40) && version >= 3) {
        const std::string extended = bytes(0, 4);
        // In 2.3 the extended header's plain size leaves out its own four size bytes, hence the
        // added 4.
        first = version == 3 ? 4 + bigEndian(extended) : synchsafe(extended);
    }
    const size_t headerSize = version == 2 ? 6 : 10;
    const size_t idSize = version == 2 ? 3 : 4;
    // Walks the frames with synchsafe or plain sizes; visits them when given a visitor. False,
    // with the reason in `problem`, when the walk meets what is no frame.
    const auto walk = [&](bool plainSizes, const std::function<void(const Id3Frame&)>* visitor) {
        // Bytes fewer than a frame header at the end are taken as the tag's end.
        for (uint64_t at = first; at + headerSize <= limit;) {
            const std::string head = bytes(at, headerSize);
            if (head.size() < headerSize) {
                problem = "its ID3 tag is cut short";
                return false;
            }
            // A NUL where an id should start is padding and ends the walk successfully.
            if (head[0] == '\0')
                return true;
            const std::string_view id = std::string_view(head).substr(0, idSize);
            if (!id3IsFrameId(id)) {
                problem = "its ID3 tag holds bytes that are no frame at byte " + std::to_string(at) + " of the tag";
                return false;
            }
            const std::string_view sizeField = std::string_view(head).substr(idSize, idSize);
            // The size field is three bytes in 2.2 and four after; only the synchsafe pass over
            // 2.4 reads it as synchsafe.
            const uint64_t frameSize = version == 4 && !plainSizes ? synchsafe(sizeField) : bigEndian(sizeField);
            const uint64_t contentAt = at + headerSize;
            at = contentAt + frameSize;
            if (at > limit) {
                problem = "a frame of its ID3 tag reaches past the tag";
                return false;
            }
            // Trial passes stop here: they only test that each frame header parses and fits.
            if (!visitor)
                continue;
            const auto frameFlags = version == 2 ? 0u : static_cast<unsigned char>(head[9]);
            const bool compressedOrEncrypted = version == 3 ? (frameFlags & 0xc0) != 0 : version == 4 && (frameFlags & 0x0c) != 0;
            // Skipped frames have already advanced `at`, so the walk goes on.
            if (compressedOrEncrypted || frameSize > maxFrame)
                continue;
            // Grouping and data-length bytes come before the content.
            size_t skip = 0;
            // In 2.4, flags 0x40 and 0x01 together give 1 + 4 = 5 bytes to skip.
            if (version == 3 && (frameFlags & 0x20))
                skip = 1;
            if (version == 4)
                skip = ((frameFlags & 0x40) ? 1 : 0) + ((frameFlags & 0x01) ? 4 : 0);
            if (skip > frameSize)
                continue;
            Id3Frame frame{version, std::string(id3UnpaddedId(id)), bytes(contentAt + skip, frameSize - skip)};
            if (frame.content.size() < frameSize - skip) {
                problem = "its ID3 tag is cut short";
                return false;
            }
            // Undone after the flag bytes are dropped, when the frame's flag or the tag's flag
            // asks for it.
            if (version == 4 && ((frameFlags & 0x02) || (flags & 0x80)))
                frame.content = resynchronised(frame.content);
            (*visitor)(frame);
        }
        return true;
    };
    // Some writers gave version 2.4 tags the plain sizes of 2.3: when the synchsafe walk meets
    // what is no frame and a walk with plain sizes does not, the tag is read with plain sizes.
    const bool plainSizes = version == 4 && !walk(false, nullptr) && walk(true, nullptr);
    // Clears the problem the trial passes left.
    problem.clear();
    // The result is not needed: a failure stays in `problem`, and the end is returned either way.
    walk(plainSizes, &visit);
    return end;
}

std::optional<size_t> id3CommentTextStart(std::string_view content)
{
    constexpr size_t kDescriptionAt = 4; // encoding, language
    if (content.size() < kDescriptionAt)
        return std::nullopt;
    // Encodings 1 and 2 end the description with two NULs found at even steps from byte 4; others
    // end it with one NUL: "\0eng\0hi" gives 5.
    const bool wide = content[0] == 1 || content[0] == 2;
    for (size_t at = kDescriptionAt; at + (wide ? 1 : 0) < content.size(); at += wide ? 2 : 1)
        if (content[at] == 0 && (!wide || content[at + 1] == 0))
            return at + (wide ? 2 : 1);
    return std::nullopt;
}

bool id3IsPlainComment(std::string_view content)
{
    const std::optional<size_t> text = id3CommentTextStart(content);
    if (!text)
        return false;
    // A UTF-16 description may be a byte order mark alone.
    const std::string_view description = content.substr(4, *text - 4 - (content[0] == 1 || content[0] == 2 ? 2 : 1));
    return description.empty() || (content[0] == 1 && description.size() == 2
                                   && (description == "\xff\xfe" || description == "\xfe\xff"));
}
