/*
 * Reads the atom structure of an MPEG-4 or JPEG 2000 file into the ToolState table, in file order,
 * and refuses any file whose atoms do not fit together. scan_file opens the source once per state
 * and runs a Scanner. For each atom the Scanner reads the header, checks the size against the file
 * and the enclosing container, takes the atom's kind from the known-atom rows, and appends a
 * record. Containers are pushed on a stack so that the atoms that follow become their children.
 * After the walk, link_chunk_offsets marks the chunk-offset tables whose data lies elsewhere, and
 * validate_atoms checks the table when it is called.
 */
#include "tagging/mp4_tool/FileScan.h"

#include "platform/foundation/TrailingTags.h"
#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/KnownAtoms.h"
#include "tagging/mp4_tool/SourceFile.h"
#include "tagging/mp4_tool/Uuid.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vorn::mp4_tool {

namespace {

// Compared whole against a file-level uuid; under the isom major brand, a match clears the
// metadata style after the walk.
constexpr uint8_t kIsomUuid[16] = {0x63, 0x70, 0x67, 0x64, 0xa8, 0x8c, 0x11, 0xd4, 0x81, 0x97, 0x00, 0x90, 0x27,
    0x08, 0x77, 0x03};

struct BrandStyle {
    const char* brand;
    int style;
};
// Each accepted brand and the metadata style it selects; metadata_style_for_brand rejects any
// brand not listed.
constexpr BrandStyle kBrands[] = {{"M4A ", 100}, {"M4B ", 100}, {"M4P ", 100}, {"M4V ", 100}, {"M4VH", 100},
    {"M4VP", 100}, {"mp41", 100}, {"mp42", 100}, {"isom", 100}, {"iso2", 100}, {"iso4", 100}, {"iso5", 100}, {"iso6", 100},
    {"iso8", 100}, {"dash", 100}, {"f4a ", 100}, {"avc1", 100}, {"MSNV", 100},
    {"3gp4", 300}, {"3gp5", 300}, {"mmp4", 300}, {"3gp6", 306}, {"3gg6", 306}, {"3ge6", 306}, {"3gr6", 306},
    {"3gs6", 306}, {"3gp7", 307}, {"3gg7", 307}, {"3ge7", 307}, {"3gr7", 307}, {"3gs7", 307}, {"3g2a", 320},
    {"kddi", 320}, {"3g2b", 321}, {"mj2s", 400}, {"mjp2", 400}};

uint64_t end_of(const ToolState& s, const AtomRecord& r) { return r.start + atom_size(s, r); }

// Whether four bytes could be an atom type: printable ASCII or Latin-1 letters (item names
// start with the copyright sign).
bool plausible_type(const uint8_t* t)
{
    // Control bytes below 0x20 and bytes from 0x7F to 0x9F rule the four bytes out.
    for (int i = 0; i < 4; ++i)
        if (!((t[i] >= 0x20 && t[i] < 0x7F) || t[i] >= 0xA0)) return false;
    return true;
}

struct Scanner {
    ToolState& s;
    const SourceFile& file;
    // Set when the file starts with the JPEG 2000 signature box, so that its ftyp is the second
    // atom.
    bool jpeg2000 = false;
    bool isomUuid = false;
    std::vector<int> open{}; // the containers that enclose the position, outermost first

    void stop_with(const std::string& message)
    {
        // Every refusal clears the table, so a refused file leaves no partial records behind, and
        // stopStatus becomes 1.
        report_error(s, message + ". Aborting.");
        clear_table(s);
        s.stopStatus = 1;
    }

    std::string where(uint64_t pos) const
    {
        const std::string path = enclosing_path();
        // Example: "at offset 120 inside 'moov.trak'"; at file level only the offset is given.
        return "at offset " + std::to_string(pos) + (path.empty() ? std::string() : " inside '" + path + "'");
    }

    void refuse(const char* name, uint64_t pos, uint64_t size, const std::string& why)
    {
        stop_with("the '" + printable_name(name) + "' atom " + where(pos) + " (size " + std::to_string(size) + ") " + why);
    }

