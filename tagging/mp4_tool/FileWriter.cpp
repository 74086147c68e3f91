#include "tagging/mp4_tool/FileWriter.h"

#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/FileScan.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/SourceFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::mp4_tool {

namespace {

std::atomic<std::FILE*>& report_sink()
{
    static std::atomic<std::FILE*> sink{stdout};
    return sink;
}

std::FILE* write_report() { return report_sink().load(); }

constexpr int kProgressWidth = 55;

struct WriteState {
    WriteState(ToolState& state, const SourceFile* file) : s(state), source(file) {}
    ToolState& s;
    const SourceFile* source;       // none when only the padding figures are computed
    bool inPlace = false;           // plan an update of the source in place
    bool announce = true;           // print each atom name while computing lengths
    std::vector<int> padding;       // new padding atoms (up to two)
    bool mdatBeforeMoov = false;
    bool moovMoved = false;
    uint64_t oldPadding = 0;
    int insertionAtom = -1;
    std::vector<uint8_t> buffer;
    uint64_t written = 0;
};

int first_file_level(const ToolState& s, std::string_view name)
{
    for (int a : list_order(s))
        if (s.atoms[size_t(a)].level == 1 && s.atoms[size_t(a)].is(name)) return a;
    return -1;
}

int position_of(const ToolState& s, int atom)
{
    std::vector<int> order = list_order(s);
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == atom) return int(i);
    return -1;
}

void make_free(AtomRecord& r, uint64_t size)
{
    r.length = size;
    r.data = std::vector<uint8_t>(size_t(size - 8), 0);
}

int add_free(WriteState& w, uint64_t size, uint8_t level, int after)
{
    int a = create_child_atom(w.s, "free", kLeaf, kBox, size, 0, 0, level, after);
    if (a >= 0) {
        make_free(w.s.atoms[size_t(a)], size);
        w.padding.push_back(a);
    }
    return a;
}

void make_padding(WriteState& w, uint64_t size)
{
    ToolState& s = w.s;
    const int p = w.insertionAtom;
    if (p < 0) return;
    const int n = s.atoms[size_t(p)].next > 0 ? s.atoms[size_t(p)].next : -1;
    const bool nextAtFileLevel = n < 0 || s.atoms[size_t(n)].level < 2;
    if (size < 2001 || nextAtFileLevel) {
        add_free(w, size, nextAtFileLevel ? 1 : s.atoms[size_t(p)].level, p);
        return;
    }
    add_free(w, 2000, s.atoms[size_t(p)].level, p);
    int mdat = first_file_level(s, "mdat");
    if (mdat >= 0 && size - 2000 >= 8) add_free(w, size - 2000, 1, predecessor(s, mdat));
}

void set_padding(WriteState& w, uint64_t size)
{
    ToolState& s = w.s;
    if (s.msnvBrand && w.mdatBeforeMoov) return;
    if (w.padding.empty()) {
        if (size >= 8) make_padding(w, size);
        return;
    }
    auto drop = [&](size_t i) {
        int a = w.padding[i];
        remove_atom(s, a, s.atoms[size_t(a)].next < 0 ? 0 : s.atoms[size_t(a)].next);
        w.padding.erase(w.padding.begin() + long(i));
    };
    if (size < 8) {
        while (!w.padding.empty()) drop(w.padding.size() - 1);
        return;
    }
    uint64_t total = 0;
    for (int a : w.padding) total += s.atoms[size_t(a)].length;
    AtomRecord& first = s.atoms[size_t(w.padding[0])];
    if ((size < 2000 && total < size) || first.level == 1 || size <= 2007) {
        make_free(first, size);
        while (w.padding.size() > 1) drop(1);
        return;
    }
    make_free(first, 2000);
    if (w.padding.size() > 1) {
        make_free(s.atoms[size_t(w.padding[1])], size - 2000);
    } else if (int mdat = first_file_level(s, "mdat"); mdat >= 0) {
        add_free(w, size - 2000, 1, predecessor(s, mdat));
    }
}

