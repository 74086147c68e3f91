/*
 * Completes a FLAC tag rewrite by restoring what the rewrite would lose. readFlacKeptBlocks first
 * copies the blocks of the source that are not carried over, in file order, with a null slot for
 * the comment block and a place for a new cover. completeFlacRewrite then reopens the rewritten
 * output and swaps in a comment block merged from the source's entries and the rewrite's edited
 * ones. It drops every block after STREAMINFO, appends the kept blocks in order with the comment
 * block at its slot, and ends with the padding. The output's chain is written once, checked.
 */
#include "tagging/editor/FlacKeptBlocks.h"

#include "platform/foundation/Log.h"
#include "tagging/editor/VorbisCommentMerge.h"
#include "tagging/flac_tool/FlacChain.h"
#include "tagging/flac_tool/FlacNames.h"
#include "tagging/flac_tool/Operations.h"

#include <cstdlib>
#include <cstring>

namespace metaedit {

namespace ft = vorn::flac_tool;

namespace {

using Entry = FLAC__StreamMetadata_VorbisComment_Entry;

// A null block pointer gives an empty list. Each entry is copied by its stored length, so entries
// holding NUL bytes or no terminator are kept whole.
std::vector<std::string> entryTexts(const FLAC__StreamMetadata_VorbisComment* comments)
{
    std::vector<std::string> texts;
    for (FLAC__uint32 i = 0; comments && i < comments->num_comments; ++i)
        texts.emplace_back(reinterpret_cast<const char*>(comments->comments[i].entry), comments->comments[i].length);
    return texts;
}

// A copy of the comment block `kept` (its vendor string) holding `entries` byte for byte: also an
// entry that is not UTF-8 or has no '=' as older taggers wrote them, which libFLAC's checked
// setters refuse. nullptr when out of memory.
FlacBlockPtr commentBlock(const FLAC__StreamMetadata& kept, const std::vector<std::string>& entries)
{
    // Resizing a clone keeps its first entries, so each slot's old buffer is freed before it is
    // overwritten.
    FlacBlockPtr block(FLAC__metadata_object_clone(&kept));
    if (!block || !FLAC__metadata_object_vorbiscomment_resize_comments(block.get(), FLAC__uint32(entries.size())))
        return nullptr;
    FLAC__StreamMetadata_VorbisComment& comments = block->data.vorbis_comment;
    // Eight bytes for the vendor length field and the entry count field, then each entry adds its
    // 4-byte length plus its bytes. For example, a 10-byte vendor and one entry "A=1" give 8 + 10
    // + 7 = 25.
    uint64_t length = 8 + uint64_t(comments.vendor_string.length);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry& entry = comments.comments[i];
        std::free(entry.entry);
        // The block owns its entries (freed by libFLAC), each followed by a NUL as libFLAC keeps them.
        entry.entry = static_cast<FLAC__byte*>(std::malloc(entries[i].size() + 1));
        // The length is zeroed before the malloc check, so that a failed allocation leaves a null
        // entry of length 0 for libFLAC to delete.
        entry.length = 0;
        if (!entry.entry)
            return nullptr;
        std::memcpy(entry.entry, entries[i].c_str(), entries[i].size() + 1);
        entry.length = FLAC__uint32(entries[i].size());
        length += 4 + entries[i].size();
    }
    block->length = unsigned(length);
    return block;
}

bool readChain(ft::FlacChain& chain, const std::string& path)
{
    if (chain.read(path, false))
        return true;
    platform::log("Could not read the FLAC metadata of '" + path + "': " + ft::chain_status_name(chain.status()));
    return false;
}

// Puts the source's comments, with the rewrite's entries of the edited fields, in place of the
// rewrite's comment block in `chain`.
bool keepUneditedComments(const std::string& source, ft::FlacChain& chain,
                          const std::array<bool, kMetaFieldCount>& edited)
{
    ft::FlacChain sourceChain;
    if (!readChain(sourceChain, source))
        return false;
    const FLAC__StreamMetadata* kept = ft::find_block(sourceChain.get(), FLAC__METADATA_TYPE_VORBIS_COMMENT);
    // A source without comments leaves the rewrite's comment block as it is.
    if (!kept)
        return true;
    FLAC__StreamMetadata* rewritten = ft::find_block(chain.get(), FLAC__METADATA_TYPE_VORBIS_COMMENT);
    const std::vector<std::string> entries = mergedVorbisComments(
        entryTexts(&kept->data.vorbis_comment), entryTexts(rewritten ? &rewritten->data.vorbis_comment : nullptr), edited);

    FlacBlockPtr comments = commentBlock(*kept, entries);
    if (!comments) {
        platform::log("Could not keep the comments of '" + source + "': out of memory");
        return false;
    }
    bool placed = false;
    if (rewritten) {
        ft::IteratorPtr it = ft::new_iterator(chain.get());
        // Advances the iterator until it stands on the rewrite's comment block; set_block then
        // puts the merged block there, and libFLAC frees the one it replaces.
        while (FLAC__metadata_iterator_get_block(it.get()) != rewritten && FLAC__metadata_iterator_next(it.get())) {
        }
        placed = FLAC__metadata_iterator_set_block(it.get(), comments.get());
    } else {
        // The rewrite has no comment block, so the merged one goes at the end; completeFlacRewrite
        // moves it to its place afterwards anyway.
        placed = ft::append_block(chain.get(), comments.get());
    }
    if (!placed)
        return false;
    comments.release(); // the chain owns it now
    return true;
}

} // namespace