    int enclosing() const { return open.empty() ? -1 : open.back(); }

    std::string enclosing_path() const
    {
        std::string path;
        for (int a : open) path += (path.empty() ? "" : ".") + std::string(s.atoms[size_t(a)].type());
        return path;
    }

    // Leaves the containers that end at or before `pos`.
    void close_before(uint64_t pos)
    {
        while (!open.empty() && end_of(s, s.atoms[size_t(open.back())]) <= pos) open.pop_back();
    }

    bool read32(uint64_t at, uint64_t limit, uint32_t& v) const
    {
        uint8_t b[4];
        // at + 4 must not pass limit, so a field is never read beyond the atom it belongs to.
        if (at + 4 > limit || !file.readAt(at, b, 4)) return false;
        v = read_be32(b);
        return true;
    }

    // Atoms are read in file order: each is the last child so far of the container it lies in.
    bool add(AtomRecord r) { return append_scanned_atom(s, std::move(r), enclosing()); }

    // Reads the first atom, which is either the 12-byte JPEG 2000 signature box or an ftyp at
    // offset 0. For an ftyp it also sets the major brand and the metadata style, and ancillary
    // keeps the last mp42 or iso2 compatible brand.
    bool first_atom()
    {
        uint8_t head[12];
        // The assignment inside the condition sets jpeg2000 as a side effect. A file that matches
        // neither form is refused without a record.
        if (s.sourceSize < 12 || !file.readAt(0, head, 12)
            || (!(jpeg2000 = std::memcmp(head, kJpeg2000Signature, 12) == 0) && std::memcmp(head + 4, "ftyp", 4) != 0)) {
            std::fprintf(stderr, "\nVornMP4 error: bad mpeg4 file (ftyp atom missing or alignment error).\n\n");
            s.problem = "bad mpeg4 file (ftyp atom missing or alignment error)";
            return false;
        }
        AtomRecord r;
        r.length = read_be32(head);
        std::memcpy(r.name.data(), head + 4, 4);
        r.containerKind = kLeaf;
        r.atomClass = kBox;
        // The first atom must hold at least its 12 bytes and fit the file, because the walk starts
        // right after it.
        if (r.length < 12 || r.length > s.sourceSize) {
            refuse(r.name.data(), 0, r.length, "does not fit the file of " + std::to_string(s.sourceSize) + " bytes");
            return false;
        }
        if (!jpeg2000) {
            std::vector<uint8_t> ftyp(r.length);
            if (!file.readAt(0, ftyp.data(), ftyp.size())) return false;
            s.majorBrand = read_be32(ftyp.data() + 8);
            if (metadata_style_for_brand(s, s.majorBrand) == 0) return false;
            for (size_t off = 16; off + 4 <= ftyp.size(); off += 4) {
                uint32_t brand = read_be32(ftyp.data() + off);
                if (brand == four_cc("mp42") || brand == four_cc("iso2")) r.ancillary = brand;
            }
        }
        return add(std::move(r));
    }

    // Returns how far past an atom's start its first child lies. A return of 0 means the children
    // are not read, and the scan steps over the whole atom. Example: a 'dref' at 1000 has its
    // first entry read at 1016.
    uint64_t advance(const AtomRecord& r, int parent)
    {
        switch (r.containerKind) {
        case kContainer:
        case kPlainContainer: return 8;
        case kUnknown: return 0; // kept whole, as an opaque atom
        case kDataContainer: {
            std::string_view parentName = parent >= 0 ? s.atoms[size_t(parent)].type() : kFileLevel;
            if (r.is("meta")) return meta_header_size(r);
            if (r.is("dref")) return 16;
            if (r.is("iinf")) return 14;
            // Sample description entries are read only in a deep scan; otherwise the 'stsd' stays
            // a single record.
            if (r.is("stsd")) return s.deepScan ? 16 : 0;
            if (r.is("schi")) return parentName == "sinf" ? 8 : 0;
            if (parentName == "stsd") return sample_entry_header_size(r.type());
            return 0;
        }
        default: return 0;
        }
    }