// Moves an atom with its descendants to the end of a container.
void move_to_end(ToolState& s, int atom, int container)
{
    const int last = last_descendant(s, atom);
    const int before = predecessor(s, atom);
    if (before < 0) return;
    s.atoms[size_t(before)].next = s.atoms[size_t(last)].next < 0 ? 0 : s.atoms[size_t(last)].next;
    const int end = last_descendant(s, container);
    s.atoms[size_t(last)].next = s.atoms[size_t(end)].next;
    s.atoms[size_t(end)].next = atom;
}

void reorder(WriteState& w)
{
    ToolState& s = w.s;
    const int moov = first_file_level(s, "moov");
    const int mdat = first_file_level(s, "mdat");
    const bool fragmented = first_file_level(s, "moof") >= 0 || first_file_level(s, "mfra") >= 0;
    w.mdatBeforeMoov = moov >= 0 && mdat >= 0 && position_of(s, mdat) < position_of(s, moov);
    if (s.msnvBrand || moov < 0) return;
    if (!fragmented && w.mdatBeforeMoov) {
        move_atom(s, moov, mdat);
        w.moovMoved = true;
    }
    if (int meta = first_file_level(s, "meta"); meta >= 0 && position_of(s, meta) > position_of(s, moov))
        move_atom(s, meta, moov);
    // Inside moov: udta (or meta) ends moov; other children stand before it.
    int tail = nth_child_named(s, moov, "meta", 1);
    if (tail < 0) tail = nth_child_named(s, moov, "udta", 1);
    if (tail >= 0) {
        bool trakAfter = false;
        for (int n = 1, c; (c = child_count_or_nth(s, moov, n)) >= 0; ++n) {
            if (position_of(s, c) <= position_of(s, tail)) continue;
            const AtomRecord& r = s.atoms[size_t(c)];
            if (r.is("trak")) trakAfter = true;
            else if (!is_padding(r)) move_atom(s, c, tail);
        }
        if (trakAfter) move_to_end(s, tail, moov);
    }
    // Rewriting, the run of file-level free atoms in front of moov and mdat goes; padding is made anew.
    if (w.inPlace) return;
    std::vector<int> order = list_order(s);
    const int moovPos = position_of(s, moov), mdatPos = mdat >= 0 ? position_of(s, mdat) : int(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const AtomRecord& r = s.atoms[size_t(order[i])];
        if (r.level != 1 || !r.is("free") || int(i) >= moovPos || int(i) >= mdatPos) continue;
        for (size_t j = i; j < order.size() && s.atoms[size_t(order[j])].level == 1 && s.atoms[size_t(order[j])].is("free"); ++j) {
            int a = order[j];
            remove_atom(s, a, s.atoms[size_t(a)].next < 0 ? 0 : s.atoms[size_t(a)].next);
        }
        break;
    }
}

void collect_old_padding(WriteState& w)
{
    ToolState& s = w.s;
    const int moov = first_file_level(s, "moov");
    const int mdat = first_file_level(s, "mdat");
    std::vector<int> old;
    if (moov >= 0) {
        for (int a = s.atoms[size_t(moov)].next; a > 0 && a != mdat; a = s.atoms[size_t(a)].next) {
            if (is_padding(s.atoms[size_t(a)])) {
                old.push_back(a);
                w.oldPadding += atom_size(s, s.atoms[size_t(a)]);
            }
        }
    }
    // Where new padding goes: after the iTunes handler, else before the media data.
    int p = -1;
    FindOptions find;
    find.atomClass = kFullBox;
    int udta = moov >= 0 ? nth_child_named(s, moov, "udta", 1) : -1;
    int hdlr = udta >= 0 ? find_atom(s, "moov.udta.meta.hdlr", find) : -1;
    if (hdlr >= 0) {
        int after = s.atoms[size_t(hdlr)].next;
        if (after > 0 && s.atoms[size_t(after)].level >= s.atoms[size_t(hdlr)].level) p = hdlr;
    }
    if (p < 0) {
        std::vector<int> order = list_order(s);
        p = mdat < 0 ? order.back() : predecessor(s, mdat);
    }
    while (p > 0 && is_padding(s.atoms[size_t(p)])) p = predecessor(s, p);
    w.insertionAtom = p;
    for (int a : old) remove_atom(s, a, s.atoms[size_t(a)].next < 0 ? 0 : s.atoms[size_t(a)].next);
}

