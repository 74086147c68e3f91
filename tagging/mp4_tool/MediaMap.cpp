#include "tagging/mp4_tool/MediaMap.h"

#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/FileScan.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/SourceFile.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace vorn::mp4_tool {

namespace {

// Sample tables larger than this are taken for damage rather than read into memory.
constexpr uint64_t kMaxTableBytes = uint64_t(1) << 31;

// n samples of `size` bytes each added to an extent, which stops at the largest size (a size no
// file holds, so it lies in no mdat).
void add_samples(MediaChunk& extent, uint64_t n, uint64_t size)
{
    const uint64_t room = UINT64_MAX - extent.size;
    extent.size = size && n > room / size ? UINT64_MAX : extent.size + n * size;
}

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
            if (first == 0 || first > last) {
                fail("stsc table", "has run " + std::to_string(run + 1) + " start at chunk " + std::to_string(first));
                return std::nullopt;
            }
            // Samples the sizes table does not hold are none (as players read such a table).
            for (uint64_t c = first; c < last && c <= chunkCount && sample < sampleCount; ++c) {
                MediaChunk& chunk = media.chunks[size_t(c - 1)];
                const uint64_t n = std::min(perChunk, sampleCount - sample);
                if (fixedSize) {
                    add_samples(chunk, n, fixedSize);
                    sample += n;
                } else {
                    for (const uint64_t end = sample + n; sample < end; ++sample) add_samples(chunk, 1, sample_size(sample));
                }
            }
        }
        return media;
    }
};

// A payload read after an atom's version and flags; empty when it has none or cannot be read.
std::vector<uint8_t> payload_of(ToolState& s, const SourceFile& source, int atom)
{
    const AtomRecord& r = s.atoms[size_t(atom)];
    const uint64_t size = atom_size(s, r);
    std::vector<uint8_t> bytes(size > 12 && size <= kMaxTableBytes ? size_t(size - 12) : 0);
    if (!source.readAt(r.start + 12, bytes.data(), bytes.size())) bytes.clear();
    return bytes;
}

// The runs of the movie fragments (moof.traf.trun), with the default sample sizes of the tracks
// (moov.mvex.trex) and of each fragment (tfhd).
struct FragmentReader {
    ToolState& s;
    const SourceFile& source;
    std::vector<std::pair<uint32_t, uint32_t>> trackDefaults; // track id, default sample size

    bool fail(uint64_t moof, const std::string& why) const
    {
        report_error(s, "the track fragment of the fragment at offset " + std::to_string(moof) + " " + why
                            + ", so where its media data lies is not known. Aborting.");
        return false;
    }

    void read_defaults()
    {
        const int mvex = find_atom(s, "moov.mvex", FindOptions{});
        for (int n = 1, trex; mvex >= 0 && (trex = nth_child_named(s, mvex, "trex", n)) >= 0; ++n) {
            const std::vector<uint8_t> p = payload_of(s, source, trex);
            if (p.size() >= 16) trackDefaults.emplace_back(read_be32(p.data()), read_be32(p.data() + 12));
        }
    }

    // `implicit`: where the data of a track fragment without a base of its own starts, the end
    // of the fragment's data before it (the moof's start for the first).
    bool read_fragment(const AtomRecord& moof, int traf, uint64_t& implicit, std::vector<FragmentRun>& runs) const
    {
        const int tfhd = nth_child_named(s, traf, "tfhd", 1);
        if (tfhd < 0) return fail(moof.start, "has no header");
        const std::vector<uint8_t> h = payload_of(s, source, tfhd);
        const uint32_t flags = s.atoms[size_t(tfhd)].versionFlags & 0xFFFFFF;
        // track id, then the fields the flags name: base offset, description, duration, size
        const size_t sizeAt = 4 + (flags & 0x1 ? 8 : 0) + (flags & 0x2 ? 4 : 0) + (flags & 0x8 ? 4 : 0);
        if (h.size() < 4 + (flags & 0x1 ? 8u : 0u) || ((flags & 0x10) && h.size() < sizeAt + 4)) return fail(moof.start, "has a header cut short");
        const uint64_t base = flags & 0x1 ? read_be64(h.data() + 4) : flags & 0x20000 ? moof.start : implicit;
        uint64_t defaultSize = 0;
        if (flags & 0x10) {
            defaultSize = read_be32(h.data() + sizeAt);
        } else {
            for (const auto& [track, size] : trackDefaults)
                if (track == read_be32(h.data())) defaultSize = size;
        }
        uint64_t next = base;
        for (int child : s.atoms[size_t(traf)].children) {
            const AtomRecord& r = s.atoms[size_t(child)];
            if (!r.is("trun")) continue;
            const std::vector<uint8_t> run = payload_of(s, source, child);
            const uint32_t f = r.versionFlags & 0xFFFFFF;
            const size_t head = 4 + (f & 0x1 ? 4 : 0) + (f & 0x4 ? 4 : 0);
            const size_t entry = size_t(std::popcount(f & 0xF00u)) * 4;
            const uint64_t count = run.size() >= 4 ? read_be32(run.data()) : 0;
            if (run.size() < head || (run.size() - head) < count * entry) return fail(moof.start, "has a run cut short");
            FragmentRun out;
            out.moof = moof.start;
            out.base = base;
            // The data offset is signed; the sum wraps as the file's 64-bit offsets do.
            out.data.offset = f & 0x1 ? base + uint64_t(int64_t(int32_t(read_be32(run.data() + 4)))) : next;
            const size_t sizeField = f & 0x100 ? 4 : 0;
            if (f & 0x200) {
                for (uint64_t i = 0; i < count; ++i) add_samples(out.data, 1, read_be32(run.data() + head + i * entry + sizeField));
            } else {
                add_samples(out.data, count, defaultSize);
            }
            next = out.data.offset + out.data.size;
            runs.push_back(out);
        }
        implicit = next;
        return true;
    }

