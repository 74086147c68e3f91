/*
 * Rewrites a native FLAC file's metadata by reading its blocks by their declared lengths, planning
 * the new block list, and writing the head, blocks and audio into a replacement. readFlacFile
 * takes the file apart. plannedBlocks merges the edited comments, places or removes pictures,
 * checks the 24-bit length limits and resizes the last padding to absorb the change. writeFlacTags
 * writes the result, then reads the output back with readFlacFile, comparing it block for block
 * and the audio byte for byte.
 */
#include "tagging/editor/FlacTagSave.h"

#include "platform/foundation/FileReplace.h"
#include "platform/foundation/ReadStream.h"
#include "tagging/editor/MetaFileReplace.h"
#include "tagging/editor/VorbisCommentMerge.h"
#include "tagging/flac_tool/ChainLayout.h"
#include "tagging/flac_tool/CommentEntries.h"

#include <FLAC/format.h>


namespace metaedit {

namespace {

namespace ft = vorn::flac_tool;

// The largest length a block header's 24-bit length field can hold, 16777215 bytes.
constexpr uint64_t kLargestBlock = (uint64_t(1) << 24) - 1;

struct Block {
    unsigned type = 0;
    std::string content;
    bool operator==(const Block&) const = default;
};

// A native FLAC file taken apart by its declared block lengths.
struct FlacFile {
    // Everything up to and including the four marker bytes is kept verbatim.
    std::string head; // the bytes before the first block header: any ID3v2 tags, then "fLaC"
    std::vector<Block> blocks;
    uint64_t audio = 0; // where the frames start
    uint64_t size = 0;
};

std::optional<FlacFile> readFlacFile(const std::string& path)
{
    platform::ReadStream in(path);
    const long long size = in.size();
    if (!in || size < 0)
        return std::nullopt;
    const ft::ReadAt read = [&in](uint64_t offset, unsigned char* to, size_t n) -> size_t {
        // Clearing first lets a read after an earlier short read or end of file seek again.
        in.clear();
        if (!in.seekg(std::streamoff(offset)))
            return 0;
        in.read(reinterpret_cast<char*>(to), std::streamsize(n));
        return size_t(in.gcount());
    };
    const std::optional<ft::FlacLayout> layout = ft::scan_flac_layout(read, size);
    if (!layout)
        return std::nullopt;
    const auto bytes = [&read](uint64_t at, uint64_t n) -> std::optional<std::string> {
        std::string text(std::size_t(n), '\0');
        if (read(at, reinterpret_cast<unsigned char*>(text.data()), text.size()) != text.size())
            return std::nullopt;
        return text;
    };
    FlacFile file;
    file.size = size;
    file.audio = layout->audio;
    // The first block header follows the 4-byte marker, and each block's content follows its own
    // 4-byte header.
    uint64_t at = layout->marker + 4;
    const std::optional<std::string> head = bytes(0, at);
    if (!head)
        return std::nullopt;
    file.head = *head;
    for (const ft::BlockHeader& header : layout->blocks) {
        std::optional<std::string> content = bytes(at + 4, header.length);
        if (!content)
            return std::nullopt;
        file.blocks.push_back({header.type, std::move(*content)});
        at += 4 + uint64_t(header.length);
    }
    return file;
}

// Vorbis comment lengths and counts are little-endian 32-bit values, unlike the big-endian FLAC
// block headers.
void putLe32(std::string& out, std::size_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out += char((value >> shift) & 0xff);
}

std::string commentContent(const ft::HeldComments& comments)
{
    std::string content;
    putLe32(content, comments.vendor.size());
    content += comments.vendor;
    putLe32(content, comments.entries.size());
    for (const std::string& entry : comments.entries) {
        putLe32(content, entry.size());
        content += entry;
    }
    return content;
}

uint32_t pictureType(const Block& block)
{
    // The picture type is the first 4 bytes of the PICTURE content, big-endian. Content shorter
    // than that counts as type 0.
    return block.content.size() < 4 ? 0
                                     : uint32_t(uint8_t(block.content[0])) << 24 | uint32_t(uint8_t(block.content[1])) << 16
                                           | uint32_t(uint8_t(block.content[2])) << 8 | uint8_t(block.content[3]);
}

// Each block costs its 4-byte header plus its content.
uint64_t storedSize(const std::vector<Block>& blocks)
{
    uint64_t size = 0;
    for (const Block& block : blocks)
        size += 4 + block.content.size();
    return size;
}

// The blocks the save writes, in order.
std::optional<std::vector<Block>> plannedBlocks(const FlacFile& file, const FlacTagEdit& edit, std::string& problem)
{
    std::vector<std::string> values;
    for (std::size_t field = 0; field < kMetaFieldCount; ++field)
        if (edit.edited[field] && !edit.values[field].empty())
            values.push_back(vorbisCommentEntry(field, edit.values[field]));
    std::optional<std::size_t> comments, firstPicture, replaced;
    for (std::size_t i = 0; i < file.blocks.size(); ++i) {
        const Block& block = file.blocks[i];
        // Only the first comment block is edited; later ones are copied as they are.
        if (block.type == FLAC__METADATA_TYPE_VORBIS_COMMENT && !comments)
            comments = i;
        if (block.type != FLAC__METADATA_TYPE_PICTURE)
            continue;
        if (!firstPicture)
            firstPicture = i;
        if (!replaced && pictureType(block) == FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER)
            replaced = i;
    }
    // Without a front cover, the first picture is the one a new cover replaces.
    if (!replaced)
        replaced = firstPicture;
    const bool newCover = edit.pictures == Id3Pictures::NewFrontCover && edit.coverBlock;
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < file.blocks.size(); ++i) {
        Block block = file.blocks[i];
        // Comparing with an empty optional is false, so this holds only for the first comment
        // block.
        if (i == comments) {
            std::optional<ft::HeldComments> held = ft::held_comments(block.content);
            if (!held) {
                problem = "its comment block cannot be taken apart";
                return std::nullopt;
            }
            held->entries = mergedVorbisComments(held->entries, values, edit.edited);
            block.content = commentContent(*held);
        }
        if (block.type == FLAC__METADATA_TYPE_PICTURE && edit.pictures != Id3Pictures::Kept) {
            // The new cover goes right before the first old picture's spot, whichever picture is
            // the one replaced.
            if (newCover && i == firstPicture)
                blocks.push_back({FLAC__METADATA_TYPE_PICTURE, *edit.coverBlock});
            if (edit.pictures == Id3Pictures::Removed || i == replaced)
                continue;
        }
        blocks.push_back(std::move(block));
        // Block 0 is STREAMINFO, so a file without comments gets its new block, with an empty
        // vendor, right behind it. This happens only when some value is set.
        if (i == 0 && !comments && !values.empty())
            blocks.push_back({FLAC__METADATA_TYPE_VORBIS_COMMENT, commentContent({{}, mergedVorbisComments({}, values, edit.edited), false})});
    }
    if (newCover && !firstPicture) {
        auto at = blocks.end();
        // Without old pictures, the cover goes after the last non-padding block, ahead of any
        // trailing padding.
        while (at != blocks.begin() && std::prev(at)->type == FLAC__METADATA_TYPE_PADDING)
            --at;
        blocks.insert(at, {FLAC__METADATA_TYPE_PICTURE, *edit.coverBlock});
    }
    for (const Block& block : blocks)
        if (block.content.size() > kLargestBlock) {
            problem = block.type == FLAC__METADATA_TYPE_PICTURE ? "its picture is too large" : "its comments are too large";
            return std::nullopt;
        }
    // The last padding block takes up the change, so that the frames stay where they were.
    const int64_t grown = int64_t(storedSize(blocks)) - int64_t(storedSize(file.blocks));
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
        if (block->type != FLAC__METADATA_TYPE_PADDING)
            continue;
        // The last padding shrinks by the growth, or grows by the shrinkage. For example, 8192
        // bytes of padding and comments 100 bytes longer leave 8092. If the result would be
        // negative or too long, the padding stays as it is and the audio frames move.
        const int64_t length = int64_t(block->content.size()) - grown;
        if (length >= 0 && uint64_t(length) <= kLargestBlock)
            block->content.resize(std::size_t(length), '\0');
        break;
    }
    return blocks;
}

