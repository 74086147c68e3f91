#pragma once

#include "tagging/editor/TagEditMetaDic.h"

#include <FLAC/metadata.h>

#include <array>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace metaedit {

struct FlacBlockDeleter {
    void operator()(FLAC__StreamMetadata* block) const { FLAC__metadata_object_delete(block); }
};
using FlacBlockPtr = std::unique_ptr<FLAC__StreamMetadata, FlacBlockDeleter>;

// Which PICTURE blocks a rewrite keeps.
enum class KeptPictures {
    All,
    None,
    AllButFrontCover, // the front cover gets replaced
};

// The blocks of a FLAC file that a tag rewrite does not carry over (SEEKTABLE, APPLICATION,
// CUESHEET, a second VORBIS_COMMENT and any other kind but STREAMINFO, the first VORBIS_COMMENT
// and PADDING), copied in file order with the PICTURE blocks `pictures` names, and the places the
// comment block and a new front cover take among them.
struct FlacKeptBlocks {
    std::vector<FlacBlockPtr> blocks; // a null entry marks the comment block's place
    std::size_t coverAt = 0;          // where a new front cover goes, to be the one shown: the first picture's place, else the end
    // Puts a new front cover at its place.
    void insertCover(FlacBlockPtr cover);
};

// nullopt when the file's metadata cannot be read. The comment block's place is that of the
// file's first one, else right after STREAMINFO.
std::optional<FlacKeptBlocks> readFlacKeptBlocks(const std::string& path, KeptPictures pictures);

// Completes the rewritten FLAC file `output`, a temporary of the caller's own (see
// vorn::flac_tool::FlacChain::File::OwnTemporary), in one checked write: it gets the Vorbis
// comments of `source` for every field not edited, entry by entry as the source has them
// (repeated entries stay repeated; the rewrite joins them into one), and keeps the rewrite's
// entries only for the edited fields, in the place of the source's first entry of that field;
// entries of keys outside the thirteen fields and the vendor string are the source's too. The
// blocks follow STREAMINFO in the order `kept` gives, the comment block at its place, and the
// padding ends the metadata. False on any failure, after which the output is to be discarded.
bool completeFlacRewrite(const std::string& source, const std::string& output,
                         const std::array<bool, kMetaFieldCount>& edited, const FlacKeptBlocks& kept);

} // namespace metaedit
