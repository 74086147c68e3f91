#pragma once

#include <FLAC/metadata.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace metaedit {

struct FlacBlockDeleter {
    void operator()(FLAC__StreamMetadata* block) const { FLAC__metadata_object_delete(block); }
};
using FlacBlockPtr = std::unique_ptr<FLAC__StreamMetadata, FlacBlockDeleter>;

// Copies of the blocks of a FLAC file that a tag rewrite does not carry over (SEEKTABLE,
// APPLICATION, CUESHEET and any other kind but STREAMINFO, VORBIS_COMMENT and PADDING), in file
// order; PICTURE blocks only with withPictures. nullopt when its metadata cannot be read.
std::optional<std::vector<FlacBlockPtr>> readFlacKeptBlocks(const std::string& path, bool withPictures);

// Appends copies of the blocks to a FLAC file's metadata (through the metadata tool's checked
// write); false with the file unchanged on any failure.
bool appendFlacBlocks(const std::string& path, const std::vector<FlacBlockPtr>& blocks);

} // namespace metaedit
