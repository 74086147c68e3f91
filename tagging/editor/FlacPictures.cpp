/*
 * Copies a FLAC file's PICTURE blocks out of its metadata and appends copies of such blocks to
 * another file's metadata. Together they carry pictures from one file into another. Each opens its
 * own metadata chain, and a read failure is logged with the chain's status.
 */
#include "tagging/editor/FlacPictures.h"

#include "platform/foundation/Log.h"
#include "tagging/flac_tool/FlacChain.h"
#include "tagging/flac_tool/FlacNames.h"
#include "tagging/flac_tool/Operations.h"

namespace metaedit {

namespace ft = vorn::flac_tool;

std::optional<std::vector<FlacBlockPtr>> readFlacPictures(const std::string& path)
{
    ft::FlacChain chain;
    if (!chain.read(path, false)) {
        platform::log("Could not read the FLAC metadata of '" + path + "': " + ft::chain_status_name(chain.status()));
        return std::nullopt;
    }
    std::vector<FlacBlockPtr> pictures;
    ft::IteratorPtr it = ft::new_iterator(chain.get());
    // The iterator starts on the first block, STREAMINFO, so the do-while looks at every block,
    // including the first. A failed clone drops every copy made so far and gives nullopt.
    do {
        const FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(it.get());
        if (block->type != FLAC__METADATA_TYPE_PICTURE)
            continue;
        FlacBlockPtr copy(FLAC__metadata_object_clone(block));
        if (!copy)
            return std::nullopt;
        pictures.push_back(std::move(copy));
    } while (FLAC__metadata_iterator_next(it.get()));
    return pictures;
}

bool appendFlacPictures(const std::string& path, const std::vector<FlacBlockPtr>& pictures)
{
    ft::FlacChain chain;
    if (!chain.read(path, false)) {
        platform::log("Could not read the FLAC metadata of '" + path + "': " + ft::chain_status_name(chain.status()));
        return false;
    }
    for (const FlacBlockPtr& picture : pictures) {
        // The caller's blocks stay theirs: the chain gets a clone of each, and only a clone that
        // was appended is released to it. A clone whose append fails is deleted by its pointer.
        FlacBlockPtr copy(FLAC__metadata_object_clone(picture.get()));
        if (!copy || !ft::append_block(chain.get(), copy.get()))
            return false;
        copy.release(); // the chain owns it now
    }
    // Sorting puts the padding back at the end of the metadata, after the appended pictures.
    FLAC__metadata_chain_sort_padding(chain.get());
    if (chain.write(true, false))
        return true;
    const std::string detail = chain.detail();
    platform::log("Could not write the pictures into '" + path + "': " + ft::chain_status_name(chain.status()) + " "
                  + detail);
    return false;
}

} // namespace metaedit