    // Whether the bytes from `pos` to the end of the file are the tags that other taggers append
    // to any file (ID3v1 with its extended part, APE, ID3v2 with a footer, in any order).
    bool tail_tags_from(uint64_t pos) const
    {
        const std::vector<platform::TrailingTag> tags = platform::trailing_tags(int64_t(s.sourceSize),
            [this](int64_t offset, uint8_t* to, size_t n) { return offset >= 0 && file.readAt(uint64_t(offset), to, n); });
        if (tags.empty()) return false;
        const platform::TrailingTag& first = tags.front();
        // The extended part of an ID3v1 tag ("TAG+", 227 bytes) stands right before it.
        return uint64_t(first.offset) == pos
            || (first.kind == platform::TrailingTagKind::Id3v1 && uint64_t(first.offset) == pos + 227 && has_text_at(pos, "TAG+"));
    }

    bool has_text_at(uint64_t pos, std::string_view text) const
    {
        char b[8] = {};
        return text.size() <= sizeof b && file.readAt(pos, b, text.size()) && std::string_view(b, text.size()) == text;
    }

    // The bytes from `pos` to the end of the file, after the last atom, are not atoms: tags that
    // taggers append, or bytes of no atom type. A header of an atom type whose size runs past the
    // end is a file cut short instead.
    bool take_trailer(uint64_t pos, const uint8_t* head, uint64_t remaining)
    {
        // Only the first 4096 bytes decide, but a taken trailer covers every remaining byte.
        std::vector<uint8_t> tail(size_t(std::min<uint64_t>(remaining, 4096)));
        if (!file.readAt(pos, tail.data(), tail.size())) return false;
        const bool allZero = std::all_of(tail.begin(), tail.end(), [](uint8_t b) { return b == 0; });
        // Unless tags were found, the bytes are refused as a trailer when the sample is all zero
        // or a header with a plausible type starts them. For all-zero bytes the caller records
        // trailing zeros instead, so 20 zero bytes give trailingZeros = 20.
        if (!tail_tags_from(pos) && (allZero || (remaining >= 8 && plausible_type(head + 4)))) return false;
        s.trailerStart = pos;
        s.trailerSize = remaining;
        return true;
    }