// New start of every file-level atom, by atom number.
std::vector<int64_t> new_starts(const ToolState& s)
{
    std::vector<int64_t> starts(size_t(s.atomCount()), -1);
    uint64_t offset = 0;
    for (int a : list_order(s)) {
        const AtomRecord& r = s.atoms[size_t(a)];
        if (r.level != 1) continue;
        starts[size_t(a)] = int64_t(offset);
        offset += atom_size(s, r);
    }
    return starts;
}

// What the arranged table leaves for padding, whether the source could be updated in place, and
// the padding size to set.
struct PaddingDecision {
    uint64_t space = 0;
    bool inPlace = false;
    uint64_t size = 0;
};

PaddingDecision decide(const WriteState& w)
{
    const ToolState& s = w.s;
    const PaddingPreferences& p = s.padding;
    PaddingDecision d{0, false, p.defaultPad};
    if (w.moovMoved) return d;
    if (int mdat = first_file_level(s, "mdat"); mdat >= 0) {
        const uint64_t oldStart = s.atoms[size_t(mdat)].start, newStart = uint64_t(new_starts(s)[size_t(mdat)]);
        if (newStart <= oldStart) d.space = oldStart - newStart;
        else if (w.oldPadding >= newStart - oldStart) d.space = w.oldPadding - (newStart - oldStart);
        else if (!(s.msnvBrand && w.mdatBeforeMoov)) return d; // the media data would move back past the padding
    }
    const uint64_t e = d.space >= p.maxPad ? p.maxPad : d.space > p.minPad ? d.space : p.defaultPad;
    if (p.maxPad == 0 || e < 8) {
        d.size = 0;
        d.inPlace = w.inPlace && d.space == 0;
    } else if (w.inPlace) {
        d.size = e;
        d.inPlace = d.space == e;
    }
    return d;
}

void decide_padding(WriteState& w)
{
    ToolState& s = w.s;
    if (s.paddingRemoved || w.moovMoved) return;
    const PaddingDecision d = decide(w);
    set_padding(w, d.size);
    if (!d.inPlace && w.oldPadding < s.padding.defaultPad) set_padding(w, s.padding.defaultPad);
}

bool print_rename_failure(int error)
{
    switch (error) {
    case ENOENT: std::printf("Some part of the original path was missing."); break;
    case EACCES:
    case EPERM: std::printf("Unable to write to a directory lacking write permission."); break;
    case ENOSPC: std::printf("Out of space."); break;
    case ENAMETOOLONG: std::printf("Some or all of the orginal path was too long."); break;
    default: std::printf("VornMP4 error: the output could not be put in place: %s\n", std::strerror(error)); break;
    }
    return false;
}

