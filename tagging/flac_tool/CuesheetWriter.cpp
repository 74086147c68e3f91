/*
 * Prints a CUESHEET block back as cue sheet text, in the form the parser reads. The output is
 * CATALOG, FILE, the tracks with their FLAGS, ISRC and INDEX lines, then REM lines for lead-in and
 * lead-out.
 */
#include "tagging/flac_tool/Cuesheet.h"

#include <cinttypes>

namespace vorn::flac_tool {

void write_cuesheet(std::FILE* out, const FLAC__StreamMetadata_CueSheet& cs, const std::string& reference)
{
    if (cs.media_catalog_number[0])
        std::fprintf(out, "CATALOG %.128s\n", cs.media_catalog_number);
    std::fprintf(out, "FILE %s\n", reference.c_str());
    // The last track is the lead-out and is printed only as the REM FLAC__lead-out line.
    for (unsigned i = 0; i + 1 < cs.num_tracks; ++i) {
        const FLAC__StreamMetadata_CueSheet_Track& t = cs.tracks[i];
        std::fprintf(out, "  TRACK %02u %s\n", unsigned(t.number), t.type == 0 ? "AUDIO" : "DATA");
        if (t.pre_emphasis)
            std::fputs("    FLAGS PRE\n", out);
        if (t.isrc[0])
            std::fprintf(out, "    ISRC %.12s\n", t.isrc);
        for (unsigned j = 0; j < t.num_indices; ++j) {
            const uint64_t absolute = t.offset + t.indices[j].offset;
            std::fprintf(out, "    INDEX %02u ", unsigned(t.indices[j].number));
            if (cs.is_cd) {
                // 588 samples make one CD frame, so absolute 2751840 is frame 4680, printed as
                // 01:02:30.
                const uint64_t frames = absolute / 588;
                std::fprintf(out, "%02u:%02u:%02u\n", unsigned(frames / 4500), unsigned(frames / 75 % 60),
                             unsigned(frames % 75));
            } else {
                // Sheets that are not CD sheets print the absolute sample count.
                std::fprintf(out, "%" PRIu64 "\n", absolute);
            }
        }
    }
    std::fprintf(out, "REM FLAC__lead-in %" PRIu64 "\n", cs.lead_in);
    if (cs.num_tracks > 0) {
        const FLAC__StreamMetadata_CueSheet_Track& leadOut = cs.tracks[cs.num_tracks - 1];
        std::fprintf(out, "REM FLAC__lead-out %u %" PRIu64 "\n", unsigned(leadOut.number), leadOut.offset);
    }
}

} // namespace vorn::flac_tool
