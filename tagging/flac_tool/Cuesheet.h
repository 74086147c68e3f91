#pragma once

#include <FLAC/format.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace vorn::flac_tool {

// Reads a cue sheet into a new CUESHEET block (the caller owns it). A CD-DA sheet follows the
// audio CD rules; leadOut is the stream's total sample count. On failure returns null with the
// reason and the number of the line it was found on.
FLAC__StreamMetadata* parse_cuesheet(std::FILE* in, unsigned sampleRate, bool cdda, uint64_t leadOut,
                                     const char** error, unsigned* line);

// Writes the block as a cue sheet whose FILE line names the given reference.
void write_cuesheet(std::FILE* out, const FLAC__StreamMetadata_CueSheet& cuesheet, const std::string& reference);

} // namespace vorn::flac_tool