    // Walks from the end of the first atom. Each pass closes the finished containers, reads up to
    // 16 header bytes and settles the atom's size. It then checks the atom and either descends
    // into it or steps past it.
    void scan()
    {
        if (!first_atom()) {
            clear_table(s);
            // A stopStatus that is still negative, as print_brands sets it before scanning,
            // becomes 1. A status first_atom already set, such as 2 for an unknown brand, is kept.
            if (s.stopStatus < 0) s.stopStatus = 1;
            return;
        }
        // For JPEG 2000 this is the signature box's length, so the ftyp is read as the second
        // atom.
        uint64_t pos = s.atoms[0].length;
        const uint64_t fileSize = s.sourceSize;
        while (pos < fileSize && !s.stopped()) {
            // Closing first makes enclosing() and parentEnd below describe the container that
            // holds this position.
            close_before(pos);
            const uint64_t remaining = fileSize - pos;
            const int parent = enclosing();
            const uint64_t parentEnd = parent >= 0 ? end_of(s, s.atoms[size_t(parent)]) : fileSize;
            uint8_t head[16] = {};
            const size_t headLen = size_t(std::min<uint64_t>(16, remaining));
            if (!file.readAt(pos, head, headLen)) {
                stop_with("the file could not be read at offset " + std::to_string(pos));
                return;
            }
            static const uint8_t zeros[4] = {};
            // A user data list may end in a 32-bit zero: kept as it is.
            if (parent >= 0 && s.atoms[size_t(parent)].is("udta") && parentEnd - pos == 4 && std::memcmp(head, zeros, 4) == 0) {
                AtomRecord t;
                t.zeroTerminator = true;
                t.start = pos;
                t.length = 4;
                t.level = uint8_t(1 + open.size());
                t.containerKind = kLeaf;
                if (!add(std::move(t))) return;
                pos += 4;
                continue;
            }
            // With fewer than 8 bytes left no header fits, so the size is taken as 0.
            uint64_t size = remaining >= 8 ? read_be32(head) : 0;
            if (remaining < 8 || (size == 0 && std::memcmp(head + 4, zeros, 4) == 0)) {
                // Zeros are padding only after the last atom; inside an atom they are what is
                // left of a cut file.
                if (parent >= 0) {
                    stop_with("zero bytes " + where(pos) + ", " + std::to_string(parentEnd - pos)
                        + " bytes before its end, where an atom should start: the file is cut short or damaged");
                    return;
                }
                if (take_trailer(pos, head, remaining)) break;
                s.trailingZeros = remaining;
                break;
            }
            AtomRecord r;
            std::memcpy(r.name.data(), head + 4, 4);
            // For JPEG 2000 the atom right after the signature must be an ftyp that holds a brand.
            // Anything else clears the table with stopStatus 0 and no message.
            if (jpeg2000 && s.atomCount() == 1) {
                if (!r.is("ftyp") || remaining < 12) {
                    clear_table(s);
                    s.stopStatus = 0;
                    return;
                }
                s.majorBrand = read_be32(head + 8);
                if (metadata_style_for_brand(s, s.majorBrand) == 0) return;
            }
            bool corrupted = false;
            const AtomRecord& prev = s.atoms.back();
            // A 'data' that starts right after its parent's 8-byte header but claims more than the
            // parent holds is cut to fit. A 40-byte parent gives a 32-byte 'data' that ends with
            // it, kept as a plain box with versionFlags 0.
            if (r.is("data") && prev.containerKind <= kDataContainer && prev.length < size && prev.start + 8 == pos
                && prev.length >= 16) {
                std::printf("VornMP4 warning: the 'data' child of the '%s' atom seems to be corrupted.\n",
                    printable_name(prev.name.data()).c_str());
                size = prev.length - 8;
                corrupted = true;
            }
            uint64_t span = size;
            // A size field of 1 means a 64-bit size follows the type. Only a file-level mdat may
            // use one, and the record marks it with length 1 and extendedLength.
            if (size == 1) {
                if (parent >= 0 || !r.is("mdat")) {
                    refuse(r.name.data(), pos, size, "uses a 64-bit size, which only a file-level 'mdat' may");
                    return;
                }
                if (remaining < 16) {
                    refuse(r.name.data(), pos, size, "has a 64-bit size of which the file holds only "
                        + std::to_string(remaining - 8) + " of 8 bytes: the file is cut short");
                    return;
                }
                span = read_be64(head + 8);
                if (span < 16) {
                    refuse(r.name.data(), pos, span, "has a 64-bit size smaller than its header");
                    return;
                }
                r.length = 1;
                r.extendedLength = span;
            } else if (size == 0) {
                if (parent >= 0) {
                    refuse(r.name.data(), pos, size, "says it runs to the end of the file, inside another atom");
                    return;
                }
                span = remaining;
                r.length = 0;
            } else if (size < 8) {
                // A size of 2 to 7 at file level may still be the start of appended tags.
                if (parent < 0 && take_trailer(pos, head, remaining)) break;
                refuse(r.name.data(), pos, size, "is smaller than its header");
                return;
            } else {
                r.length = size;
            }
            // The media data of a file whose writer declared more than it wrote ends with the
            // file; the media check says whether samples are missing.
            if (parent < 0 && r.is("mdat") && span > remaining) {
                // Example: an mdat declaring 1000 bytes with 600 left gives mdatShortBy = 400 and
                // a 600-byte record.
                s.mdatShortBy = span - remaining;
                span = remaining;
                if (r.length == 1) r.extendedLength = span;
                else r.length = span;
            }
            // At file level parentEnd is the file size, so both tests agree; inside a container,
            // the second test keeps children within it.
            if (span > remaining || span > parentEnd - pos) {
                if (parent < 0 && take_trailer(pos, head, remaining)) break;
                refuse(r.name.data(), pos, span,
                    parent >= 0 ? "overruns its parent, which ends " + std::to_string(parentEnd - pos) + " bytes later"
                                : "runs past the end of the file, " + std::to_string(remaining)
                            + " bytes later: the file is cut short");
                return;
            }
            std::string parentName = parent >= 0 ? std::string(s.atoms[size_t(parent)].type()) : std::string(kFileLevel);
            const KnownAtom& row = known_atom(known_atom_row(r.type(), parentName, enclosing_path()));
            r.containerKind = row.containerKind;
            r.atomClass = row.atomClass;
            // An atom of no name is carried whole, as an atom no row names is.
            if (r.containerKind == kUnknown || std::all_of(head + 4, head + 8, [](uint8_t b) { return b == 0; })) {
                r.form = BoxForm::Opaque;
                r.containerKind = kUnknown;
            }
            // A container that runs to the end of the file is read to its end like any other.
            if (size == 0 && r.containerKind <= kDataContainer) r.length = span;
            r.start = pos;
            // The level counts the enclosing containers: 1 at file level, 2 for a child of moov.
            r.level = uint8_t(1 + open.size());
            if (corrupted) {
                r.atomClass = kBox;
                r.versionFlags = 0;
            }
            // A QuickTime 'meta' has no version and flags: its first child starts right after the
            // header.
            if (r.is("meta") && r.containerKind == kDataContainer && quicktime_meta(head, span)) {
                r.form = BoxForm::QuickTime;
                r.atomClass = kBox;
            }
            if (r.is("uuid") && !scan_uuid(r, pos, span, parent < 0)) return;
            // A full box without room for its version and flags (an 8-byte table with no
            // entries) is kept as it is; the fields read from an atom are checked where they are.
            if (r.atomClass == kFullBox && !corrupted && !r.is("uuid") && span >= 12) r.versionFlags = read_be32(head + 8);
            if (r.atomClass == kPackedLanguageBox) read_language(r, pos, span);
            read_texts(r, pos, span);
            uint64_t step = advance(r, parent);
            if (step == 0) step = span;
            // Example: an 'mp4a' entry needs 36 bytes before its children, so one of 30 is
            // refused.
            if (step > span) {
                refuse(r.name.data(), pos, span, "is smaller than the fields before its children");
                return;
            }
            uint32_t anc;
            // A leaf 'hdlr' keeps the four bytes at offset 16 in ancillary; read32 leaves
            // ancillary unchanged when the atom is shorter than 20 bytes.
            if (r.is("hdlr") && r.containerKind == kLeaf && read32(pos + 16, pos + span, anc)) r.ancillary = anc;
            // Without a deep scan the 'stsd' is not descended, so it keeps the four bytes at
            // offset 20, where its first entry's type lies.
            if (r.is("stsd") && !s.deepScan && read32(pos + 20, pos + span, anc)) r.ancillary = anc;
            const bool toEnd = size == 0 && r.length == 0;
            const bool descend = r.containerKind <= kDataContainer && step < span;
            // add fails only when the table is full, and it has then already reported the error.
            if (!add(std::move(r))) return;
            if (toEnd) break;
            if (descend) open.push_back(s.atomCount() - 1);
            // For a container, step lands on its first child; for any other atom it is the whole
            // span.
            pos += step;
        }
        if (s.stopped()) return;
        link_chunk_offsets();
        // An isom file with the kIsomUuid atom at file level gets style 0, and print_brands then
        // lists no iTunes or 3GP scheme for it.
        if (isomUuid && s.majorBrand == four_cc("isom")) s.metadataStyle = 0;
    }

