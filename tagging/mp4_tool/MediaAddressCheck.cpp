/*
 * Checks, before a write, that every media byte the file's tables address stays inside an mdat
 * payload that moves as a whole. check first gathers each top-level mdat's payload span together
 * with the shift `moves` gives its start. Then media_lies_in_mdat reads the media map and tests
 * each chunk and fragment run against those spans. Each failure is reported through report_error
 * before false is returned.
 */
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
    // The shift move_of gives the mdat's start; the whole payload moves by it.
    int64_t delta = 0;
};

struct Checker {
    ToolState& s;
    const SourceFile& source;
    const std::vector<AtomMove>& moves;
    std::vector<MediaSpan> media;

    // The first span holding the offset; its end is exclusive.
    const MediaSpan* media_at(uint64_t offset) const
    {
        for (const MediaSpan& m : media)
            if (offset >= m.begin && offset < m.end) return &m;
        return nullptr;
    }

    // Every chunk of the tracks whose data is in this file lies, from its first byte to the end
    // of its last sample, in one mdat; so does every fragment run, and it moves with its base.
    bool media_lies_in_mdat()
    {
        const std::optional<MediaMap> map = media_map(s, source);
        if (!map) return false;
        for (size_t t = 0; t < map->tracks.size(); ++t) {
            if (map->tracks[t].external) continue;
            const std::vector<MediaChunk>& chunks = map->tracks[t].chunks;
            for (size_t c = 0; c < chunks.size(); ++c)
                if (!lies_in_mdat(chunks[c], "chunk " + std::to_string(c + 1) + " of track " + std::to_string(t + 1))) return false;
        }
        for (const FragmentRun& run : map->runs) {
            if (run.data.size == 0) continue;
            const std::string name = "a track run of the fragment at offset " + std::to_string(run.moof);
            if (!lies_in_mdat(run.data, name)) return false;
            // media_at cannot be null here, because lies_in_mdat passed for a run with a nonzero
            // size. A run whose base moves differently from its mdat would address shifted bytes.
            if (media_at(run.data.offset)->delta != move_of(moves, run.base, 0)) {
                report_error(s, name + " would no longer address its data once the media data moves. Aborting.");
                return false;
            }
        }
        return true;
    }

    // An extent without samples addresses nothing.
    bool lies_in_mdat(const MediaChunk& extent, const std::string& name)
    {
        const MediaSpan* m = extent.size ? media_at(extent.offset) : nullptr;
        // The size is compared with the room left so that offset plus size cannot overflow. For a
        // span of 1016..5016, a chunk at 5000 fits up to 16 bytes, and the UINT64_MAX size
        // add_samples gives never fits.
        if (extent.size == 0 || (m && extent.size <= m->end - extent.offset)) return true;
        const std::string at = name + " (offset " + std::to_string(extent.offset);
        const std::string cut = s.mdatShortBy == 0 ? std::string()
            : " (the file is cut short: its 'mdat' declares " + std::to_string(s.mdatShortBy) + " bytes more than it holds)";
        report_error(s, m ? at + ", " + std::to_string(extent.size) + " bytes) runs past the end of the media data" + cut + ". Aborting."
                          : at + ") lies outside the media data the file holds" + cut + ". Aborting.");
        return false;
    }

    bool check()
    {
        for (int a : list_order(s)) {
            const AtomRecord& r = s.atoms[size_t(a)];
            if (r.level != 1 || !r.is("mdat") || r.start == 0) continue;
            // A length field of 1 means a 64-bit size follows, so an mdat at 1000 has its payload
            // at 1016.
            const uint64_t header = r.length == 1 ? 16 : 8;
            media.push_back({r.start + header, r.start + atom_size(s, r), move_of(moves, r.start, 0)});
        }
        // This runs only after `media` is filled, since media_at reads it.
        return media_lies_in_mdat();
    }
};

} // namespace

bool media_stays_addressed(ToolState& s, const SourceFile& source, const std::vector<AtomMove>& moves)
{
    return Checker{s, source, moves, {}}.check();
}

} // namespace vorn::mp4_tool
