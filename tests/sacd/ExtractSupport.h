#pragma once

// Helpers of the extraction tests: discs with DST areas, runs of the driver, and readers of
// the written files that share no code with the writers (a chunk walker and libavformat).

#include "tests/support/DsdiffChunks.h"
#include "tests/support/SacdImage.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorn::test {

// A stereo disc whose two-channel area is DST coded (or, for another channel count, a disc of
// a DST-coded multichannel area alone): tracks of the given frame counts, the frames encoded
// from a test signal (dsd holds the source of every frame in order).
struct DstDisc {
    sacdimage::Disc disc;
    std::vector<std::vector<std::uint8_t>> dsd;
};
DstDisc dstDisc(const std::vector<int>& framesPerTrack, int channels = 2);

// Runs an instance of the driver with these arguments (argv[0] included).
using DriverMain = int (*)(int, char**, char*, void (*)(std::uint32_t*, std::uint32_t*, std::uint32_t*,
                                                       std::uint32_t*, std::uint32_t*, std::uint32_t*, void*),
                           void*);
struct Progress {
    std::uint32_t current, itemMibDone, itemPercent, count, itemMib, totalPercent;
};
struct DriverRun {
    int result = 0;   // what the entry returned
    std::string info;
    std::vector<Progress> progress;
};
DriverRun runDriver(DriverMain main, const std::vector<std::string>& args);

std::uint64_t be(const std::string& bytes, std::size_t at, int width);
std::uint64_t le(const std::string& bytes, std::size_t at, int width);

// A file as libavformat and libavcodec see it.
struct AvFileInfo {
    bool opened = false;
    std::string codec;        // codec name, e.g. "dsd_lsbf_planar"
    int channels = 0;
    int sampleRate = 0;
    std::map<std::string, std::string> metadata;   // format and stream tags, lower-case keys
    std::vector<float> pcm;   // decoded samples, interleaved
};
AvFileInfo avRead(const std::string& path, bool decode);

// The DST frames of a DSDIFF file, read through its chunks.
std::vector<std::string> dstFramesOf(const std::string& path);
// The number in the area of each frame of a DSDIFF file (-1 for one that is not the area's): its
// DST frames, or its plain DSD data cut in frames of the area's size.
std::vector<long> frameNumbers(const std::string& path, const sacdimage::AreaLayout& layout);

// The names of the entries of a folder, sorted (none when it cannot be read).
std::vector<std::string> filesIn(const std::string& folder);

} // namespace vorn::test
