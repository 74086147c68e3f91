#pragma once

#include <string>
#include <vector>

namespace vorn::test {

struct FlacPictureBlock {
    unsigned type = 0;
    std::string data;
};
// A FLAC file's PICTURE blocks in file order; empty when the file cannot be read.
std::vector<FlacPictureBlock> flacPictureBlocks(const std::string& path);

// The bytes of a file's covers: a FLAC file's PICTURE blocks, else the attached pictures
// libavformat reads.
std::vector<std::string> coverBytes(const std::string& path);

} // namespace vorn::test