    // Whether a 'meta' atom is in the QuickTime form: no version and flags, a child atom (its
    // handler) right after the header. The ISO form starts with four zero bytes.
    static bool quicktime_meta(const uint8_t* head, uint64_t span)
    {
        // Example: an ISO 'meta' starts with version and flags of 0, so first is 0 and the test
        // fails. A QuickTime one starts with a child size such as 33, followed by a type.
        const uint64_t first = read_be32(head + 8);
        return span >= 16 && first >= 8 && first <= span - 8 && plausible_type(head + 12);
    }

    bool scan_uuid(AtomRecord& r, uint64_t pos, uint64_t span, bool fileLevel)
    {
        uint8_t u[16];
        // 24 bytes hold the 8-byte header and the 16-byte uuid.
        if (span < 24 || !file.readAt(pos + 8, u, 16)) {
            refuse("uuid", pos, span, "is too small for its uuid");
            return false;
        }
        if (fileLevel && std::memcmp(u, kIsomUuid, 16) == 0) isomUuid = true;
        // Nonzero bytes 8 to 11 mark a full uuid, which is stored byte-swapped as the name with
        // style 3. The style becomes 1 for a version 5 uuid followed by a four-byte name. It
        // becomes 2 when uuid_for_atom_name derives that very uuid from the name, and versionFlags
        // is then read at 28.
        if (u[8] | u[9] | u[10] | u[11]) {
            uint8_t host[16];
            std::memcpy(host, u, 16);
            uuid_swap_byte_order(host);
            std::memcpy(r.name.data(), host, 16);
            r.uuidStyle = 3;
            uint8_t appName[4];
            if (uuid_version_of(u, nullptr) == 5 && span >= 28 && file.readAt(pos + 24, appName, 4)) {
                uint8_t mine[17];
                uuid_for_atom_name(appName, mine);
                r.uuidStyle = 1;
                uint32_t vf;
                if (std::memcmp(mine, host, 16) == 0 && read32(pos + 28, pos + span, vf)) {
                    r.uuidStyle = 2;
                    r.versionFlags = vf;
                    std::memcpy(r.uuidAppName.data(), appName, 4);
                }
            }
        } else {
            // When bytes 8 to 11 are all zero, the uuid's first four bytes serve as the name, and
            // the next four are kept as versionFlags only when below 22.
            r.uuidStyle = 0;
            std::memset(r.name.data(), 0, r.name.size());
            std::memcpy(r.name.data(), u, 4);
            std::memcpy(r.uuidAppName.data(), u, 4);
            uint32_t vf = 0;
            if (read32(pos + 12, pos + span, vf) && vf < 22) r.versionFlags = vf;
        }
        return true;
    }

