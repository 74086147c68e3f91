#include "tagging/mp4_tool/MediaMap.h"

#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/FileScan.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/SourceFile.h"

#include <algorithm>
#include <cstdio>

namespace vorn::mp4_tool {

namespace {

// Sample tables larger than this are taken for damage rather than read into memory.
constexpr uint64_t kMaxTableBytes = uint64_t(1) << 31;

struct TrackReader {
    ToolState& s;
    const SourceFile& source;
    int track;
    int stbl = -1;

    bool fail(const std::string& table, const std::string& why) const
    {
        report_error(s, "the " + table + " of track " + std::to_string(track) + " " + why
                            + ", so where its media data lies is not known. Aborting.");
        return false;
    }

    // The payload of the stbl's first child of one of the types, after its version and flags;
    // empty for a box without them (a chapter track's 8-byte stsz: no entries).
    bool payload(std::initializer_list<const char*> types, std::vector<uint8_t>& bytes, std::string& type) const
    {
        int atom = -1;
        for (const char* t : types)
            if (atom < 0 && (atom = nth_child_named(s, stbl, t, 1)) >= 0) type = t;
        if (atom < 0) return fail(std::string(*types.begin()) + " table", "was not found");
        const AtomRecord& r = s.atoms[size_t(atom)];
        const uint64_t size = atom_size(s, r);
        if (size > kMaxTableBytes) return fail(type + " table", "has a size of " + std::to_string(size));
        bytes.resize(size > 12 ? size_t(size - 12) : 0);
        if (!source.readAt(r.start + 12, bytes.data(), bytes.size())) return fail(type + " table", "could not be read");
        return true;
    }

    // The entry count of a table whose entries of `bits` each follow its 4-byte count (none
    // without a count), checked against the table's size.
    bool entries(const std::vector<uint8_t>& bytes, const std::string& type, uint64_t bits, uint64_t& count) const
    {
        count = bytes.size() < 4 ? 0 : read_be32(bytes.data());
        if (count > 0 && (bytes.size() - 4) * 8 < count * bits)
            return fail(type + " table", "declares " + std::to_string(count) + " entries that it does not hold");
        return true;
    }