// Rebuilds the chunk-offset tables whose media data moves; false when that cannot be done.
bool shift_chunk_offsets(WriteState& w)
{
    ToolState& s = w.s;
    const std::vector<int64_t> starts = new_starts(s);
    struct Move { uint64_t begin, end; int64_t delta; };
    std::vector<Move> moves;
    for (int a : list_order(s)) {
        const AtomRecord& r = s.atoms[size_t(a)];
        if (r.level == 1 && r.is("mdat") && r.start != 0)
            moves.push_back({r.start, r.start + atom_size(s, r), starts[size_t(a)] - int64_t(r.start)});
    }
    if (moves.empty()) return true;
    const bool anyMove = std::any_of(moves.begin(), moves.end(), [](const Move& m) { return m.delta != 0; });
    if (!anyMove) return true;
    for (const char* name : {"moof", "mfra", "iloc"}) {
        for (int a : list_order(s)) {
            if (s.atoms[size_t(a)].is(name)) {
                std::fprintf(stderr, "VornMP4 error: media data referenced by a '%s' atom cannot be moved. Aborting.\n", name);
                return false;
            }
        }
    }
    for (int a : list_order(s)) {
        AtomRecord& r = s.atoms[size_t(a)];
        const bool co64 = r.is("co64");
        if ((!co64 && !r.is("stco")) || r.ancillary != 1 || r.data) continue;
        const uint64_t size = atom_size(s, r);
        const size_t width = co64 ? 8 : 4;
        if (size < 16 || size > (uint64_t(1) << 31)) return false;
        std::vector<uint8_t> payload(size_t(size - 12));
        if (!w.source->readAt(r.start + 12, payload.data(), payload.size())) {
            std::fprintf(stderr, "VornMP4 error: the chunk offsets could not be read. Aborting.\n");
            return false;
        }
        const uint64_t count = read_be32(payload.data());
        if (count > (payload.size() - 4) / width) {
            std::fprintf(stderr, "VornMP4 error: a '%.4s' atom holds more entries than it has room for. Aborting.\n", r.name.data());
            return false;
        }
        for (uint64_t i = 0; i < count; ++i) {
            uint8_t* p = payload.data() + 4 + i * width;
            const uint64_t old = co64 ? read_be64(p) : read_be32(p);
            int64_t delta = moves.front().delta;
            for (const Move& m : moves)
                if (old >= m.begin && old < m.end) delta = m.delta;
            const int64_t now = int64_t(old) + delta;
            if (now < 0 || (!co64 && now > int64_t(0xFFFFFFFF))) {
                std::fprintf(stderr, "VornMP4 error: chunk offsets would not fit the '%.4s' atom. Aborting.\n", r.name.data());
                return false;
            }
            if (co64) write_be64(p, uint64_t(now)); else write_be32(p, uint32_t(now));
        }
        r.data = std::move(payload);
        r.versionFlags = 0;
        r.atomClass = kFullBox;
        r.containerKind = kLeaf;
    }
    return true;
}

void progress(WriteState& w)
{
    ToolState& s = w.s;
    if (++s.progressCalls <= 5 || (s.progressCalls - 5) % 6 != 0 || s.progressTotal == 0) return;
    const double done = double(w.written) / double(s.progressTotal);
    const int bars = std::min(kProgressWidth, int(std::lround(kProgressWidth * done)));
    std::string line = " Progress: " + std::string(size_t(bars), '=');
    char pct[16];
    std::snprintf(pct, sizeof pct, ">%3d%% ", int(std::lround(done * 100)));
    line += pct + std::string(size_t(kProgressWidth - bars), '-') + "|";
    if (std::FILE* sink = write_report()) {
        std::fprintf(sink, "%s\r", line.c_str());
        std::fflush(sink);
    }
}

// Header bytes of an atom written from its record.
std::vector<uint8_t> record_header(const ToolState& s, const AtomRecord& r)
{
    std::vector<uint8_t> h(8);
    write_be32(h.data(), uint32_t(atom_size(s, r)));
    const bool branch = r.containerKind <= kPlainContainer;
    if (r.atomClass == kUuidBox && r.uuidStyle != 0) {
        std::memcpy(h.data() + 4, "uuid", 4);
        uint8_t u[16];
        std::memcpy(u, r.name.data(), 16);
        uint8_t fileOrder[16];
        std::memcpy(fileOrder, u, 16);
        std::reverse(fileOrder, fileOrder + 4);
        std::reverse(fileOrder + 4, fileOrder + 6);
        std::reverse(fileOrder + 6, fileOrder + 8);
        h.insert(h.end(), fileOrder, fileOrder + 16);
        if (r.uuidStyle == 2) {
            h.insert(h.end(), r.uuidAppName.begin(), r.uuidAppName.end());
            h.resize(h.size() + 4);
            write_be32(h.data() + h.size() - 4, r.versionFlags);
        }
    } else {
        std::memcpy(h.data() + 4, r.name.data(), 4);
        if (!branch && (r.atomClass == kFullBox || r.atomClass == kPackedLanguageBox)) {
            h.resize(12);
            write_be32(h.data() + 8, r.versionFlags);
        }
    }
    return h;
}

