#pragma once

#include "tests/support/PcmSignal.h"

#include <string>

namespace vorn::test {

// An IFF chunk: id, big-endian size, data, pad byte when the size is odd.
std::string iffChunk(const std::string& id, const std::string& data);

// An AIFF file of the PcmSpec's integer signal (big-endian samples): COMM and SSND chunks, then
// `extraChunks` (for example an "ID3 " chunk).
std::string aiffBytes(const PcmSpec& spec, const std::string& extraChunks = {});

} // namespace vorn::test
