#include "tagging/mp4_tool/MediaAddressCheck.h"

#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/MediaMap.h"
#include "tagging/mp4_tool/SourceFile.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vorn::mp4_tool {

namespace {

// The payload of an mdat of the source that the output carries, and its move.
struct MediaSpan {
    uint64_t begin = 0;
    uint64_t end = 0;
    int64_t delta = 0;
};

struct Checker {
    ToolState& s;
    const SourceFile& source;
    const std::vector<AtomMove>& moves;
    std::vector<MediaSpan> media;

    const MediaSpan* media_at(uint64_t offset) const
    {
        for (const MediaSpan& m : media)
            if (offset >= m.begin && offset < m.end) return &m;
        return nullptr;
    }

    // Every chunk of the tracks whose data is in this file lies, from its first byte to the end
    // of its last sample, in one mdat.
    bool chunks_lie_in_media()
    {
        const std::optional<MediaMap> map = media_map(s, source);
        if (!map) return false;
        for (size_t t = 0; t < map->tracks.size(); ++t) {
            if (map->tracks[t].external) continue;
            const std::vector<MediaChunk>& chunks = map->tracks[t].chunks;
            for (size_t c = 0; c < chunks.size(); ++c) {
                const MediaSpan* m = media_at(chunks[c].offset);
                if (!m || chunks[c].size > m->end - chunks[c].offset) {
                    const std::string chunk = "chunk " + std::to_string(c + 1) + " of track " + std::to_string(t + 1)
                        + " (offset " + std::to_string(chunks[c].offset);
                    report_error(s, m ? chunk + ", " + std::to_string(chunks[c].size) + " bytes) runs past the end of the media data. Aborting."
                                      : chunk + ") lies outside the media data the file holds. Aborting.");
                    return false;
                }
            }
        }
        return true;
    }

    // The runs of one track fragment: each run's data start, from the fragment's base (the
    // tfhd's base data offset, else the moof) and the run's data offset.
    bool runs_of_fragment(const AtomRecord& moof, int traf)
    {
        const int tfhd = nth_child_named(s, traf, "tfhd", 1);
        uint64_t base = moof.start;
        uint8_t field[8];
        if (tfhd >= 0) {
            const AtomRecord& h = s.atoms[size_t(tfhd)];
            if ((h.versionFlags & 1) && atom_size(s, h) >= 24 && source.readAt(h.start + 16, field, 8)) base = read_be64(field);
        }
        const int64_t baseMove = move_of(moves, base, 0);
        bool firstRun = true;
        for (int n = 1, c; (c = child_count_or_nth(s, traf, n)) >= 0; ++n) {
            const AtomRecord& run = s.atoms[size_t(c)];
            if (!run.is("trun")) continue;
            int64_t start = int64_t(base);
            if ((run.versionFlags & 1) && atom_size(s, run) >= 20 && source.readAt(run.start + 16, field, 4))
                start += int32_t(read_be32(field));
            else if (!firstRun)
                continue; // it follows the run before
            firstRun = false;
            const MediaSpan* m = start >= 0 ? media_at(uint64_t(start)) : nullptr;
            if (!m) {
                report_error(s, "a track run of the fragment at offset " + std::to_string(moof.start)
                    + " addresses bytes outside the media data the file holds. Aborting.");
                return false;
            }
            if (m->delta != baseMove) {
                report_error(s, "a track run of the fragment at offset " + std::to_string(moof.start)
                    + " would no longer address its data once the media data moves. Aborting.");
                return false;
            }
        }
        return true;
    }

    bool check()
    {
        for (int a : list_order(s)) {
            const AtomRecord& r = s.atoms[size_t(a)];
            if (r.level != 1 || !r.is("mdat") || r.start == 0) continue;
            const uint64_t header = r.length == 1 ? 16 : 8;
            media.push_back({r.start + header, r.start + atom_size(s, r), move_of(moves, r.start, 0)});
        }
        if (!chunks_lie_in_media()) return false;
        for (int a : list_order(s)) {
            const AtomRecord& moof = s.atoms[size_t(a)];
            if (moof.level != 1 || !moof.is("moof")) continue;
            for (int n = 1, c; (c = child_count_or_nth(s, a, n)) >= 0; ++n)
                if (s.atoms[size_t(c)].is("traf") && !runs_of_fragment(moof, c)) return false;
        }
        return true;
    }
};

} // namespace

bool media_stays_addressed(ToolState& s, const SourceFile& source, const std::vector<AtomMove>& moves)
{
    return Checker{s, source, moves, {}}.check();
}

} // namespace vorn::mp4_tool