bool write_atom(WriteState& w, int out, const AtomRecord& r)
{
    ToolState& s = w.s;
    const uint64_t length = atom_size(s, r);
    if (length >= 2 && length <= 7) return true;
    const bool fromRecord = r.data || r.is("meta") || r.containerKind <= kPlainContainer;
    if (fromRecord) {
        std::vector<uint8_t> bytes = record_header(s, r);
        if (r.containerKind >= kLeaf || r.is("stsd") || r.is("schi") || r.data) {
            const size_t payload = length > bytes.size() ? size_t(length - bytes.size()) : 0;
            const size_t have = r.data ? std::min(payload, r.data->size()) : 0;
            if (have) bytes.insert(bytes.end(), r.data->begin(), r.data->begin() + long(have));
            bytes.resize(bytes.size() + (payload - have), 0);
        }
        if (!write_all(out, bytes.data(), bytes.size())) return false;
        w.written += bytes.size();
        progress(w);
        return true;
    }
    // Copied from the source: the atom itself, or only the header of a data container whose
    // children follow as atoms of their own.
    uint64_t total = length;
    if (r.containerKind == kDataContainer) {
        const bool hasChildren = r.next > 0 && s.atoms[size_t(r.next)].level > r.level;
        if (hasChildren) {
            if (r.is("dref") || (r.is("stsd") && s.deepScan)) total = 16;
            else if (r.is("iinf")) total = 14;
            else if (r.is("schi")) total = 8;
            else if (uint32_t h = sample_entry_header_size(r.type()); h && s.deepScan) total = h;
        }
    }
    if (r.ancillary == kFlagMark && (r.is("mvhd") || r.is("tkhd")) && length >= 20 && length < (1u << 20)) {
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        if (!w.source->readAt(r.start, bytes.data(), bytes.size())) return false;
        const uint64_t now = mac_time_now();
        if (bytes[8] == 1 && length >= 28) write_be64(bytes.data() + 20, now);
        else if (bytes[8] != 1) write_be32(bytes.data() + 16, uint32_t(now));
        if (!write_all(out, bytes.data(), bytes.size())) return false;
        w.written += bytes.size();
        progress(w);
        return true;
    }
    uint8_t sizeField[4];
    write_be32(sizeField, uint32_t(r.length));
    if (!write_all(out, sizeField, 4)) return false;
    w.written += 4;
    uint64_t offset = r.start + 4, left = total - 4;
    if (w.buffer.empty()) w.buffer.resize(kCopyBufferSize);
    while (left > 0) {
        const size_t chunk = size_t(std::min<uint64_t>(left, w.buffer.size()));
        if (!w.source->readAt(offset, w.buffer.data(), chunk)) {
            std::fprintf(stderr, "VornMP4 error: the source ended early or could not be read at offset %llu.\n",
                (unsigned long long)offset);
            return false;
        }
        if (!write_all(out, w.buffer.data(), chunk)) return false;
        offset += chunk;
        left -= chunk;
        w.written += chunk;
        progress(w);
    }
    return true;
}

// The mode a newly created file gets (0666 less the process's umask), read without changing it.
mode_t new_file_mode()
{
    mode_t mask = 022;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned value;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "Umask: %o", &value) == 1) mask = mode_t(value);
        std::fclose(f);
    }
    return 0666 & ~mask;
}

