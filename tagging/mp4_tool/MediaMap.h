#pragma once

#include "tagging/mp4_tool/ToolState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn::mp4_tool {

class SourceFile;

// One chunk of a track: where its samples start in the file and how many bytes they take.
struct MediaChunk {
    uint64_t offset = 0;
    uint64_t size = 0;
};

// The chunks of one track, from its sample-to-chunk (stsc), sample-size (stsz or stz2) and
// chunk-offset (stco or co64) tables. `external`: the samples are in another file (the data
// reference is not this file), so the offsets address nothing here.
struct TrackMedia {
    bool external = false;
    std::vector<MediaChunk> chunks;
};

// One run of samples of a movie fragment (trun): its extent, from the fragment's base (`base`:
// the tfhd's base data offset, else the moof's start) and the run's data offset, or right
// after the run before; its samples' sizes from the run, else the tfhd's or the trex's default.
struct FragmentRun {
    uint64_t moof = 0;
    uint64_t base = 0;
    MediaChunk data;
};

// Every track's chunks, in track order, and every fragment's runs, in file order, as the scanned
// table lays them out in its file.
struct MediaMap {
    std::vector<TrackMedia> tracks;
    std::vector<FragmentRun> runs;
};

// The media map of the scanned table, read from `source` (the file the table was scanned
// from). nullopt, with the reason reported (report_error), when a track's tables are missing,
// cannot be read or do not fit together.
std::optional<MediaMap> media_map(ToolState& s, const SourceFile& source);

// Whether `written` holds every sample of `original`: the same tracks with the same chunks and
// the same fragment runs, each one's bytes the same wherever it now lies. An empty text, else what differs (or why a
// file could not be read).
std::string media_differs(const std::string& original, const std::string& written);

} // namespace vorn::mp4_tool
