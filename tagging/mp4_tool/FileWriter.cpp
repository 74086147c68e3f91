#include "tagging/mp4_tool/FileWriter.h"

#include "tagging/mp4_tool/Artwork.h"
#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/FileScan.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/ItemList.h"
#include "tagging/mp4_tool/MediaAddressCheck.h"
#include "tagging/mp4_tool/OffsetShift.h"
#include "tagging/mp4_tool/OptionalArguments.h"
#include "tagging/mp4_tool/SourceFile.h"
#include "platform/foundation/Descriptor.h"
#include "platform/foundation/FileRange.h"
#include "platform/foundation/FileReplace.h"
#include "platform/foundation/HeldNames.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cctype>
#include <optional>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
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
    std::vector<uint8_t> buffer;   // the copy buffer, allocated on first use
    std::vector<uint8_t> pending;  // small atoms gathered into one write
    bool kernelCopy = true;        // copy_file_range until the system refuses it
    bool drawProgress = true;      // no progress bar while updating in place
    bool keepLayout = false;       // the atoms keep their order, moov its side of the media data (an update in place)
    bool reported = false;         // a failure of the write has printed its reason
    bool startWriteBack = true;    // the output is flushed at the end: send pieces out early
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

// The atom after which padding at file level goes: the one before the first mdat, but never one
// between a fragment's moof and the data its runs address from it. When a moof comes before any
// mdat, the padding goes right after moov (before that moof when moov follows it); -1 when there
// is neither.
int file_padding_anchor(const ToolState& s)
{
    const int mdat = first_file_level(s, "mdat"), moof = first_file_level(s, "moof");
    if (moof < 0 || (mdat >= 0 && position_of(s, mdat) < position_of(s, moof))) return mdat >= 0 ? predecessor(s, mdat) : -1;
    const int moov = first_file_level(s, "moov");
    if (moov >= 0 && position_of(s, moov) < position_of(s, moof)) return last_descendant(s, moov);
    return predecessor(s, moof);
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
    // An update in place of a file whose media data comes first changes nothing before it.
    const bool moovOnly = w.keepLayout && w.mdatBeforeMoov;
    if (moovOnly && s.atoms[size_t(p)].level < 2) return;
    // A rest below 8 bytes could not be an atom of its own: the one free then takes it all.
    if (size < 2008 || nextAtFileLevel || moovOnly) {
        add_free(w, size, nextAtFileLevel ? 1 : s.atoms[size_t(p)].level, p);
        return;
    }
    const int anchor = file_padding_anchor(s);
    add_free(w, anchor >= 0 ? 2000 : size, s.atoms[size_t(p)].level, p);
    if (anchor >= 0) add_free(w, size - 2000, 1, file_padding_anchor(s));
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
    if ((size < 2000 && total < size) || first.level == 1 || size <= 2007 || (w.keepLayout && w.mdatBeforeMoov)) {
        make_free(first, size);
        while (w.padding.size() > 1) drop(1);
        return;
    }
    make_free(first, 2000);
    if (w.padding.size() > 1) {
        make_free(s.atoms[size_t(w.padding[1])], size - 2000);
    } else if (const int anchor = file_padding_anchor(s); anchor >= 0) {
        add_free(w, size - 2000, 1, anchor);
    }
}