// Creates a fresh file next to `path`: for a "-temp-" result beside the source, or a hidden
// temporary that is renamed over the output.
int create_exclusive(std::string& path, const std::string& source, bool besideSource)
{
    if (besideSource) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            path = temporary_name(source, "-temp-");
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0 || errno != EEXIST) return fd;
        }
        return -1;
    }
    std::string t = path;
    size_t slash = t.rfind('/');
    std::string dir = slash == std::string::npos ? "." : t.substr(0, slash == 0 ? 1 : slash);
    std::string name = slash == std::string::npos ? t : t.substr(slash + 1);
    std::string tmpl = dir + "/." + name + ".vornmp4-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd >= 0) path.assign(buf.data());
    return fd;
}

} // namespace

void set_write_report(std::FILE* sink) { report_sink().store(sink); }

void read_padding_preferences(ToolState& s, const char* text)
{
    s.padding = PaddingPreferences{};
    if (!text) return;
    std::string t(text);
    if (!t.empty() && (t[0] == '\'' || t[0] == '"')) t.erase(0, 1);
    size_t p = 0;
    while (p <= t.size()) {
        size_t colon = t.find(':', p);
        std::string piece = t.substr(p, colon == std::string::npos ? std::string::npos : colon - p);
        for (auto [key, field] : {std::pair{"DEFAULT_PAD=", &s.padding.defaultPad}, std::pair{"MIN_PAD=", &s.padding.minPad},
                 std::pair{"MAX_PAD=", &s.padding.maxPad}}) {
            size_t k = std::strlen(key);
            unsigned v;
            // The setting comes from the environment: a huge value would make a huge file.
            if (piece.compare(0, k, key) == 0 && std::sscanf(piece.c_str() + k, "%u", &v) == 1) *field = std::min(v, kMaxPadding);
        }
        if (colon == std::string::npos) break;
        p = colon + 1;
    }
}

namespace {

int compute_lengths(ToolState& s, bool announce)
{
    std::vector<int> order = list_order(s);
    for (size_t i = order.size(); i-- > 1;) {
        AtomRecord& r = s.atoms[size_t(order[i])];
        if (announce && write_report()) std::fprintf(write_report(), "AtomName=%.4s\n", r.name.data());
        static const char none[4] = {};
        if (std::memcmp(r.name.data(), none, 4) == 0) return 0;
        uint64_t header = 8;
        if (r.is("dref") || r.is("stsd")) header = 16;
        else if (r.is("iinf")) header = 14;
        else if (r.is("meta")) header = 12;
        else if (uint32_t h = sample_entry_header_size(r.type()); h && r.containerKind == kDataContainer && r.level == 7 && s.deepScan)
            header = h;
        uint64_t sum = 0;
        bool children = false;
        for (size_t j = i + 1; j < order.size() && s.atoms[size_t(order[j])].level > r.level; ++j) {
            const AtomRecord& c = s.atoms[size_t(order[j])];
            if (c.level != r.level + 1) continue;
            children = true;
            sum += atom_size(s, c);
        }
        if (children) r.length = header + sum;
        else if (r.is("ilst") || r.is("udta")) r.length = 8;
        else if (r.is("meta")) r.length = 12;
    }
    s.progressTotal = 0;
    for (int a : order)
        if (s.atoms[size_t(a)].level == 1) s.progressTotal += atom_size(s, s.atoms[size_t(a)]);
    return 1;
}

// Reorders the table, takes the old padding out and makes the first new padding; false when an
// atom has no name.
bool arrange(WriteState& w)
{
    ToolState& s = w.s;
    reorder(w);
    collect_old_padding(w);
    const PaddingPreferences& p = s.padding;
    uint64_t size = 0;
    if (w.inPlace) {
        size = w.oldPadding >= 8 ? w.oldPadding : 0;
    } else if (p.maxPad != 0) {
        const uint64_t c = w.oldPadding >= p.maxPad ? p.maxPad : w.oldPadding > p.minPad ? w.oldPadding : p.defaultPad;
        size = c >= 8 ? p.defaultPad : 0;
    }
    if (size >= 8 && !s.msnvBrand && w.mdatBeforeMoov && !s.paddingRemoved) make_padding(w, size);
    return compute_lengths(s, w.announce) != 0;
}

} // namespace

