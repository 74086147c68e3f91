#pragma once

#include "tests/support/PcmSignal.h"

#include <string>
#include <utility>
#include <vector>

namespace vorn::test {

struct FlacPicture {
    std::string mime = "image/jpeg";
    std::string data;
    unsigned type = 3; // front cover
};

// A FLAC file of the spec's signal (16 or 24 bits) through libFLAC's stream encoder, with Vorbis
// comments ("NAME", "value") and an optional PICTURE block. Throws on failure.
void writeFlac(const std::string& path, const PcmSpec& spec,
               const std::vector<std::pair<std::string, std::string>>& comments = {},
               const FlacPicture* picture = nullptr);

} // namespace vorn::test
