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

// Copies of a FLAC file's PICTURE blocks, in file order; nullopt when its metadata cannot be read.
std::optional<std::vector<FlacBlockPtr>> readFlacPictures(const std::string& path);

// Appends copies of the blocks to a FLAC file's metadata (through the metadata tool's checked
// write); false with the file unchanged on any failure.
bool appendFlacPictures(const std::string& path, const std::vector<FlacBlockPtr>& pictures);

} // namespace metaedit
