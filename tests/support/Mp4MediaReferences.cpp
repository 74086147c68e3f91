/*
 * Lists the media addresses an MPEG-4 file's tables hold, read with a small atom walker of its
 * own, and compares two files' lists. children() splits a byte range into sized atoms, and first()
 * and path() descend by type. chunk_references() reads the stco or co64 entries of each moov
 * track, and fragment_references() reads the tfhd and trun offsets of each file-level moof.
 * mediaReferencesDiffer() pairs references by position and checks the leading bytes each one
 * addresses inside an mdat.
 */
#include "tests/support/Mp4MediaReferences.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace vorn::test::mp4 {

namespace {

// The size counts the header, which is 8 bytes, or 16 when a 64-bit size is present.
struct Node {
    std::string type;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t header = 8;
    uint64_t end() const { return offset + size; }
};

// Big-endian value of n bytes; the caller has checked that they lie in the file.
uint64_t be(const std::string& f, uint64_t at, int n)
{
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | uint8_t(f[size_t(at) + size_t(i)]);
    return v;
}

// The boxes that fit one after another in [begin, end); the walk stops at the first that does not.
std::vector<Node> children(const std::string& f, uint64_t begin, uint64_t end)
{
    std::vector<Node> out;
    for (uint64_t at = begin; at + 8 <= end;) {
        // A 32-bit size of 1 means a 64-bit size follows the type; 0 means the atom runs to the
        // end of the range.
        Node n{f.substr(size_t(at) + 4, 4), at, be(f, at, 4), 8};
        if (n.size == 1) {
            if (end - at < 16) break;
            n.size = be(f, at + 8, 8);
            n.header = 16;
        } else if (n.size == 0) {
            n.size = end - at;
        }
        // A size below its own header or past the range ends the walk, so every returned atom lies
        // within [begin, end).
        if (n.size < n.header || n.size > end - at) break;
        out.push_back(n);
        at += n.size;
    }
    return out;
}

// `fields` skips the bytes a full box keeps before its children, 8 for dref's version, flags and
// entry count; a parent too small for them has no children.
std::vector<Node> children(const std::string& f, const Node& parent, uint64_t fields = 0)
{
    return parent.header + fields > parent.size ? std::vector<Node>{} : children(f, parent.offset + parent.header + fields, parent.end());
}

// n counts matches from 1, so n = 2 returns the second atom of that type.
std::optional<Node> first(const std::vector<Node>& nodes, std::string_view type, uint64_t n = 1)
{
    for (const Node& node : nodes)
        if (node.type == type && --n == 0) return node;
    return std::nullopt;
}

std::optional<Node> path(const std::string& f, Node at, std::initializer_list<std::string_view> types)
{
    for (std::string_view t : types) {
        auto next = first(children(f, at), t);
        if (!next) return std::nullopt;
        at = *next;
    }
    return at;
}

// Whether the track's first sample entry names a data reference that puts its media in another
// file: an entry not marked self-contained that carries a location.
bool data_elsewhere(const std::string& f, const Node& minf, const Node& stbl)
{
    auto stsd = first(children(f, stbl), "stsd");
    if (!stsd || stsd->size < 32) return false;
    // stsd's 8-byte header, 4 bytes of version and flags and 4 of count, then the entry's 8-byte
    // header and 6 reserved bytes put the data reference index at offset 30.
    const uint64_t index = be(f, stsd->offset + 30, 2);
    auto dref = path(f, minf, {"dinf", "dref"});
    if (!dref || index == 0) return false;
    const std::vector<Node> entries = children(f, *dref, 8);
    if (index > entries.size()) return false;
    const Node& e = entries[size_t(index - 1)];
    // Flag bit 1 marks a self-contained entry; an entry no longer than its header and flags has no
    // location.
    if (e.size <= 12 || (be(f, e.offset + 8, 4) & 1)) return false;
    return f[size_t(e.offset) + 12] != '\0';
}

void chunk_references(const std::string& f, const Node& trak, std::vector<MediaReference>& out)
{
    auto minf = path(f, trak, {"mdia", "minf"});
    auto stbl = minf ? first(children(f, *minf), "stbl") : std::nullopt;
    if (!stbl || data_elsewhere(f, *minf, *stbl)) return;
    const std::vector<Node> tables = children(f, *stbl);
    auto table = first(tables, "stco");
    // The width is taken before the co64 fallback, so it is 8 exactly when no stco exists.
    const uint64_t width = table ? 4 : 8;
    if (!table) table = first(tables, "co64");
    if (!table || table->size < 16) return;
    // The count is capped by the room after the 16-byte table header: a 24-byte stco claiming 5
    // entries yields 2.
    const uint64_t count = std::min(be(f, table->offset + 12, 4), (table->size - 16) / width);
    for (uint64_t i = 0; i < count; ++i) out.push_back({"chunk", be(f, table->offset + 16 + i * width, int(width))});
}

void fragment_references(const std::string& f, const Node& moof, std::vector<MediaReference>& out)
{
    for (const Node& traf : children(f, moof)) {
        if (traf.type != "traf") continue;
        const std::vector<Node> parts = children(f, traf);
        uint64_t base = moof.offset;
        // With flag 1, the 64-bit base follows the version, flags and 4-byte track ID, at offset
        // 16.
        if (auto tfhd = first(parts, "tfhd"); tfhd && tfhd->size >= 24 && (be(f, tfhd->offset + 8, 4) & 1)) {
            base = be(f, tfhd->offset + 16, 8);
            out.push_back({"tfhd", base});
        }
        bool firstRun = true;
        for (const Node& trun : parts) {
            if (trun.type != "trun") continue;
            if (trun.size >= 20 && (be(f, trun.offset + 8, 4) & 1)) {
                // The data offset is signed and follows the sample count; a run that would land
                // before the file start is dropped.
                const int64_t at = int64_t(base) + int32_t(uint32_t(be(f, trun.offset + 16, 4)));
                if (at >= 0) out.push_back({"trun", uint64_t(at)});
            } else if (firstRun) {
                out.push_back({"trun", base});
            }
            firstRun = false;
        }
    }
}

} // namespace