    void read_language(AtomRecord& r, uint64_t pos, uint64_t span)
    {
        static const char* const at12[] = {"ID32", "albm", "auth", "cprt", "dscp", "gnre", "kywd", "loci", "perf", "titl"};
        // off is where the packed language field lies; 0 leaves packedLanguage untouched.
        uint64_t off = 0;
        for (const char* n : at12) if (r.is(n)) off = 12;
        if (r.is("clsf")) off = 18;
        if (r.is("rtng")) off = 20;
        uint8_t b[2];
        if (off && off + 2 <= span && file.readAt(pos + off, b, 2)) r.packedLanguage = read_be16(b);
    }

    void read_texts(AtomRecord& r, uint64_t pos, uint64_t span)
    {
        if (span < 12 || s.atoms.empty()) return;
        const AtomRecord& prev = s.atoms.back();
        // Records are appended in file order, so back() is the atom read just before this one. A
        // 'mean' counts only directly after its '----', and a 'name' only directly after a 'mean'
        // that got a domain.
        bool isMean = r.is("mean") && prev.is("----");
        bool isName = r.is("name") && prev.is("mean") && !prev.reverseDnsDomain.empty();
        if (!isMean && !isName) return;
        // The text is everything after the 12 bytes of header, version and flags.
        std::string text(size_t(span - 12), '\0');
        if (!file.readAt(pos + 12, text.data(), text.size())) return;
        (isMean ? r.reverseDnsDomain : r.reverseDnsName) = text;
    }

