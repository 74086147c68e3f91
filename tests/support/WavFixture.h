#pragma once

#include "tests/support/PcmSignal.h"

#include <string>

namespace vorn::test {

// A RIFF/WAVE file of the spec's signal: PCM (format 1) or IEEE float (format 3), then `extra`
// chunks (for example an "id3 " chunk) after the data.
std::string wavBytes(const PcmSpec& spec, const std::string& extraChunks = {});

// A RIFF chunk: id, little-endian size, data, pad byte when the size is odd.
std::string riffChunk(const std::string& id, const std::string& data);

} // namespace vorn::test