std::string headerOf(const Block& block, bool last)
{
    const std::size_t length = block.content.size();
    // The top bit of the type byte marks the last metadata block; the length follows as 24 bits,
    // big-endian.
    return {char(block.type | (last ? 0x80 : 0)), char(length >> 16), char((length >> 8) & 0xff), char(length & 0xff)};
}

} // namespace

bool writeFlacTags(const std::string& source, const FlacTagEdit& edit, platform::FileReplacement& output,
                   std::string& problem)
{
    const std::optional<FlacFile> file = readFlacFile(source);
    platform::ReadStream in(source);
    if (!file || !in) {
        problem = "its metadata blocks cannot be read";
        return false;
    }
    const std::optional<std::vector<Block>> blocks = plannedBlocks(*file, edit, problem);
    if (!blocks)
        return false;
    bool written = output.write(file->head);
    for (std::size_t i = 0; written && i < blocks->size(); ++i)
        written = output.write(headerOf((*blocks)[i], i + 1 == blocks->size())) && output.write((*blocks)[i].content);
    // The audio runs from the first frame to the end of the file.
    const uint64_t audio = file->size - file->audio;
    if (!written || !copyFileRange(in, file->audio, audio, output)) {
        problem = output.error().empty() ? "it cannot be read" : output.error();
        return false;
    }
    // Read back by its own block lengths.
    const std::string& path = output.temporaryPath();
    const std::optional<FlacFile> held = readFlacFile(path);
    // Blocks are compared type and content alike against the plan, which holds the resized
    // padding.
    if (!held || held->head != file->head || held->blocks != *blocks) {
        problem = "the metadata blocks written do not read back as written";
        return false;
    }
    if (held->size - held->audio != audio || !sameFileBytes(source, file->audio, path, held->audio, audio)) {
        problem = "the audio written is not the file's";
        return false;
    }
    return true;
}

} // namespace metaedit