    bool read(std::vector<FragmentRun>& runs)
    {
        read_defaults();
        for (int a : s.fileLevel) {
            const AtomRecord& moof = s.atoms[size_t(a)];
            if (!moof.is("moof")) continue;
            uint64_t implicit = moof.start;
            for (int traf : moof.children)
                if (s.atoms[size_t(traf)].is("traf") && !read_fragment(moof, traf, implicit, runs)) return false;
        }
        return true;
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

// The media maps of a file and its rewrite, compared: each text is empty, else what differs.
struct MapComparison {
    OpenedMap from, into;
    std::vector<uint8_t> a = std::vector<uint8_t>(1 << 20), b = std::vector<uint8_t>(1 << 20);

    // The bytes of one extent in each file.
    std::string extent(const MediaChunk& x, const MediaChunk& y, const std::string& name)
    {
        if (x.size != y.size) return name + " holds " + std::to_string(y.size) + " bytes where it held " + std::to_string(x.size);
        for (uint64_t done = 0; done < x.size;) {
            const size_t n = size_t(std::min<uint64_t>(a.size(), x.size - done));
            if (!from.state.source->readAt(x.offset + done, a.data(), n) || !into.state.source->readAt(y.offset + done, b.data(), n))
                return name + " runs past the end of its file";
            if (!std::equal(a.begin(), a.begin() + ptrdiff_t(n), b.begin())) return name + " does not hold the bytes it held";
            done += n;
        }
        return {};
    }

    std::string tracks()
    {
        const std::vector<TrackMedia>& x = from.map->tracks;
        const std::vector<TrackMedia>& y = into.map->tracks;
        if (x.size() != y.size())
            return "it holds " + std::to_string(y.size()) + " tracks where the file held " + std::to_string(x.size());
        for (size_t t = 0; t < x.size(); ++t) {
            if (x[t].chunks.size() != y[t].chunks.size())
                return "track " + std::to_string(t + 1) + " has " + std::to_string(y[t].chunks.size()) + " chunks where it had "
                    + std::to_string(x[t].chunks.size());
            for (size_t c = 0; c < x[t].chunks.size(); ++c) {
                const std::string name = chunk_name(t, c);
                // Chunks in another file: the same offsets into it.
                if (x[t].external || y[t].external) {
                    if (x[t].external != y[t].external || x[t].chunks[c].offset != y[t].chunks[c].offset
                        || x[t].chunks[c].size != y[t].chunks[c].size)
                        return name + " of another file is no longer addressed as it was";
                } else if (std::string differs = extent(x[t].chunks[c], y[t].chunks[c], name); !differs.empty()) {
                    return differs;
                }
            }
        }
        return {};
    }

    std::string runs()
    {
        const std::vector<FragmentRun>& x = from.map->runs;
        const std::vector<FragmentRun>& y = into.map->runs;
        if (x.size() != y.size())
            return "it holds " + std::to_string(y.size()) + " fragment runs where the file held " + std::to_string(x.size());
        for (size_t r = 0; r < x.size(); ++r)
            if (std::string differs = extent(x[r].data, y[r].data, "fragment run " + std::to_string(r + 1)); !differs.empty())
                return differs;
        return {};
    }
};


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
    if (!FragmentReader{s, source, {}}.read(map.runs)) return std::nullopt;
    return map;
}

std::string media_differs(const std::string& original, const std::string& written)
{
    MapComparison c;
    read_file_map(c.from, original);
    if (!c.from.map) return original + ": " + c.from.state.problem;
    read_file_map(c.into, written);
    if (!c.into.map) return written + ": " + c.into.state.problem;
    std::string differs = c.tracks();
    return differs.empty() ? c.runs() : differs;
}

} // namespace vorn::mp4_tool