void reorder(WriteState& w)
{
    ToolState& s = w.s;
    const int moov = first_file_level(s, "moov");
    const int mdat = first_file_level(s, "mdat");
    const bool fragmented = first_file_level(s, "moof") >= 0 || first_file_level(s, "mfra") >= 0;
    w.mdatBeforeMoov = moov >= 0 && mdat >= 0 && position_of(s, mdat) < position_of(s, moov);
    // An update in place keeps the atoms in the file's order.
    if (s.msnvBrand || moov < 0 || w.keepLayout) return;
    if (!fragmented && w.mdatBeforeMoov) {
        move_atom(s, moov, mdat);
        w.moovMoved = true;
    }
    if (int meta = first_file_level(s, "meta"); meta >= 0 && position_of(s, meta) > position_of(s, moov))
        move_atom(s, meta, moov);
    // Inside moov: the udta and meta atoms that stand before a trak go to its end, in their
    // order. Readers make streams in the order they meet them, so the audio stays the first
    // stream and a cover the items hold comes after it.
    std::vector<int> tails;
    bool trakAfterTails = false;
    for (int n = 1, c; (c = child_count_or_nth(s, moov, n)) >= 0; ++n) {
        const AtomRecord& r = s.atoms[size_t(c)];
        if (r.is("udta") || r.is("meta")) tails.push_back(c);
        else if (r.is("trak")) trakAfterTails = trakAfterTails || !tails.empty();
    }
    if (trakAfterTails)
        for (int tail : tails) move_to_end(s, tail, moov);
    // Rewriting, the run of file-level free atoms in front of moov and mdat goes; padding is made anew.
    if (w.inPlace) return;
    std::vector<int> order = list_order(s);
    const int moof = first_file_level(s, "moof");
    const int moovPos = position_of(s, moov), mdatPos = mdat >= 0 ? position_of(s, mdat) : int(order.size());
    const int moofPos = moof >= 0 ? position_of(s, moof) : int(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const AtomRecord& r = s.atoms[size_t(order[i])];
        if (r.level != 1 || !r.is("free") || int(i) >= moovPos || int(i) >= mdatPos || int(i) >= moofPos) continue;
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
        // Up to the media data or the first fragment: a free between a moof and its data is part
        // of what the fragment's offsets count.
        for (int a = s.atoms[size_t(moov)].next; a > 0 && a != mdat && !(s.atoms[size_t(a)].level == 1 && s.atoms[size_t(a)].is("moof"));
             a = s.atoms[size_t(a)].next) {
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
    int hdlr = moov >= 0 ? find_atom(s, itunes_meta_path(s) + ".hdlr", find) : -1;
    if (hdlr >= 0) {
        int after = s.atoms[size_t(hdlr)].next;
        if (after > 0 && s.atoms[size_t(after)].level >= s.atoms[size_t(hdlr)].level) p = hdlr;
    }
    if (p < 0) {
        const int anchor = file_padding_anchor(s);
        p = anchor >= 0 ? anchor : list_order(s).back();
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

// MAX_PAD for a size at or above it, the size when it exceeds MIN_PAD, else DEFAULT_PAD.
uint64_t clamp_padding(const PaddingPreferences& p, uint64_t size)
{
    return size >= p.maxPad ? p.maxPad : size > p.minPad ? size : p.defaultPad;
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
        // The old padding is out of the table: the media data can only stay where it is when the
        // atoms before it now end at or before its start. A moov after the media data (kept
        // there for "MSNV" files) may grow freely.
        const uint64_t oldStart = s.atoms[size_t(mdat)].start, newStart = uint64_t(new_starts(s)[size_t(mdat)]);
        if (newStart <= oldStart) d.space = oldStart - newStart;
        else if (!(s.msnvBrand && w.mdatBeforeMoov)) return d;
    }
    const uint64_t e = clamp_padding(p, d.space);
    if (p.maxPad == 0 || e < 8) {
        d.size = 0;
        d.inPlace = w.inPlace && d.space == 0;
    } else if (w.inPlace) {
        d.size = e;
        d.inPlace = d.space == e;
    }
    return d;
}

// Sets the padding; true when the source can then be updated in place.
bool decide_padding(WriteState& w)
{
    ToolState& s = w.s;
    if (s.paddingRemoved || w.moovMoved) return false;
    const PaddingDecision d = decide(w);
    set_padding(w, d.size);
    if (!d.inPlace && w.oldPadding < s.padding.defaultPad) set_padding(w, s.padding.defaultPad);
    return w.inPlace && d.inPlace;
}

// How the source's file-level atoms move in the output.
struct FileMoves {
    std::vector<AtomMove> moves; // by source offset
    int64_t mediaMove = 0;       // for offsets outside every atom: the move of the first media data
    bool anyMove = false;
};

FileMoves file_moves(const ToolState& s)
{
    FileMoves m;
    const std::vector<int64_t> starts = new_starts(s);
    bool mediaSeen = false;
    for (int a : list_order(s)) {
        const AtomRecord& r = s.atoms[size_t(a)];
        if (r.level != 1 || (r.start == 0 && a != 0)) continue;
        const int64_t delta = starts[size_t(a)] - int64_t(r.start);
        m.moves.push_back({r.start, 0, delta});
        m.anyMove = m.anyMove || delta != 0;
        if (r.is("mdat") && !mediaSeen) {
            m.mediaMove = delta;
            mediaSeen = true;
        }
    }
    // Containers have their new lengths by now: each source atom ends where the next one starts.
    std::sort(m.moves.begin(), m.moves.end(), [](const AtomMove& x, const AtomMove& y) { return x.begin < y.begin; });
    for (size_t i = 0; i < m.moves.size(); ++i) m.moves[i].end = i + 1 < m.moves.size() ? m.moves[i + 1].begin : s.sourceSize;
    return m;
}

// The payload (after version and flags) of an offset table to rebuild: from the source, or the
// widened table already in the record. False, with a message, when it cannot be read.
bool offset_payload(const WriteState& w, const AtomRecord& r, std::vector<uint8_t>& payload)
{
    if (r.data) {
        payload = *r.data;
        return true;
    }
    const uint64_t size = atom_size(w.s, r);
    if (size > (uint64_t(1) << 31)) {
        report_error(w.s, "a '" + printable_name(r.name.data()) + "' atom of " + std::to_string(size)
            + " bytes is too large to rewrite. Aborting.");
        return false;
    }
    payload.assign(size_t(size - 12), 0);
    if (!w.source->readAt(r.start + 12, payload.data(), payload.size())) {
        report_error(w.s, "the offsets of a '" + printable_name(r.name.data()) + "' atom could not be read. Aborting.");
        return false;
    }
    return true;
}

int compute_lengths(ToolState& s, bool announce);

// A 32-bit chunk offset table with an entry that the move takes past 4 GiB becomes a co64 of
// the same entries. That makes moov longer, so the media data behind it moves further: repeated
// until every table fits. The widened tables hold their source entries, still to be shifted.
bool widen_chunk_offsets(WriteState& w, FileMoves& m)
{
    ToolState& s = w.s;
    for (;;) {
        bool widened = false;
        for (int a : list_order(s)) {
            AtomRecord& r = s.atoms[size_t(a)];
            if (!r.is("stco") || r.data || r.ancillary != 1 || atom_size(s, r) < 16) continue;
            std::vector<uint8_t> payload;
            if (!offset_payload(w, r, payload)) return false;
            const uint64_t count = read_be32(payload.data());
            if (count > (payload.size() - 4) / 4) continue; // refused when shifted
            bool past = false;
            for (uint64_t i = 0; i < count && !past; ++i) {
                const uint64_t v = read_be32(payload.data() + 4 + i * 4);
                past = int64_t(v) + move_of(m.moves, v, m.mediaMove) > int64_t(UINT32_MAX);
            }
            if (!past) continue;
            std::vector<uint8_t> wide(size_t(4 + count * 8));
            write_be32(wide.data(), uint32_t(count));
            for (uint64_t i = 0; i < count; ++i) write_be64(wide.data() + 4 + i * 8, read_be32(payload.data() + 4 + i * 4));
            std::memcpy(r.name.data(), "co64", 4);
            r.length = 12 + wide.size();
            r.data = std::move(wide);
            r.versionFlags = 0;
            widened = true;
        }
        if (!widened) return true;
        compute_lengths(s, false);
        m = file_moves(s);
    }
}

// The one check before a write, of a new output and of an update in place alike: the table is
// sound (validate_atoms) and every place the file's tables address lies in the media data the
// output carries, wherever it moves.
bool check_before_write(WriteState& w)
{
    return validate_atoms(w.s) && media_stays_addressed(w.s, *w.source, file_moves(w.s).moves);
}

// Rebuilds the atoms that hold absolute offsets into the file (chunk offsets, fragment base
// offsets and random-access entries, item locations) when the data they point at moves; false
// when that cannot be done.
bool shift_offsets(WriteState& w)
{
    ToolState& s = w.s;
    FileMoves m = file_moves(s);
    if (!m.anyMove) return true;
    // Which tables are the source's: widening gives a table a payload of its own.
    std::vector<bool> rebuilt(size_t(s.atomCount()));
    for (int a : list_order(s)) rebuilt[size_t(a)] = !s.atoms[size_t(a)].data;
    if (!widen_chunk_offsets(w, m)) return false;
    for (int a : list_order(s)) {
        AtomRecord& r = s.atoms[size_t(a)];
        const bool chunkOffsets = r.is("stco") || r.is("co64");
        if (!chunkOffsets && !r.is("tfhd") && !r.is("tfra") && !r.is("iloc")) continue;
        // Chunk offsets of a track whose data is in another file point into that file.
        if (!rebuilt[size_t(a)] || (chunkOffsets && r.ancillary != 1)) continue;
        if (atom_size(s, r) < 16) continue; // no room for offsets: nothing to shift
        std::vector<uint8_t> payload;
        if (!offset_payload(w, r, payload)) return false;
        if (std::string why; !shift_offsets_in(r.type(), r.versionFlags, payload, m.moves, m.mediaMove, why)) {
            report_error(s, why);
            return false;
        }
        r.data = std::move(payload);
        if (chunkOffsets) r.versionFlags = 0;
        r.atomClass = kFullBox;
        r.containerKind = kLeaf;
    }
    return true;
}

void progress(WriteState& w)
{
    ToolState& s = w.s;
    if (!w.drawProgress || ++s.progressCalls <= 5 || (s.progressCalls - 5) % 6 != 0 || s.progressTotal == 0) return;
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

enum class CopyResult { Done, SourceShort, Failed };

// Copies a piece of the source to the output: in the kernel where it can, else through the copy
// buffer.
CopyResult copy_piece(WriteState& w, int out, uint64_t offset, uint64_t at, size_t n)
{
    // The kernel copies whole pages only where source and output offsets share their place in a
    // page; a shifted copy goes faster through the buffer.
    static const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
    if (w.kernelCopy && offset % page == at % page) {
        loff_t from = loff_t(offset);
        size_t done = 0;
        while (done < n) {
            const ssize_t got = ::copy_file_range(w.source->fd(), &from, out, nullptr, n - done, 0);
            if (got > 0) {
                done += size_t(got);
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got == 0) return CopyResult::SourceShort;
            if (done > 0) return CopyResult::Failed;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF)
                return CopyResult::Failed;
            w.kernelCopy = false; // not offered between these files: copy through the buffer
            break;
        }
        if (w.kernelCopy) return CopyResult::Done;
    }
    if (w.buffer.empty()) w.buffer.resize(kCopyBufferSize);
    if (!w.source->readAt(offset, w.buffer.data(), n)) return CopyResult::SourceShort;
    return write_all(out, w.buffer.data(), n) ? CopyResult::Done : CopyResult::Failed;
}

constexpr size_t kPendingLimit = 1 << 20;

bool flush(WriteState& w, int out)
{
    const bool ok = w.pending.empty() || write_all(out, w.pending.data(), w.pending.size());
    w.pending.clear();
    return ok;
}

// Hands bytes to the output; `written` counts them at once, the write follows in one piece with
// the atoms after them.
bool emit(WriteState& w, int out, const uint8_t* bytes, size_t n)
{
    w.pending.insert(w.pending.end(), bytes, bytes + n);
    w.written += n;
    return w.pending.size() < kPendingLimit || flush(w, out);
}

void report_short_source(WriteState& w, uint64_t offset)
{
    w.reported = true;
    report_error(w.s, "the source ended early or could not be read at offset " + std::to_string(offset) + ".");
}

// The bytes from `offset` (at most `left`) that a sparse source holds no data for; 0 at data,
// or where the file system does not say.
uint64_t hole_at(const SourceFile& source, uint64_t offset, uint64_t left)
{
    const off_t data = ::lseek(source.fd(), off_t(offset), SEEK_DATA);
    if (data < 0) {
        // ENXIO: a hole up to the end of the file, when the file still reaches that far.
        struct stat st {};
        return errno == ENXIO && ::fstat(source.fd(), &st) == 0 && uint64_t(st.st_size) >= offset + left ? left : 0;
    }
    return std::min<uint64_t>(uint64_t(data) - offset, left);
}

bool copy_from_source(WriteState& w, int out, uint64_t offset, uint64_t left)
{
    if (left <= kPendingLimit) {
        const size_t at = w.pending.size();
        w.pending.resize(at + size_t(left));
        if (!w.source->readAt(offset, w.pending.data() + at, size_t(left))) {
            report_short_source(w, offset);
            return false;
        }
        w.written += left;
        progress(w);
        return w.pending.size() < kPendingLimit || flush(w, out);
    }
    if (!flush(w, out)) return false;
    while (left > 0) {
        // A hole of a sparse source stays a hole: the output passes over it.
        if (const uint64_t hole = hole_at(*w.source, offset, left); hole > 0) {
            const off_t end = ::lseek(out, off_t(hole), SEEK_CUR);
            if (end < 0 || ::ftruncate(out, end) != 0) {
                w.reported = true;
                report_error(w.s, std::string("writing the output failed: ") + std::strerror(errno));
                return false;
            }
            offset += hole;
            left -= hole;
            w.written += hole;
            continue;
        }
        const size_t chunk = size_t(std::min<uint64_t>(left, kCopyBufferSize));
        const CopyResult copied = copy_piece(w, out, offset, w.written, chunk);
        if (copied == CopyResult::SourceShort) report_short_source(w, offset);
        if (copied == CopyResult::Failed) {
            w.reported = true;
            report_error(w.s, "copying the source at offset " + std::to_string(offset) + " failed: " + std::strerror(errno));
        }
        if (copied != CopyResult::Done) return false;
        // Start writing the piece out now, so that the final flush of the output has little
        // left to wait for.
        if (w.startWriteBack) ::sync_file_range(out, off64_t(w.written), off64_t(chunk), SYNC_FILE_RANGE_WRITE);
        offset += chunk;
        left -= chunk;
        w.written += chunk;
        progress(w);
    }
    return true;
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
    if (r.zeroTerminator) {
        static const uint8_t zeros[4] = {};
        return emit(w, out, zeros, 4);
    }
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
        if (!emit(w, out, bytes.data(), bytes.size())) return false;
        progress(w);
        return true;
    }
    // Copied from the source: the atom itself, or only the header of a data container whose
    // children follow as atoms of their own.
    uint64_t total = length;
    if (r.containerKind == kDataContainer) {
        const bool hasChildren = !r.children.empty();
        if (hasChildren) {
            if (r.is("dref") || (r.is("stsd") && s.deepScan)) total = 16;
            else if (r.is("iinf")) total = 14;
            else if (r.is("schi")) total = 8;
            else if (uint32_t h = sample_entry_header_size(r.type()); h && s.deepScan) total = h;
        }
    }
    if (r.ancillary == kFlagMark && !s.keepModificationTimes && (r.is("mvhd") || r.is("tkhd")) && length >= 20
        && length < (1u << 20)) {
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        if (!w.source->readAt(r.start, bytes.data(), bytes.size())) return false;
        const uint64_t now = mac_time_now();
        if (bytes[8] == 1 && length >= 28) write_be64(bytes.data() + 20, now);
        else if (bytes[8] != 1) write_be32(bytes.data() + 16, uint32_t(now));
        if (!emit(w, out, bytes.data(), bytes.size())) return false;
        progress(w);
        return true;
    }
    // The size fields come from the record, which holds the size the file has.
    if (r.length == 1) {
        uint8_t header[16];
        write_be32(header, 1);
        std::memcpy(header + 4, r.name.data(), 4);
        write_be64(header + 8, r.extendedLength);
        if (!emit(w, out, header, sizeof header)) return false;
        return copy_from_source(w, out, r.start + 16, total - 16);
    }
    uint8_t sizeField[4];
    write_be32(sizeField, uint32_t(r.length));
    if (!emit(w, out, sizeField, 4)) return false;
    return copy_from_source(w, out, r.start + 4, total - 4);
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
        if (announce && write_report()) std::fprintf(write_report(), "AtomName=%s\n", printable_name(r.name.data(), strnlen(r.name.data(), 4)).c_str());
        // Only an atom the tool made can lack a name; one read from the file is carried as it is.
        static const char none[4] = {};
        if (r.start == 0 && std::memcmp(r.name.data(), none, 4) == 0 && !r.zeroTerminator) {
            report_error(s, "an atom made for the write has no name; nothing was written.");
            return 0;
        }
        uint64_t header = 8;
        if (r.is("dref") || r.is("stsd")) header = 16;
        else if (r.is("iinf")) header = 14;
        else if (r.is("meta")) header = meta_header_size(r);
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
        else if (r.is("meta")) r.length = meta_header_size(r);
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
    const uint64_t size = choose_padding(s.padding, w.oldPadding, !w.inPlace, w.inPlace);
    if (size >= 8 && !s.msnvBrand && w.mdatBeforeMoov && !s.paddingRemoved) make_padding(w, size);
    return compute_lengths(s, w.announce) != 0;
}

// Writes the atoms in list order from `first` up to `stop` (or the end); false on a failure.
bool write_atom_run(WriteState& w, int out, int first, int stop)
{
    ToolState& s = w.s;
    bool started = false;
    for (int a : list_order(s)) {
        started = started || a == first;
        if (!started) continue;
        AtomRecord& r = s.atoms[size_t(a)];
        if (a == stop || r.written) break;
        r.written = true;
        if (!write_atom(w, out, r)) return false;
    }
    return flush(w, out);
}

// What follows the last atom: the source's trailing zeros, and bytes that are not atoms (an
// ID3v1 tag) as they are.
uint64_t tail_size(const ToolState& s) { return (s.padding.defaultPad != 0 ? s.trailingZeros : 0) + s.trailerSize; }

bool write_tail(WriteState& w, int out)
{
    ToolState& s = w.s;
    if (s.trailerSize && !copy_from_source(w, out, s.trailerStart, s.trailerSize)) return false;
    if (s.trailingZeros == 0 || s.padding.defaultPad == 0) return flush(w, out);
    const std::vector<uint8_t> zeros(size_t(std::min<uint64_t>(s.trailingZeros, kPendingLimit)), 0);
    for (uint64_t left = s.trailingZeros; left > 0;) {
        const size_t n = size_t(std::min<uint64_t>(left, zeros.size()));
        if (!emit(w, out, zeros.data(), n)) return false;
        left -= n;
    }
    return flush(w, out);
}

// Writes every atom in list order, then what followed the last one; false on a failure.
bool write_atoms(WriteState& w, int out) { return write_atom_run(w, out, 0, -1) && write_tail(w, out); }

// Updates the scanned file itself, a file of the caller's own, keeping its layout: the atoms
// before the media data (moov first), or from moov to the end (moov after the media data), are
// put in place of their old bytes, and the media data moves within the file when they grow or
// shrink. The atoms on the other side of the media data must stay as they are.
bool update_in_place(WriteState& w, const std::string& path)
{
    ToolState& s = w.s;
    const int moov = first_file_level(s, "moov"), mdat = first_file_level(s, "mdat");
    const std::vector<int> order = list_order(s);
    const std::vector<int64_t> starts = new_starts(s);
    int first = 0, stop = mdat;
    uint64_t from = 0, to = mdat >= 0 ? s.atoms[size_t(mdat)].start : s.sourceSize;
    if (w.mdatBeforeMoov) {
        first = moov;
        stop = -1;
        from = s.atoms[size_t(moov)].start;
        to = s.sourceSize;
    }
    // Outside the rewritten span every atom keeps its place before the span, and its bytes; an
    // offset table there that the move rebuilt keeps its size and is written where it moves to.
    const FileMoves moves = file_moves(s);
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> patches;
    bool inSpan = false, after = false;
    for (int a : order) {
        inSpan = (inSpan || a == first) && a != stop;
        after = after || a == stop;
        const AtomRecord& r = s.atoms[size_t(a)];
        if (inSpan) continue;
        const bool created = r.start == 0 && a != 0;
        const bool moved = r.level == 1 && !after && uint64_t(starts[size_t(a)]) != r.start;
        const bool rebuilt = r.data && !created && r.containerKind == kLeaf;
        std::vector<uint8_t> bytes;
        if (rebuilt) {
            bytes = record_header(s, r);
            bytes.insert(bytes.end(), r.data->begin(), r.data->end());
        }
        if (created || moved || (r.data && !rebuilt) || (rebuilt && bytes.size() != r.length)) {
            report_error(s, "the '" + printable_name(r.name.data())
                + "' atom would change outside the atoms that an update in place rewrites. Aborting.");
            return false;
        }
        if (rebuilt) patches.emplace_back(uint64_t(int64_t(r.start) + move_of(moves.moves, r.start, 0)), std::move(bytes));
    }
    const int span = ::memfd_create("vornmp4-update", MFD_CLOEXEC);
    if (span < 0) {
        report_error(s, std::string("the update could not be prepared: ") + std::strerror(errno));
        return false;
    }
    if (std::FILE* sink = write_report()) std::fprintf(sink, "\n Updating metadata... ");
    w.drawProgress = false;
    w.startWriteBack = false;
    bool ok = write_atom_run(w, span, first, stop) && (stop >= 0 || write_tail(w, span));
    std::string bytes(size_t(ok ? w.written : 0), '\0');
    ok = ok && ::pread(span, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size());
    ::close(span);
    // A temporary this process holds is written through its own descriptor.
    int target = ok ? platform::openHeldName(path) : -1;
    if (ok && target < 0) target = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    // The file at the path must still be the one that was read.
    struct stat now {}, read {};
    const bool same = target >= 0 && ::fstat(target, &now) == 0 && ::fstat(w.source->fd(), &read) == 0
        && now.st_dev == read.st_dev && now.st_ino == read.st_ino;
    ok = ok && same && platform::replaceFileRange(target, from, to - from, bytes);
    for (const auto& [at, patch] : patches)
        ok = ok && ::pwrite(target, patch.data(), patch.size(), off_t(at)) == ssize_t(patch.size());
    ok = ok && ::fdatasync(target) == 0;
    if (!ok)
        report_error(s, path + " could not be updated: "
            + (same || target < 0 ? std::string(std::strerror(errno)) : std::string("another file took its place")));
    if (target >= 0) ::close(target);
    return ok;
}

} // namespace

int compute_atom_lengths(ToolState& s) { return compute_lengths(s, true); }

PaddingFigures compute_padding_figures(const ToolState& state)
{
    ToolState s = state;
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

uint64_t choose_padding(const PaddingPreferences& p, uint64_t size, bool clamp, bool inPlace)
{
    if (clamp) {
        if (p.maxPad == 0) return 0;
        size = clamp_padding(p, size);
    }
    if (size < 8) return 0;
    return inPlace ? size : p.defaultPad;
}

std::string temporary_name(const std::string& source, const char* tag)
{
    const std::string stem = path_before_extension(source);
    return stem + tag + std::to_string(random_u64() % 100000) + source.substr(stem.size());
}

namespace {

// Prepares the table for writing: layout, padding, lengths, checks and offsets. Whether the
// padding lets the media data keep its place.
bool prepare_write(WriteState& w, bool& fitsPadding)
{
    ToolState& s = w.s;
    if (!render_id32_atoms(s) || !arrange(w)) return false;
    fitsPadding = decide_padding(w);
    if (!compute_atom_lengths(s) || s.tableFull) return false;
    return check_before_write(w) && shift_offsets(w);
}

// Whether a name is one that a stopped run of this tool left: the hidden temporary of a "-temp-"
// result of the source `stem` + `extension` (its name may have been cut to fit the folder).
bool stale_result_temporary(std::string_view name, const std::string& stem, const std::string& extension)
{
    constexpr size_t kPatternTail = 20; // ".vorn-partial-" and six random characters
    if (!platform::isTemporaryName(name)) return false;
    const std::string_view target = name.substr(1, name.size() - 1 - kPatternTail);
    const std::string tagged = stem + "-temp-";
    if (target.size() < tagged.size()) return target.size() >= 200 && std::string_view(tagged).starts_with(target);
    if (!target.starts_with(tagged)) return false;
    size_t digits = tagged.size();
    while (digits < target.size() && std::isdigit(static_cast<unsigned char>(target[digits]))) ++digits;
    return digits > tagged.size() && std::string_view(extension).starts_with(target.substr(digits));
}

// Removes the hidden partial results of earlier runs on this source that were stopped
// (each picked its own "-temp-" name); a run still writing holds its temporary locked.
void sweep_stale_results(const std::string& sourcePath)
{
    const std::string stemPath = path_before_extension(sourcePath);
    const std::string extension = sourcePath.substr(stemPath.size());
    const size_t slash = stemPath.rfind('/');
    const std::string stem = slash == std::string::npos ? stemPath : stemPath.substr(slash + 1);
    DIR* d = ::opendir(platform::folderOf(sourcePath).c_str());
    if (!d) return;
    while (const dirent* entry = ::readdir(d))
        if (stale_result_temporary(entry->d_name, stem, extension)) platform::removeStaleTemporary(::dirfd(d), entry->d_name);
    ::closedir(d);
}

// A file whose mode gives this user no write permission is one its owner keeps from changes; the
// superuser, whom the system lets write anything, is held to the mode's write bits.
bool write_protected(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (::geteuid() == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    return ::access(path.c_str(), W_OK) != 0;
}

} // namespace

// How many random "-temp-" names a run tries before it gives up.
constexpr int kTemporaryNameTries = 100;

bool temporary_name_fits(const std::string& source)
{
    const size_t slash = source.rfind('/');
    const std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
    const long limit = ::pathconf(platform::folderOf(source).c_str(), _PC_NAME_MAX);
    return name.size() + kTemporaryTagLength <= size_t(limit > 0 ? limit : 255);
}

namespace {

std::string name_in_folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The source's folder, held from the moment the file opened is found in it under its name: a
// result beside the source is made in it, whatever the folder's name leads to later. -1 (said
// why) where the folder's name leads elsewhere already.
int hold_source_folder(const SourceFile& source, const std::string& sourcePath)
{
    const std::string folder = platform::folderOf(sourcePath);
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat opened {}, named {};
    if (fd >= 0 && ::fstat(source.fd(), &opened) == 0
        && ::fstatat(fd, name_in_folder(sourcePath).c_str(), &named, 0) == 0
        && platform::identityOf(opened) == platform::identityOf(named))
        return fd;
    std::fprintf(stderr, "VornMP4 error: the folder of %s is no longer the one the file was read in; nothing was written.\n",
        sourcePath.c_str());
    if (fd >= 0) ::close(fd);
    return -1;
}

// Whether the output's replacement goes to a file that another user's link at the output's name
// leads to: a link there is followed only when it is this user's own or the folder owner's.
bool through_foreign_link(const std::string& outPath, const platform::FileReplacement& replacement)
{
    const std::string folder = platform::resolvedPath(platform::folderOf(outPath));
    if (replacement.targetPath() == (folder == "/" ? "" : folder) + "/" + name_in_folder(outPath)) return false;
    struct stat link {}, owner {};
    return ::lstat(outPath.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)
        || platform::resolvedPath(outPath) != replacement.targetPath()
        || (link.st_uid != ::geteuid()
            && (::stat(platform::folderOf(outPath).c_str(), &owner) != 0 || link.st_uid != owner.st_uid));
}

} // namespace

bool write_file(ToolState& s, const std::string& sourcePath, const std::string& outPath)
{
    SourceFile source(sourcePath);
    if (!source.isOpen()) return false;
    const platform::Descriptor sourceFolder(hold_source_folder(source, sourcePath));
    if (sourceFolder.fd < 0) return false;
    WriteState w(s, &source);
    bool fitsPadding = false;
    if (!prepare_write(w, fitsPadding)) return false;

    // A distinct output is replaced (through any symlink, keeping its owner, group and mode) only
    // once the new file is complete; otherwise the result stays beside the source.
    const bool besideSource = outPath.empty() || outPath == sourcePath;
    std::optional<platform::FileReplacement> replacement;
    std::string shown = outPath;
    if (besideSource) {
        sweep_stale_results(sourcePath);
        // A new file under a "-temp-" name that nothing has (not even a link); made at the name
        // itself in the source's folder, never through a link put there since.
        std::string name;
        struct stat st {};
        for (int attempt = 0; attempt < kTemporaryNameTries && name.empty(); ++attempt) {
            name = temporary_name(sourcePath, "-temp-");
            if (::fstatat(sourceFolder.fd, name_in_folder(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
                name.clear();
        }
        if (name.empty()) {
            std::printf("VornMP4 error: an error occurred while trying to create a temp file.\n");
            std::fprintf(stderr, "VornMP4 error: no free \"-temp-\" name beside %s after %d tries; nothing was written.\n",
                sourcePath.c_str(), kTemporaryNameTries);
            return false;
        }
        replacement.emplace(sourceFolder.fd, name, platform::FileReplacement::Existing::Refuse);
        w.startWriteBack = false;
        shown = "temp file " + name;
    } else {
        if (write_protected(outPath)) {
            std::fprintf(stderr, "VornMP4 error: the output %s is write-protected; it was left as it is.\n", outPath.c_str());
            return false;
        }
        // The file the run locked at the output (or, where it could not be locked, the one found
        // there now) is the one replaced: a file put at its name since is never renamed over.
        // Where none is, a new file is made at the name itself, never through a link put there.
        // An output beside the source is looked for and made in the source's folder.
        const bool besideIt = platform::folderOf(outPath) == platform::folderOf(sourcePath);
        struct stat found {};
        if (const auto locked = platform::lockedFileUnder(outPath))
            replacement.emplace(outPath, *locked);
        else if (besideIt && ::fstatat(sourceFolder.fd, name_in_folder(outPath).c_str(), &found, 0) != 0)
            replacement.emplace(sourceFolder.fd, outPath, platform::FileReplacement::Existing::Refuse);
        else if (!besideIt && ::stat(outPath.c_str(), &found) != 0)
            replacement.emplace(outPath, platform::FileReplacement::Existing::Refuse);
        else if (S_ISREG(found.st_mode))
            replacement.emplace(outPath, platform::identityOf(found));
        else
            replacement.emplace(outPath);
        if (replacement->isOpen() && through_foreign_link(outPath, *replacement)) {
            std::fprintf(stderr, "VornMP4 error: %s is a link another user put there, or leads elsewhere than it did; "
                "nothing was written.\n", outPath.c_str());
            return false;
        }
        // A new output beside a source that stays is not flushed: a crash loses nothing the
        // source cannot give again. A file already at the output path is replaced only by
        // flushed bytes.
        w.startWriteBack = replacement->targetExists();
    }
    const int out = replacement->fd();
    if (out < 0) {
        std::printf("VornMP4 error: an error occurred while trying to create a temp file.\n");
        std::fprintf(stderr, "VornMP4 error: %s\n", replacement->error().c_str());
        return false;
    }
    if (std::FILE* sink = write_report()) std::fprintf(sink, "\n Started writing to %s\n", shown.c_str());
    errno = 0;
    bool ok = write_atoms(w, out);
    const int writeError = errno;
    const uint64_t expected = s.progressTotal + tail_size(s);
    if (ok && w.written != expected) {
        std::fprintf(stderr, "VornMP4 error: %llu bytes were written where %llu were due.\n",
            (unsigned long long)w.written, (unsigned long long)expected);
        ok = false;
    } else if (!ok && !w.reported) {
        std::fprintf(stderr, "VornMP4 error: writing %s failed: %s\n", shown.c_str(),
            writeError ? std::strerror(writeError) : "the output was cut short");
    }
    if (ok && !replacement->commit(platform::FileReplacement::Flush::WhenReplacing)) {
        std::fprintf(stderr, "VornMP4 error: %s\n", replacement->error().c_str());
        return false;
    }
    if (!ok) return false;
    if (std::FILE* sink = write_report()) std::fprintf(sink, "\n Finished writing to %s\n", shown.c_str());
    return true;
}

bool write_file_in_place(ToolState& s, const std::string& path)
{
    SourceFile source(path);
    if (!source.isOpen()) return false;
    WriteState w(s, &source);
    w.inPlace = true;
    w.keepLayout = true;
    bool fitsPadding = false;
    return prepare_write(w, fitsPadding) && update_in_place(w, path);
}

} // namespace vorn::mp4_tool