bool completeFlacRewrite(const std::string& source, const std::string& output,
                         const std::array<bool, kMetaFieldCount>& edited, const FlacKeptBlocks& kept)
{
    ft::FlacChain chain(ft::FlacChain::File::OwnTemporary);
    if (!readChain(chain, output) || !keepUneditedComments(source, chain, edited))
        return false;
    // Every block but STREAMINFO leaves the chain, the comment block and the padding to come back.
    FlacBlockPtr comments;
    std::vector<FlacBlockPtr> padding;
    ft::IteratorPtr it = ft::new_iterator(chain.get());
    // The iterator starts on STREAMINFO, so next() skips it. delete_block steps the iterator back
    // to the previous block, so the next call reaches the block that followed the deleted one. Any
    // block other than the first comment block and the padding is dropped here, because `kept`
    // supplies the source's versions of them.
    while (FLAC__metadata_iterator_next(it.get())) {
        FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(it.get());
        FlacBlockPtr copy(FLAC__metadata_object_clone(block));
        if (!copy || !FLAC__metadata_iterator_delete_block(it.get(), false))
            return false;
        if (copy->type == FLAC__METADATA_TYPE_VORBIS_COMMENT && !comments)
            comments = std::move(copy);
        else if (copy->type == FLAC__METADATA_TYPE_PADDING)
            padding.push_back(std::move(copy));
    }
    const auto append = [&](FlacBlockPtr block) {
        if (!block || !ft::append_block(chain.get(), block.get()))
            return false;
        block.release(); // the chain owns it now
        return true;
    };
    // A null entry of `kept` is the comment block's slot. If the chain had no comment block, the
    // slot is simply skipped.
    for (const FlacBlockPtr& block : kept.blocks) {
        if (block && !append(FlacBlockPtr(FLAC__metadata_object_clone(block.get()))))
            return false;
        if (!block && comments && !append(std::move(comments)))
            return false;
    }
    for (FlacBlockPtr& block : padding)
        if (!append(std::move(block)))
            return false;
    // Sorting moves the padding to the end of the metadata and merges it into one block.
    FLAC__metadata_chain_sort_padding(chain.get());
    if (chain.write(true, false))
        return true;
    const std::string detail = chain.detail();
    platform::log("Could not write the kept comments and blocks into '" + output + "': "
                  + ft::chain_status_name(chain.status()) + " " + detail);
    return false;
}

void FlacKeptBlocks::insertCover(FlacBlockPtr cover)
{
    // Inserting at coverAt puts the new cover ahead of the old first picture, so it becomes the
    // first picture, the one shown.
    blocks.insert(blocks.begin() + std::ptrdiff_t(coverAt), std::move(cover));
}

std::optional<FlacKeptBlocks> readFlacKeptBlocks(const std::string& path, KeptPictures pictures)
{
    ft::FlacChain chain;
    if (!readChain(chain, path))
        return std::nullopt;
    // The picture a new image replaces: the front cover, else the first picture (the one shown).
    const FLAC__StreamMetadata* replaced = nullptr;
    // The scan starts on STREAMINFO. It keeps the first picture met unless a front cover turns up,
    // and stops at the first front cover.
    if (pictures == KeptPictures::AllButFrontCover) {
        ft::IteratorPtr it = ft::new_iterator(chain.get());
        do {
            const FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(it.get());
            if (block->type != FLAC__METADATA_TYPE_PICTURE)
                continue;
            const bool front = block->data.picture.type == FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER;
            if (!replaced || front)
                replaced = block;
            if (front)
                break;
        } while (FLAC__metadata_iterator_next(it.get()));
    }
    FlacKeptBlocks kept;
    std::optional<std::size_t> firstPicture;
    ft::IteratorPtr it = ft::new_iterator(chain.get());
    bool firstComments = true; // the one the rewrite carries; a second one stays as it is
    do {
        const FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(it.get());
        // The place is counted in kept blocks before this picture is pushed, so it marks where the
        // first picture stood even when that picture is dropped. For example, STREAMINFO,
        // SEEKTABLE, front PICTURE, VORBIS_COMMENT with AllButFrontCover gives [SEEKTABLE, null]
        // and coverAt 1.
        if (block->type == FLAC__METADATA_TYPE_PICTURE && !firstPicture)
            firstPicture = kept.blocks.size();
        const bool dropped = block->type == FLAC__METADATA_TYPE_PICTURE && (pictures == KeptPictures::None || block == replaced);
        const bool comments = block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT && firstComments;
        if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT)
            firstComments = false;
        if (comments)
            kept.blocks.emplace_back(); // its place
        if (comments || dropped || block->type == FLAC__METADATA_TYPE_STREAMINFO || block->type == FLAC__METADATA_TYPE_PADDING)
            continue;
        FlacBlockPtr copy(FLAC__metadata_object_clone(block));
        if (!copy)
            return std::nullopt;
        kept.blocks.push_back(std::move(copy));
    } while (FLAC__metadata_iterator_next(it.get()));
    // No comment block was met, so its slot goes at the front, which is right after STREAMINFO
    // once written.
    if (firstComments)
        kept.blocks.emplace(kept.blocks.begin());
    // A place counted before the comment block's place moves with it.
    if (firstComments && firstPicture)
        ++*firstPicture;
    // Without any picture, a new cover goes after every kept block.
    kept.coverAt = firstPicture ? *firstPicture : kept.blocks.size();
    return kept;
}

} // namespace metaedit