    std::optional<TrackMedia> read()
    {
        char path[64];
        std::snprintf(path, sizeof path, "moov.trak[%d].mdia.minf.stbl", track);
        stbl = find_atom(s, path, FindOptions{});
        if (stbl < 0) {
            fail("sample table", "was not found");
            return std::nullopt;
        }
        TrackMedia media;
        std::vector<uint8_t> offsets, toChunk, sizes;
        std::string offsetType, toChunkType, sizeType;
        if (!payload({"stco", "co64"}, offsets, offsetType)) return std::nullopt;
        const int table = nth_child_named(s, stbl, offsetType, 1);
        media.external = s.atoms[size_t(table)].ancillary != 1;
        const uint64_t width = offsetType == "co64" ? 8 : 4;
        uint64_t chunkCount = 0;
        if (!entries(offsets, offsetType, width * 8, chunkCount)) return std::nullopt;
        if (chunkCount == 0) return media;
        if (!payload({"stsc"}, toChunk, toChunkType) || !payload({"stsz", "stz2"}, sizes, sizeType)) return std::nullopt;

        uint64_t runs = 0;
        if (!entries(toChunk, toChunkType, 12 * 8, runs)) return std::nullopt;
        // stsz: a size for every sample, or one size (its first field) for all; stz2: field size
        // in bits (4, 8 or 16) in the low byte of its first field.
        uint64_t sampleCount = 0, fixedSize = 0, fieldBits = 32;
        if (sizes.size() < 4) {
            sizes.clear();
        } else if (sizeType == "stsz") {
            fixedSize = read_be32(sizes.data());
            sizes.erase(sizes.begin(), sizes.begin() + 4);
            if (!entries(sizes, sizeType, fixedSize ? 0 : 32, sampleCount)) return std::nullopt;
        } else {
            fieldBits = sizes[3];
            if (fieldBits != 4 && fieldBits != 8 && fieldBits != 16) {
                fail("stz2 table", "has fields of " + std::to_string(fieldBits) + " bits");
                return std::nullopt;
            }
            sizes.erase(sizes.begin(), sizes.begin() + 4);
            if (!entries(sizes, sizeType, fieldBits, sampleCount)) return std::nullopt;
        }
        const auto sample_size = [&](uint64_t i) -> uint64_t {
            if (fixedSize) return fixedSize;
            const uint8_t* p = sizes.data() + 4;
            if (fieldBits == 32) return read_be32(p + i * 4);
            if (fieldBits == 16) return read_be16(p + i * 2);
            if (fieldBits == 8) return p[i];
            return i % 2 ? p[i / 2] & 0x0F : p[i / 2] >> 4;
        };

        media.chunks.resize(size_t(chunkCount));
        for (uint64_t c = 0; c < chunkCount; ++c) {
            const uint8_t* field = offsets.data() + 4 + c * width;
            media.chunks[size_t(c)].offset = width == 8 ? read_be64(field) : read_be32(field);
        }
        uint64_t sample = 0;
        for (uint64_t run = 0; run < runs; ++run) {
            const uint8_t* e = toChunk.data() + 4 + run * 12;
            const uint64_t first = read_be32(e), perChunk = read_be32(e + 4);
            const uint64_t last = run + 1 < runs ? uint64_t(read_be32(e + 12)) : std::max(chunkCount + 1, first);
            if (first == 0 || first > last || (run == 0 && first != 1)) {
                fail("stsc table", "has run " + std::to_string(run + 1) + " start at chunk " + std::to_string(first));
                return std::nullopt;
            }
            for (uint64_t c = first; c < last && c <= chunkCount; ++c) {
                MediaChunk& chunk = media.chunks[size_t(c - 1)];
                // Samples the sizes table does not hold are none (as players read such a table).
                for (uint64_t k = 0; k < perChunk && sample < sampleCount; ++k) chunk.size += sample_size(sample++);
            }
        }
        return media;
    }
};

struct OpenedMap {
    ToolState state;
    std::optional<MediaMap> map;
};

void read_file_map(OpenedMap& m, const std::string& path)
{
    scan_file(m.state, path, false);
    if (m.state.stopped() || !m.state.source) {
        if (m.state.problem.empty()) report_error(m.state, path + " could not be read");
        return;
    }
    m.map = media_map(m.state, *m.state.source);
}

std::string chunk_name(size_t track, size_t chunk)
{
    return "chunk " + std::to_string(chunk + 1) + " of track " + std::to_string(track + 1);
}

} // namespace

std::optional<MediaMap> media_map(ToolState& s, const SourceFile& source)
{
    MediaMap map;
    const int tracks = track_count_or_find(s, 0, {});
    for (int n = 1; n <= tracks; ++n) {
        std::optional<TrackMedia> track = TrackReader{s, source, n}.read();
        if (!track) return std::nullopt;
        map.tracks.push_back(std::move(*track));
    }
    return map;
}

std::string media_differs(const std::string& original, const std::string& written)
{
    OpenedMap from, into;
    read_file_map(from, original);
    if (!from.map) return original + ": " + from.state.problem;
    read_file_map(into, written);
    if (!into.map) return written + ": " + into.state.problem;
    if (into.map->tracks.size() != from.map->tracks.size())
        return "it holds " + std::to_string(into.map->tracks.size()) + " tracks where the file held "
            + std::to_string(from.map->tracks.size());
    std::vector<uint8_t> a(1 << 20), b(1 << 20);
    for (size_t t = 0; t < from.map->tracks.size(); ++t) {
        const TrackMedia& x = from.map->tracks[t];
        const TrackMedia& y = into.map->tracks[t];
        if (x.chunks.size() != y.chunks.size())
            return "track " + std::to_string(t + 1) + " has " + std::to_string(y.chunks.size()) + " chunks where it had "
                + std::to_string(x.chunks.size());
        for (size_t c = 0; c < x.chunks.size(); ++c) {
            if (x.chunks[c].size != y.chunks[c].size)
                return chunk_name(t, c) + " holds " + std::to_string(y.chunks[c].size) + " bytes where it held "
                    + std::to_string(x.chunks[c].size);
            if (x.external || y.external) {
                if (x.external != y.external || x.chunks[c].offset != y.chunks[c].offset)
                    return chunk_name(t, c) + " of another file is no longer addressed as it was";
                continue;
            }
            for (uint64_t done = 0; done < x.chunks[c].size;) {
                const size_t n = size_t(std::min<uint64_t>(a.size(), x.chunks[c].size - done));
                if (!from.state.source->readAt(x.chunks[c].offset + done, a.data(), n)
                    || !into.state.source->readAt(y.chunks[c].offset + done, b.data(), n))
                    return chunk_name(t, c) + " runs past the end of its file";
                if (!std::equal(a.begin(), a.begin() + ptrdiff_t(n), b.begin()))
                    return chunk_name(t, c) + " does not hold the bytes it held";
                done += n;
            }
        }
    }
    return {};
}

} // namespace vorn::mp4_tool