std::vector<MediaReference> mediaReferences(const std::string& file)
{
    std::vector<MediaReference> out;
    const std::vector<Node> top = children(file, 0, file.size());
    if (auto moov = first(top, "moov"))
        for (const Node& trak : children(file, *moov))
            if (trak.type == "trak") chunk_references(file, trak, out);
    for (const Node& moof : top)
        if (moof.type == "moof") fragment_references(file, moof, out);
    return out;
}

std::string mediaReferencesDiffer(const std::string& before, const std::string& after)
{
    const std::vector<MediaReference> a = mediaReferences(before), b = mediaReferences(after);
    if (a.size() != b.size())
        return std::to_string(a.size()) + " references before the write, " + std::to_string(b.size()) + " after";
    const std::vector<Node> top = children(before, 0, before.size());
    for (size_t i = 0; i < a.size(); ++i) {
        const std::string where = a[i].kind + " reference " + std::to_string(i) + " at " + std::to_string(a[i].offset);
        if (a[i].kind != b[i].kind) return where + " became a " + b[i].kind + " reference";
        for (const Node& mdat : top) {
            // Only references past an mdat's header and before its end get their bytes checked;
            // any other reference matches by kind alone.
            if (mdat.type != "mdat" || a[i].offset < mdat.offset + mdat.header || a[i].offset >= mdat.end()) continue;
            // Up to 16 bytes are compared, fewer near the mdat's end: a reference 10 bytes before
            // the end compares 10.
            const uint64_t n = std::min<uint64_t>(16, mdat.end() - a[i].offset);
            if (b[i].offset > after.size() || after.size() - b[i].offset < n
                || after.compare(size_t(b[i].offset), size_t(n), before, size_t(a[i].offset), size_t(n)) != 0)
                return where + " addresses other bytes after the write (at " + std::to_string(b[i].offset) + ")";
        }
    }
    return {};
}

} // namespace vorn::test::mp4
