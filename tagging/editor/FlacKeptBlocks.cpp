#include "tagging/editor/FlacKeptBlocks.h"

#include "platform/foundation/Log.h"
#include "tagging/flac_tool/FlacChain.h"
#include "tagging/flac_tool/FlacNames.h"
#include "tagging/flac_tool/Operations.h"

namespace metaedit {

namespace ft = vorn::flac_tool;

namespace {

bool rewriteCarries(FLAC__MetadataType type)
{
    return type == FLAC__METADATA_TYPE_STREAMINFO || type == FLAC__METADATA_TYPE_VORBIS_COMMENT
        || type == FLAC__METADATA_TYPE_PADDING;
}

} // namespace

std::optional<std::vector<FlacBlockPtr>> readFlacKeptBlocks(const std::string& path, bool withPictures)
{
    ft::FlacChain chain;
    if (!chain.read(path, false)) {
        platform::log("Could not read the FLAC metadata of '" + path + "': " + ft::chain_status_name(chain.status()));
        return std::nullopt;
    }
    std::vector<FlacBlockPtr> kept;
    ft::IteratorPtr it = ft::new_iterator(chain.get());
    do {
        const FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(it.get());
        if (rewriteCarries(block->type) || (!withPictures && block->type == FLAC__METADATA_TYPE_PICTURE))
            continue;
        FlacBlockPtr copy(FLAC__metadata_object_clone(block));
        if (!copy)
            return std::nullopt;
        kept.push_back(std::move(copy));
    } while (FLAC__metadata_iterator_next(it.get()));
    return kept;
}

bool appendFlacBlocks(const std::string& path, const std::vector<FlacBlockPtr>& blocks)
{
    ft::FlacChain chain;
    if (!chain.read(path, false)) {
        platform::log("Could not read the FLAC metadata of '" + path + "': " + ft::chain_status_name(chain.status()));
        return false;
    }
    for (const FlacBlockPtr& block : blocks) {
        FlacBlockPtr copy(FLAC__metadata_object_clone(block.get()));
        if (!copy || !ft::append_block(chain.get(), copy.get()))
            return false;
        copy.release(); // the chain owns it now
    }
    FLAC__metadata_chain_sort_padding(chain.get());
    if (chain.write(true, false))
        return true;
    const std::string detail = chain.detail();
    platform::log("Could not write the kept blocks into '" + path + "': " + ft::chain_status_name(chain.status()) + " "
                  + detail);
    return false;
}

} // namespace metaedit