int compute_atom_lengths(ToolState& s) { return compute_lengths(s, true); }

PaddingFigures compute_padding_figures(const ToolState& state)
{
    ToolState s = state;
    s.atoms.reserve(kMaxAtoms);
    WriteState w(s, nullptr);
    w.inPlace = true;
    w.announce = false;
    PaddingFigures f;
    if (!arrange(w) || s.tableFull) {
        f.reorganise = true;
        return f;
    }
    const PaddingDecision d = decide(w);
    f.reorganise = !d.inPlace;
    f.available = d.inPlace ? d.space : 0;
    return f;
}

std::string temporary_name(const std::string& source, const char* tag)
{
    size_t slash = source.rfind('/');
    size_t dot = source.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = source.size();
    return source.substr(0, dot) + tag + std::to_string(random_u64() % 100000) + source.substr(dot);
}

bool write_file(ToolState& s, const std::string& sourcePath, const std::string& outPath)
{
    SourceFile source(sourcePath);
    if (!source.isOpen()) return false;
    WriteState w(s, &source);
    if (!render_id32_atoms(s)) return false;
    if (!arrange(w)) return false;
    const PaddingPreferences& p = s.padding;
    decide_padding(w);
    if (!compute_atom_lengths(s) || s.tableFull) return false;
    if (!validate_atoms(s) || !shift_chunk_offsets(w)) return false;

    const bool besideSource = outPath.empty() || outPath == sourcePath;
    std::string target = besideSource ? std::string() : outPath;
    std::string written = target;
    const int out = create_exclusive(written, sourcePath, besideSource);
    if (out < 0) {
        std::printf("VornMP4 error: an error occurred while trying to create a temp file.\n");
        return false;
    }
    const char* shown = outPath.empty() ? "temp file" : outPath.c_str();
    if (std::FILE* sink = write_report()) std::fprintf(sink, "\n Started writing to %s\n", shown);
    bool ok = true;
    std::vector<int> order = list_order(s);
    for (int a : order) {
        AtomRecord& r = s.atoms[size_t(a)];
        if (r.written) break;
        r.written = true;
        if (!(ok = write_atom(w, out, r))) break;
    }
    if (ok && s.trailingZeros && p.defaultPad != 0) {
        std::vector<uint8_t> zeros(size_t(std::min<uint64_t>(s.trailingZeros, 1 << 20)), 0);
        for (uint64_t left = s.trailingZeros; ok && left > 0;) {
            size_t n = size_t(std::min<uint64_t>(left, zeros.size()));
            ok = write_all(out, zeros.data(), n);
            w.written += n;
            left -= n;
        }
    }
    const uint64_t expected = s.progressTotal + (p.defaultPad != 0 ? s.trailingZeros : 0);
    if (ok && w.written != expected) {
        std::fprintf(stderr, "VornMP4 error: %llu bytes were written where %llu were due.\n",
            (unsigned long long)w.written, (unsigned long long)expected);
        ok = false;
    }
    if (ok) {
        struct stat st {};
        if (!besideSource) ::fchmod(out, ::stat(target.c_str(), &st) == 0 ? st.st_mode & 07777 : new_file_mode());
        ok = ::fsync(out) == 0;
    }
    if (::close(out) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "VornMP4 error: writing %s failed: %s\n", shown, std::strerror(errno));
        ::unlink(written.c_str());
        return false;
    }
    if (!besideSource && ::rename(written.c_str(), target.c_str()) != 0) {
        int error = errno;
        ::unlink(written.c_str());
        return print_rename_failure(error);
    }
    if (std::FILE* sink = write_report()) std::fprintf(sink, "\n Finished writing to %s\n", shown);
    return true;
}

} // namespace vorn::mp4_tool