    // Whether a data reference entry puts the media data in another file: only an entry that is
    // not marked self-contained and names a location does. A missing or unresolvable reference,
    // or an entry without a location, leaves the data in this file.
    bool refers_elsewhere(int entry) const
    {
        const AtomRecord& e = s.atoms[size_t(entry)];
        if (e.versionFlags & 1) return false;
        const uint64_t size = atom_size(s, e);
        if (size <= 12) return false;
        // At most 4096 bytes of the location are read, and only its first byte decides.
        std::vector<char> location(size_t(std::min<uint64_t>(size - 12, 4096)));
        if (!file.readAt(e.start + 12, location.data(), location.size())) return false;
        return location.front() != '\0';
    }

    // For each track up to 255, sets its stco or co64 table's ancillary to 1, meaning the data is
    // in this file. That value is replaced by the reference's flags when the first sample entry
    // names a data reference that refers_elsewhere accepts. validate_atoms counts the tables whose
    // ancillary is not 1.
    void link_chunk_offsets()
    {
        const int tracks = track_count_or_find(s, 0, {});
        for (int n = 1; n <= tracks && n < 256; ++n) {
            char path[64];
            std::snprintf(path, sizeof path, "moov.trak[%d].mdia.minf.stbl", n);
            int stbl = find_atom(s, path, FindOptions{});
            if (stbl < 0) continue;
            int table = nth_child_named(s, stbl, "stco", 1);
            if (table < 0) table = nth_child_named(s, stbl, "co64", 1);
            if (table < 0) continue;
            s.atoms[size_t(table)].ancillary = 1;
            int stsd = nth_child_named(s, stbl, "stsd", 1);
            if (stsd < 0) continue;
            const AtomRecord& d = s.atoms[size_t(stsd)];
            uint8_t idx[2];
            // The two bytes at offset 30 are the first sample entry's data reference index. They
            // follow 16 bytes of stsd header, version, flags and count, then 8 bytes of entry
            // header and 6 reserved bytes.
            if (atom_size(s, d) < 32 || !file.readAt(d.start + 30, idx, 2)) continue;
            std::snprintf(path, sizeof path, "moov.trak[%d].mdia.minf.dinf.dref", n);
            int dref = find_atom(s, path, FindOptions{});
            const int index = read_be16(idx);
            // The index counts from 1, like child_count_or_nth's n; 0 would ask for the count, so
            // it is skipped.
            int child = dref >= 0 && index > 0 ? child_count_or_nth(s, dref, index) : -1;
            // refers_elsewhere accepts only flags with bit 0 clear, so the masked value is never 1
            // and the table counts as external.
            if (child >= 0 && refers_elsewhere(child)) s.atoms[size_t(table)].ancillary = s.atoms[size_t(child)].versionFlags & 0xFFFFFF;
        }
    }
};

} // namespace

// Returns where the children of a sample entry start, by its type: 36 for the audio types listed
// and 86 for the visual ones. It returns 0 for unlisted types, which advance then reads whole.
uint32_t sample_entry_header_size(std::string_view t)
{
    for (const char* n : {"alac", "drms", "mp4a", "samr", "sawb", "sawp", "sevc", "sqcp", "ssmv"}) if (t == n) return 36;
    for (const char* n : {"avc1", "drmi", "jpeg", "mjp2", "mp4v", "s263"}) if (t == n) return 86;
    if (t == "mp4s") return 16;
    if (t == "rtp " || t == "srtp") return 24;
    if (t == "tx3g") return 46;
    return 0;
}

// Looks the brand up in kBrands and stores its style, so "3gp6" gives 306. An unlisted brand
// reports an error, with its own text for "qt  ", sets stopStatus 2 and returns 0, which callers
// test for.
int metadata_style_for_brand(ToolState& s, uint32_t brand)
{
    const std::string text = four_cc(brand);
    for (const BrandStyle& b : kBrands) {
        if (text == b.brand) {
            s.metadataStyle = b.style;
            if (text == "MSNV") s.msnvBrand = true;
            return b.style;
        }
    }
    report_error(s, text == "qt  " ? std::string("Quicktime movie files are not supported.")
                                   : "unsupported MPEG-4 file brand found '" + printable_name(text.data()) + "'");
    s.stopStatus = 2;
    return 0;
}

