#pragma once

#include "tests/support/AvFixture.h"

#include <cstddef>

namespace vorn::test {

// FLAC in Matroska at 44.1 kHz stereo: packet times in milliseconds, coarser than a sample, and
// with framesPerPacket above 1 packets that hold several FLAC frames.
inline AvSpec matroskaFlac(std::size_t frames, unsigned bits, int framesPerPacket)
{
    AvSpec spec;
    spec.format = "matroska";
    spec.codec = "flac";
    spec.pcm.frames = frames;
    spec.pcm.bits = bits;
    spec.framesPerPacket = framesPerPacket;
    return spec;
}

} // namespace vorn::test