void scan_file(ToolState& s, const std::string& path, bool deepScan)
{
    // A state is scanned only once, and later calls return at once, whatever path they name.
    if (s.parsed) return;
    s.parsed = true;
    s.deepScan = deepScan;
    s.sourcePath = path;
    s.sourceSize = s.fileSize = file_size(path);
    source_open_close(s, path, true); // kept open for the readers of the scanned table
    if (!s.source->isOpen()) {
        report_error(s, "can't open " + path + " for reading: " + std::strerror(errno));
        s.stopStatus = 1;
        return;
    }
    Scanner{s, *s.source}.scan();
}

// Checks the table in list order and reports every error found rather than stopping at the first;
// returns false when any error was reported. Names holding NUL bytes and externally referenced
// chunk offsets only print warnings.
bool validate_atoms(ToolState& s)
{
    bool ok = true, atypicalNames = false;
    int chunkOffsetsExternal = 0, ftypCount = 0;
    for (int a : list_order(s)) {
        AtomRecord& r = s.atoms[size_t(a)];
        if (!r.is("uuid") && r.atomClass != kUuidBox && !r.zeroTerminator && std::memchr(r.name.data(), 0, 4) != nullptr)
            atypicalNames = true;
        // Atoms copied from the source must lie within it (containers are rebuilt from children).
        const bool copied = !r.data && r.containerKind >= kDataContainer && !r.is("meta");
        if (copied && r.start != 0 && r.start + atom_size(s, r) > s.sourceSize) {
            report_error(s, "an atom was detected that presents as larger than filesize. Aborting. \a\natom "
                + printable_name(r.name.data()) + " is " + std::to_string(atom_size(s, r))
                + " bytes long which is greater than the filesize of " + std::to_string(s.fileSize));
            ok = false;
        }
        if (r.level != 1 && r.is("mdat")) {
            report_error(s, "mdat atom was found not at file level. Aborting. \a");
            ok = false;
        }
        // Only record 0 may be a leaf with start 0 and no data; any other such leaf has neither
        // source bytes nor data of its own.
        if (a != 0 && r.containerKind == kLeaf && r.start == 0 && !r.data) {
            report_error(s, "a '" + printable_name(r.name.data()) + "' atom was rendered to NULL length. Aborting. \a");
            ok = false;
        }
        // The record after a trak in list order is its first child when it has one, so a trak with
        // at most one child must start with one of these atoms.
        if (r.is("trak") && child_count_or_nth(s, a, 0) <= 1) {
            int n = r.next > 0 ? r.next : -1;
            bool good = false;
            if (n > 0)
                for (const char* k : {"tkhd", "tref", "mdia", "edts", "meta", "tapt"}) good = good || s.atoms[size_t(n)].is(k);
            if (!good) {
                report_error(s, "incorrect track structure containing atom "
                    + (n > 0 ? printable_name(s.atoms[size_t(n)].name.data()) : std::string()) + ". \a");
                ok = false;
            }
        }
        if ((r.is("stco") || r.is("co64")) && r.ancillary != 1) ++chunkOffsetsExternal;
        if (r.is("ftyp")) ++ftypCount;
    }
    // The scan refused every file whose atoms do not fit together, and every atom copied from
    // the source is checked against it above: what the file-level atoms add up to after an edit
    // says nothing more.
    if (ftypCount != 1) {
        report_error(s, "unresolved looping of atoms. Aborting. \a");
        ok = false;
    }
    if (atypicalNames) std::printf("VornMP4 warning: atom(s) were detected with atypical names containing NULLs\n");
    if (chunkOffsetsExternal) std::printf("VornMP4 warning: externally referenced data found.");
    return ok;
}

} // namespace vorn::mp4_tool
