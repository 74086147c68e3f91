/*
 * Prints a scanned file's atom tree, raw atom table, iTunes-style item values, user-data assets
 * and uuid atoms to standard output, and writes cover images and uuid attachments out to files.
 * Values are read back with atom_bytes from a fixed offset into each atom and decoded by item
 * type, data type code or asset layout. Each listing entry point first calls write_listing_bom, so
 * a single UTF-8 byte order mark precedes all output. print_atom_tree also recomputes
 * s.mediaDataTotal as it walks.
 */
#include "tagging/mp4_tool/Listing.h"

#include "tagging/mp4_tool/Artwork.h"
#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/ExtractName.h"
#include "tagging/mp4_tool/FileWriter.h"
#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/Id32Listing.h"
#include "tagging/mp4_tool/ItemList.h"
#include "tagging/mp4_tool/Tables.h"
#include "tagging/mp4_tool/Uuid.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace vorn::mp4_tool {

namespace {

// Longest path an extraction may use. A longer artwork path is skipped without writing anything,
// and the same limit is passed to extraction_path for attachments.
constexpr size_t kMaxExtractPath = 1024;

std::string latin1_name(const char* bytes, size_t n)
{
    // The name ends at its first zero byte within n. The buffer allows two UTF-8 bytes per Latin-1
    // byte plus one, and a non-positive conversion result gives an empty name.
    size_t len = strnlen(bytes, n);
    std::vector<uint8_t> out(len * 2 + 1);
    int w = latin1_to_utf8(out.data(), out.size(), reinterpret_cast<const uint8_t*>(bytes), len);
    return w > 0 ? std::string(out.begin(), out.begin() + w) : std::string();
}

std::string display_name(const AtomRecord& r)
{
    // An atom with an application name in uuidAppName is shown by that name, otherwise by its
    // four-character type.
    if (r.uuidAppName[0]) return latin1_name(r.uuidAppName.data(), 4);
    return latin1_name(r.name.data(), 4);
}

std::string item_name(const ToolState& s, int atom)
{
    // A data atom is named by the item that contains it, so callers can branch on "trkn", "covr"
    // and the like.
    int item = parent_atom(s, atom);
    return item >= 0 ? std::string(s.atoms[size_t(item)].type()) : std::string();
}

void print_hex(const std::vector<uint8_t>& v)
{
    std::printf("hex 0x");
    // Counting from 1 puts a space after every fourth byte: bytes 00 01 02 03 04 print as "hex
    // 0x00010203 04".
    for (size_t k = 1; k <= v.size(); ++k) {
        std::printf("%02X", v[k - 1]);
        if (k % 4 == 0) std::printf(" ");
        if (k % 16 == 0 && k > 16) std::printf("\n\t\t\t");
    }
    std::printf("\n");
}

// A file attachment of the tool's own uuid atom: description, suffix, mime type and data, each
// after its length.
struct Attachment {
    std::string description, suffix, mime;
    std::vector<uint8_t> data;
};

// The layout read is: a 32-bit big-endian length and the description, an 8-bit length and the
// suffix, an 8-bit length and the mime type, then a 32-bit length and the data. Any length
// reaching past the end gives no attachment. Because at never exceeds v.size(), v.size() - at
// cannot wrap.
std::optional<Attachment> parse_attachment(const std::vector<uint8_t>& v)
{
    size_t at = 0;
    auto take = [&](uint64_t n, auto& out) {
        if (n > v.size() - at) return false;
        out.assign(v.begin() + long(at), v.begin() + long(at + n));
        at += size_t(n);
        return true;
    };
    auto length8 = [&](uint64_t& n) { return at < v.size() ? (n = v[at++], true) : false; };
    auto length32 = [&](uint64_t& n) { return v.size() - at >= 4 ? (n = read_be32(v.data() + at), at += 4, true) : false; };
    Attachment a;
    uint64_t n = 0;
    if (!length32(n) || !take(n, a.description) || !length8(n) || !take(n, a.suffix) || !length8(n) || !take(n, a.mime)
        || !length32(n) || !take(n, a.data))
        return std::nullopt;
    return a;
}

} // namespace

void write_listing_bom()
{
    static std::atomic<bool> written{false};
    // The exchange returns the old value, so only the first call from any thread writes the three
    // mark bytes.
    if (!written.exchange(true)) std::fputs("\xEF\xBB\xBF", stdout);
}

void print_atom_tree(ToolState& s)
{
    write_listing_bom();
    bool unknownSeen = false;
    uint32_t freeTotal = 0;
    // The total is reset here because the loop adds to it; a repeated listing would otherwise
    // count the media data twice.
    s.mediaDataTotal = 0;
    for (int a : list_order(s)) {
        const AtomRecord& r = s.atoms[size_t(a)];
        // Level 1 gets no indent, and each deeper level adds four spaces after one: level 2 gets 5
        // spaces, level 3 gets 9.
        const std::string indent = r.level <= 1 ? std::string() : std::string(size_t(4 * (r.level - 1) + 1), ' ');
        const std::string name = display_name(r);
        const auto start = (unsigned long long)r.start;
        const auto size = (unsigned long long)atom_size(s, r);
        if (r.length == 1) {
            std::printf("%sAtom %s @ %llu of size: %llu (^), ends @ %llu\n", indent.c_str(), name.c_str(), start, size, start + size);
            std::printf("\t\t\t (^)denotes a 64-bit atom length\n");
        } else if (r.length == 0) {
            std::printf("%sAtom %s @ %llu of size: %llu (%llu*), ends @ %llu\n", indent.c_str(), name.c_str(), start, size, 0ull,
                (unsigned long long)s.sourceSize);
            std::printf("\t\t\t (*)denotes length of atom goes to End-of-File\n");
        } else if (r.atomClass == kPackedLanguageBox) {
            std::printf("%sAtom %s [%s] @ %llu of size: %llu, ends @ %llu\n", indent.c_str(), name.c_str(),
                unpack_language(r.packedLanguage).c_str(), start, size, start + size);
        } else if (r.atomClass == kUuidBox && r.uuidStyle != 0) {
            uuid_host u;
            std::memcpy(&u, r.name.data(), 16);
            std::printf("%sAtom uuid=", indent.c_str());
            uuid_print(u, false);
            if (r.uuidStyle == 2) std::printf("(VMuuid=%s)", name.c_str());
            std::printf(" @ %llu of size: %llu, ends @ %llu\n", start, size, start + size);
        } else if (r.atomClass == kUuidBox) {
            std::printf("%sAtom uuid=%s @ %llu of size: %llu, ends @ %llu\n", indent.c_str(), name.c_str(), start, size, start + size);
        } else {
            std::printf("%sAtom %s @ %llu of size: %llu, ends @ %llu", indent.c_str(), name.c_str(), start, size, start + size);
            if (r.containerKind == kUnknown) {
                std::printf("%s\t\t\t ~\n", std::string(r.level < 5 ? size_t(5 - r.level) : 0, '\t').c_str());
                unknownSeen = true;
            } else {
                std::printf("\n");
            }
        }
        if (r.is("free")) freeTotal += uint32_t(r.length);
        if (r.is("mdat")) {
            // A length over 100 is taken as is, and a length from 1 to 100 uses the extended
            // length. A length of 0 replaces the total with the rest of the file from this atom
            // instead of adding to it.
            if (r.length > 100) s.mediaDataTotal += r.length;
            else if (r.length >= 1) s.mediaDataTotal += r.extendedLength;
            else s.mediaDataTotal = s.sourceSize - r.start;
        }
    }
    if (unknownSeen) std::printf("\n ~ denotes an unknown atom\n");
    std::printf("%s\n", std::string(54, '-').c_str());
    // An empty source divides by 1, so both percentages print as 0 rather than dividing by zero.
    const double total = s.sourceSize ? double(s.sourceSize) : 1.0;
    std::printf("Total size: %llu bytes; ", (unsigned long long)s.sourceSize);
    std::printf("%i atoms total.\n", s.atomCount() - 1);
    // Clamped so that a media total larger than the file cannot wrap the unsigned subtraction.
    const uint64_t other = s.sourceSize - std::min(s.sourceSize, s.mediaDataTotal);
    std::printf("Media data: %llu bytes; %llu bytes all other atoms (%2.3lf%% atom overhead).\n",
        (unsigned long long)s.mediaDataTotal, (unsigned long long)other, double(other) * 100 / total);
    std::printf("Total free atom space: %u bytes; %2.3lf%% waste.", freeTotal, double(freeTotal) * 100 / total);
    if (freeTotal) {
        const PaddingFigures padding = compute_padding_figures(s);
        // Padding is shown only when free atoms exist and the writer would not reorganise the
        // file.
        if (!padding.reorganise) std::printf(" Padding available: %llu bytes.", (unsigned long long)padding.available);
    }
    if (s.trailingZeros) std::printf("\nGapless playback null space at end of file: %llu bytes.", (unsigned long long)s.trailingZeros);
    const std::string rule(54, '-');
    std::printf("\n%s\n%s\n", rule.c_str(), rule.c_str());
}

void print_atom_table(const ToolState& s)
{
    write_listing_bom();
    for (int i = 0; i < s.atomCount(); ++i) {
        const AtomRecord& r = s.atoms[size_t(i)];
        // Every record is printed by index, with its next link, which gives the list order the
        // other listings follow.
        std::printf("%i  -  Atom \"%.4s\" (level %u) has next atom at #%i\n", i, r.name.data(), unsigned(r.level), int(r.next));
    }
    std::printf("Total of %i atoms.\n", s.atomCount() - 1);
}

void print_item_data(const ToolState& s, int atom)
{
    const AtomRecord& r = s.atoms[size_t(atom)];
    // h is the size an atom must exceed to have a value, and v is the offset where the value
    // starts. They are 12 and 16 for a data atom, 16 and 20 for a uuid atom of style 0, and 36 for
    // both with any other uuid style.
    uint64_t h = 12, v = 16;
    if (r.atomClass == kUuidBox) {
        h = r.uuidStyle == 0 ? 16 : 36;
        v = r.uuidStyle == 0 ? 20 : 36;
    }
    if (atom_size(s, r) <= h) return;
    const std::vector<uint8_t> value = atom_bytes(s, r, v);
    const std::string text(value.begin(), value.end());
    const std::string item = item_name(s, atom);
    // The low 24 bits of the version-and-flags word are the data type code. The checks run in
    // order, so type 1 prints as text whatever the item, and the item rules that follow apply to
    // other types.
    const uint32_t type = r.versionFlags & 0xFFFFFF;
    if (type == 1) {
        std::printf("%s\n", text.c_str());
    } else if (item == "trkn" || item == "disk") {
        // A short value reads as zeros past its end.
        std::vector<uint8_t> v6 = value;
        v6.resize(std::max<size_t>(v6.size(), 6), 0);
        // The number is at offset 2 and the total at 4: 00 00 00 03 00 0C prints "3 of 12", and a
        // zero total prints the number alone.
        const uint16_t number = read_be16(v6.data() + 2), total = read_be16(v6.data() + 4);
        if (total) std::printf("%hu of %hu\n", number, total); else std::printf("%hu\n", number);
    } else if (item == "gnre") {
        std::vector<uint8_t> v2 = value;
        v2.resize(std::max<size_t>(v2.size(), 2), 0);
        // Only a value of at most two bytes is looked up. A longer value, or a number with no
        // name, prints as out of bound with its first two bytes.
        const char* name = value.size() <= 2 ? genre_name_of_number(read_be16(v2.data())) : nullptr;
        if (name) std::printf("%s\n", name); else std::printf(" out of bound value - %hu\n", read_be16(v2.data()));
    } else if (item == "purl" || item == "egid") {
        std::printf("%s\n", text.c_str());
    } else if (type == 21 && (value.size() == 1 || value.size() == 2 || value.size() == 4 || value.size() == 8)) {
        if (value.size() == 1) {
            const uint8_t b = value[0];
            if (item == "cpil" || item == "pcst" || item == "pgap") std::printf(b == 1 ? "true\n" : "false\n");
            else if (item == "stik") {
                const StikKind* k = stik_by_value(b);
                if (k) std::printf("%.*s\n", int(k->name.size()), k->name.data()); else std::printf("Unknown value: %hhu\n", b);
            } else if (item == "rtng") std::printf(b == 0 ? "Inoffensive\n" : b == 2 ? "Clean Content\n" : "Explicit Content\n");
            else std::printf("%hhu\n", b);
        } else if (value.size() == 2) {
            std::printf("%hu\n", read_be16(value.data()));
        } else if (value.size() == 4) {
            const uint32_t n = read_be32(value.data());
            if (item == "sfID") {
                const StoreFront* f = storefront_by_number(n);
                // A number missing from the storefront table prints as unknown, followed by the
                // number.
                if (f) std::printf("%.*s (%u)\n", int(f->name.size()), f->name.data(), n); else std::printf("Unknown (%u)\n", n);
            } else {
                std::printf("%u\n", n);
            }
        } else {
            std::printf("%llu\n", (unsigned long long)read_be64(value.data()));
        }
    } else if (type == 21 && (value.empty() || value.size() == 3)) {
        // nothing
    } else if (type == 88 && r.atomClass == kUuidBox && r.uuidStyle == 2) {
        // Prints only the attachment's suffix, mime type and description; a value that does not
        // parse prints nothing.
        if (auto a = parse_attachment(value))
            std::printf("FILE%s; mime-type=%s; description=%s\n", a->suffix.c_str(), a->mime.c_str(), a->description.c_str());
    } else {
        print_hex(value);
    }
}

void extract_cover_artwork(const ToolState& s, int atom, const std::string& base, int piece)
{
    // The caller numbers pieces from 1: base "song" with piece 2 gives "song_artwork_2" plus the
    // extension.
    std::string path = base + "_artwork_" + std::to_string(piece);
    if (path.size() > kMaxExtractPath) return;
    const std::vector<uint8_t> value = atom_bytes(s, s.atoms[size_t(atom)], 16);
    // Named by the test that decided what could be embedded.
    const int type = image_signature_type(value.data(), value.size());
    // Signature 14 gets .png and 13 gets .jpg; any other result leaves the name without an
    // extension.
    if (type == 14) path += ".png";
    else if (type == 13) path += ".jpg";
    std::FILE* f = create_file(path);
    if (!f) return;
    const bool ok = write_bytes(f, value);
    // A failed write or close removes the file, so no partial image is left behind.
    if (std::fclose(f) != 0 || !ok) {
        std::remove(path.c_str());
        return;
    }
    std::printf("Extracted artwork to file: %s\n", path.c_str());
}

void print_space_summary(ToolState& s)
{
    std::printf("---------------------------\n");
    const PaddingFigures padding = compute_padding_figures(s);
    std::printf("free atom space: %u\n", sum_atom_lengths(s, "free"));
    if (padding.reorganise) std::printf("padding available: 0 (reorg)\n");
    else std::printf("padding available: %llu bytes\n", (unsigned long long)padding.available);
    const int udta = find_atom(s, "moov.udta", FindOptions{});
    std::printf("user data space: %llu\n", udta >= 0 ? (unsigned long long)atom_size(s, s.atoms[size_t(udta)]) : 0ull);
    std::printf("media data space: %u\n", sum_atom_lengths(s, "mdat"));
}

void list_itunes_items(ToolState& s, const std::string& base, bool supplemental, int mode, int ilst)
{
    write_listing_bom();
    // A caller may pass the item list's index. Otherwise it is found through item_list_path, and a
    // file without a list prints nothing.
    if (ilst < 0) ilst = find_atom(s, item_list_path(s), FindOptions{});
    if (ilst < 0) return;
    int pieces = 0;
    const int ilstLevel = s.atoms[size_t(ilst)].level;
    // Following next links while the level stays deeper than the ilst's walks exactly its
    // descendants, in list order.
    for (int a = s.atoms[size_t(ilst)].next; a > 0 && s.atoms[size_t(a)].level > ilstLevel; a = s.atoms[size_t(a)].next) {
        const AtomRecord& r = s.atoms[size_t(a)];
        if (!r.is("data")) continue;
        const int item = parent_atom(s, a);
        if (item < 0) continue;
        const AtomRecord& it = s.atoms[size_t(item)];
        const uint32_t type = r.versionFlags & 0xFFFFFF;
        // Mode 1 prints data of types 0, 1 and 21 and counts cover pieces of any type. Mode 20
        // writes each cover piece to a file, numbered from 1 in list order.
        if (mode == 1 && (type == 0 || type == 1 || type == 21)) {
            if (it.is("----")) {
                // A freeform item prints only when the second record after it is a name atom. The
                // record directly after it is read as the mean, and their domain and name label
                // the value.
                const int mean = it.next, name = mean > 0 ? s.atoms[size_t(mean)].next : -1;
                if (name > 0 && s.atoms[size_t(name)].is("name")) {
                    std::printf("Atom \"%.4s\" [%s;%s] contains: ", it.name.data(), s.atoms[size_t(mean)].reverseDnsDomain.c_str(),
                        s.atoms[size_t(name)].reverseDnsName.c_str());
                    print_item_data(s, a);
                }
            } else if (it.is("covr")) {
                ++pieces;
            } else {
                std::printf("Atom \"%s\" contains: ", latin1_name(it.name.data(), 4).c_str());
                print_item_data(s, a);
            }
        } else if (it.is("covr")) {
            ++pieces;
            if (mode == 20) extract_cover_artwork(s, a, base, pieces);
        }
        // A data atom of 12 bytes or less has no value, so a bare newline ends its line.
        if (r.length <= 12) std::printf("\n");
    }
    if (mode == 1 && pieces == 1) std::printf("Atom \"covr\" contains: %i piece of artwork\n", pieces);
    if (mode == 1 && pieces > 1) std::printf("Atom \"covr\" contains: %i pieces of artwork\n", pieces);
    if (supplemental) print_space_summary(s);
}

void extract_uuid_attachment(const ToolState& s, int atom, const std::string& outBase)
{
    const AtomRecord& r = s.atoms[size_t(atom)];
    std::string base = outBase;
    // Without an output base, the source path minus its extension is used. A last dot that comes
    // before the last slash belongs to a folder name, so "dir.v2/movie" keeps its whole path and a
    // warning is printed.
    if (base.empty()) {
        const size_t slash = s.sourcePath.rfind('/');
        const size_t dot = s.sourcePath.rfind('.');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
            std::printf("VM warning: a file extension for the input file was not found.\n\tGlobbing onto original filename...\n");
            base = s.sourcePath;
        } else {
            base = s.sourcePath.substr(0, dot);
        }
    }
    // The attachment starts 36 bytes into the atom; one that does not parse is skipped without a
    // message.
    const std::optional<Attachment> a = parse_attachment(atom_bytes(s, r, 36));
    if (!a) return;
    // The name's pieces come from the file: they must not reach outside the base's folder.
    const std::string appName = latin1_name(r.uuidAppName.data(), 4);
    const auto app = safe_name_piece(appName), suffix = safe_name_piece(a->suffix);
    // Both name pieces must pass safe_name_piece, and the whole path must pass extraction_path
    // with the length limit, giving "<base>-<app>-uuid<suffix>". Otherwise a warning goes to
    // standard error.
    const auto path = app && suffix ? extraction_path(base, "-" + *app + "-uuid" + *suffix, kMaxExtractPath) : std::nullopt;
    if (!path) {
        std::fprintf(stderr, "VornMP4 warning: the name of the uuid=%s attachment is not a safe file name; skipping.\n",
            appName.c_str());
        return;
    }
    if (!write_new_file(*path, a->data)) return;
    std::printf("Extracted uuid=%s attachment (mime-type=%s) to file: %s\n", appName.c_str(), a->mime.c_str(), path->c_str());
}

void list_uuid_atoms(ToolState& s, int mode, const std::string& outBase)
{
    write_listing_bom();
    // Only uuid atoms among the descendants of the first moov.udta.meta are considered, walked by
    // next links while deeper than that meta.
    const int meta = find_atom(s, "moov.udta.meta", FindOptions{});
    if (meta < 0) return;
    const int level = s.atoms[size_t(meta)].level;
    for (int a = s.atoms[size_t(meta)].next; a > 0 && s.atoms[size_t(a)].level > level; a = s.atoms[size_t(a)].next) {
        const AtomRecord& r = s.atoms[size_t(a)];
        if (r.atomClass != kUuidBox) continue;
        // Mode 21 extracts style-2 atoms of data type 88. Mode 1 prints style-2 atoms with their
        // application name and style-0 atoms by type. Any other style or mode is passed over.
        if (r.uuidStyle == 2 && mode == 21) {
            if ((r.versionFlags & 0xFFFFFF) == 88) extract_uuid_attachment(s, a, outBase);
        } else if (r.uuidStyle == 2 && mode == 1) {
            uuid_host u;
            std::memcpy(&u, r.name.data(), 16);
            std::printf("Atom uuid=");
            uuid_print(u, false);
            std::printf(" (VM uuid for \"%s\") contains: ", latin1_name(r.uuidAppName.data(), 4).c_str());
            print_item_data(s, a);
        } else if (r.uuidStyle == 0 && mode == 1) {
            std::printf("Atom uuid=\"%s\" contains: ", latin1_name(r.name.data(), 4).c_str());
            print_item_data(s, a);
        }
    }
}

namespace {

struct AutoText {
    std::string utf8;
    bool utf16 = false;
};

// Bytes [from, to) as UTF-8: converted when they begin with the UTF-16 big-endian mark FE FF.
AutoText auto_text(const std::vector<uint8_t>& bytes, size_t from, size_t to)
{
    // Bounds that run past the vector, or are reversed, give an empty text instead of reading
    // outside it.
    if (to > bytes.size() || from > to) from = to = 0;
    const uint8_t* t = bytes.data() + from;
    const size_t n = to - from;
    if (n >= 2 && t[0] == 0xFE && t[1] == 0xFF) {
        // Three output bytes per input byte is more room than any converted UTF-16 unit needs.
        std::vector<uint8_t> utf8(n * 3 + 1);
        const int w = utf16be_to_utf8(utf8.data(), utf8.size(), t + 2, n - 2);
        return {w > 0 ? std::string(utf8.begin(), utf8.begin() + w) : std::string(), true};
    }
    return {std::string(t, t + n), false};
}

// A text from `from` to its terminator (a zero byte, or a zero 16-bit unit after FE FF);
// `next` is set past the terminator.
AutoText terminated_text(const std::vector<uint8_t>& b, size_t from, size_t& next)
{
    size_t end = from;
    // A UTF-16 text is scanned in two-byte steps from after the mark until a zero unit. For plain
    // bytes 'A' 'B' 0 'C' starting at 0, the text is "AB" and next is 3. With no terminator, next
    // stops at the end of the vector.
    if (b.size() >= from + 2 && b[from] == 0xFE && b[from + 1] == 0xFF) {
        end = from + 2;
        while (end + 1 < b.size() && (b[end] || b[end + 1])) end += 2;
        next = std::min(b.size(), end + 2);
    } else {
        while (end < b.size() && b[end]) ++end;
        next = std::min(b.size(), end + 1);
    }
    return auto_text(b, from, std::min(end, b.size()));
}

// The bracketed form of the assets: " (utf8)] : text".
void print_asset_text(const std::vector<uint8_t>& b, size_t from, size_t to)
{
    while (to > from && to <= b.size() && b[to - 1] == 0) --to; // the terminator
    const AutoText text = auto_text(b, from, to);
    std::printf(text.utf16 ? " (utf16)] : %s" : " (utf8)] : %s", text.utf8.c_str());
}

std::string four_chars(const std::vector<uint8_t>& b, size_t at)
{
    return at + 4 <= b.size() ? std::string(b.begin() + long(at), b.begin() + long(at + 4)) : std::string();
}

double fixed_16_16(const std::vector<uint8_t>& b, size_t at)
{
    // Signed 16.16 fixed point: 0x00018000 reads as 1.5 and 0xFFFF8000 as -0.5. Fewer than four
    // remaining bytes read as 0.
    return at + 4 <= b.size() ? double(int32_t(read_be32(b.data() + at))) / 65536.0 : 0.0;
}

void print_location(const std::vector<uint8_t>& b)
{
    // The layout read is: the language at 12, a terminated place name from 14, a role byte, then
    // longitude, latitude and altitude as 16.16 values, then terminated body and notes texts. The
    // caller ensures 14 bytes.
    std::printf("[lang=%s] ", unpack_language(read_be16(b.data() + 12)).c_str());
    size_t at = 14;
    // at is passed both as the start and as the out position, so it moves past the place name's
    // terminator.
    const AutoText place = terminated_text(b, at, at);
    std::printf(place.utf16 ? "(utf16) Location: %s" : "(utf8) Location: %s", place.utf8.c_str());
    const unsigned role = at < b.size() ? b[at] : 0;
    static const char* const roles[] = {" (Role: shooting location) ", " (Role: real location) ", " (Role: fictional location) "};
    // Roles 0 to 2 have names. A missing role byte reads as 0, and any higher value prints as
    // reserved.
    std::printf("%s", role < 3 ? roles[role] : " (Role: [reserved]) ");
    ++at;
    std::printf("[Long %lf", fixed_16_16(b, at));
    std::printf(" Lat %lf", fixed_16_16(b, at + 4));
    std::printf(" Alt %lf ", fixed_16_16(b, at + 8));
    at += 12;
    if (at < b.size()) std::printf(" Body: %s", terminated_text(b, at, at).utf8.c_str());
    std::printf("]");
    if (at < b.size()) std::printf(" Notes: %s", terminated_text(b, at, at).utf8.c_str());
    std::printf("\n");
}

void print_keywords(const std::vector<uint8_t>& b)
{
    // The caller ensures 15 bytes, so the count at 14 is readable. Each keyword is a length byte
    // followed by that many bytes, with the length cut to what remains, and the loop stops at the
    // end of the data even if the count says more.
    const unsigned count = b[14];
    std::printf("[Keyword count=%u", count);
    std::printf(" lang=%s]", unpack_language(read_be16(b.data() + 12)).c_str());
    size_t at = 15;
    for (unsigned k = 0; k < count && at < b.size(); ++k) {
        const size_t n = std::min<size_t>(b[at], b.size() - at - 1);
        const AutoText text = auto_text(b, at + 1, at + 1 + n);
        std::printf(text.utf16 ? " (utf16): %s" : " (utf8): %s", text.utf8.c_str());
        at += 1 + n;
    }
    std::printf("\n");
}

} // namespace

void print_user_data_atom(ToolState& s, unsigned track, int atom, bool header)
{
    const AtomRecord& r = s.atoms[size_t(atom)];
    const std::string name = display_name(r);
    // b holds the whole atom from its start, so asset fields are read at their offsets in the
    // atom: the language at 12 and the text at 14.
    const std::vector<uint8_t> b = atom_bytes(s, r, 0);
    auto print_header = [&] {
        if (header && track) std::printf("User data; level: track=%u; atom \"%s\" ", track, name.c_str());
        else if (header) std::printf("User data; level: movie; atom \"%s\" ", name.c_str());
        else std::printf("User data \"%s\" ", name.c_str());
    };
    // The seven text assets share one layout, language then text. The first matching kind prints
    // and returns, and an atom under 14 bytes gets no output.
    for (const char* kind : {"titl", "dscp", "cprt", "perf", "auth", "gnre", "albm"}) {
        if (!r.is(kind) || b.size() < 14) continue;
        print_header();
        std::printf("[lang=%s", unpack_language(read_be16(b.data() + 12)).c_str());
        size_t end = b.size();
        unsigned albumTrack = 0;
        // An album whose last byte is not zero has that byte taken as its track number and cut
        // from the text: a final byte 05 prints "Track: 5".
        if (r.is("albm") && b.back() != 0) {
            albumTrack = b.back();
            --end;
        }
        print_asset_text(b, 14, end);
        if (albumTrack) std::printf("  |  Track: %u", albumTrack);
        std::printf("\n");
        return;
    }
    if (r.is("kywd") && b.size() >= 15) {
        print_header();
        print_keywords(b);
    } else if (r.is("loci") && b.size() >= 14) {
        print_header();
        print_location(b);
    } else if (r.is("rtng") && b.size() >= 22) {
        print_header();
        std::printf("[Rating Entity=%s", four_chars(b, 12).c_str());
        std::printf(" | Criteria=%s", four_chars(b, 16).c_str());
        std::printf(" lang=%s", unpack_language(read_be16(b.data() + 20)).c_str());
        print_asset_text(b, 22, b.size());
        std::printf("\n");
    } else if (r.is("clsf") && b.size() >= 20) {
        print_header();
        std::printf("[Classification Entity=%s", four_chars(b, 12).c_str());
        std::printf(" | Index=%u", unsigned(read_be16(b.data() + 16)));
        std::printf(" lang=%s", unpack_language(read_be16(b.data() + 18)).c_str());
        print_asset_text(b, 20, b.size());
        std::printf("\n");
    } else if (r.is("hnti") && r.next > 0 && s.atoms[size_t(r.next)].level > r.level) {
        const AtomRecord& child = s.atoms[size_t(r.next)];
        const std::vector<uint8_t> c = atom_bytes(s, child, 8);
        print_header();
        std::printf("for %s:\n%s", display_name(child).c_str(), std::string(c.begin(), c.end()).c_str());
    } else if (r.is("yrrc") && b.size() >= 14) {
        print_header();
        std::printf(": %u\n", unsigned(read_be16(b.data() + 12)));
    } else if (r.is("name") && b.size() >= 8) {
        print_header();
        std::printf(": %s\n", std::string(b.begin() + 8, b.end()).c_str());
    }
}

void list_movie_user_data(ToolState& s, bool header)
{
    write_listing_bom();
    const int udta = find_atom(s, "moov.udta", FindOptions{});
    if (udta >= 0)
        for (int n = 1, c; (c = child_count_or_nth(s, udta, n)) >= 0; ++n) print_user_data_atom(s, 0, c, header);
    list_id32_tags(s);
    list_uuid_atoms(s, 1);
}

void list_all_user_data(ToolState& s)
{
    write_listing_bom();
    // Track udta children come first, each labelled with its track number from 1, then the
    // movie's. The mark is already written by then, so the inner calls do not write it again.
    const int tracks = track_count_or_find(s, 0, {});
    for (int t = 1; t <= tracks; ++t) {
        const int udta = find_atom(s, "moov.trak[" + std::to_string(t) + "].udta", FindOptions{});
        if (udta < 0) continue;
        for (int n = 1, c; (c = child_count_or_nth(s, udta, n)) >= 0; ++n) print_user_data_atom(s, unsigned(t), c, true);
    }
    list_movie_user_data(s, true);
}

uint32_t sum_atom_lengths(const ToolState& s, std::string_view name)
{
    uint32_t sum = 0;
    for (int a : list_order(s)) {
        const AtomRecord& r = s.atoms[size_t(a)];
        if (!r.is(name)) continue;
        // Length 1 uses the extended length and 0 uses the rest of the file. Each length is cut to
        // 32 bits, and so is the sum.
        sum += r.length == 1 ? uint32_t(r.extendedLength) : r.length == 0 ? uint32_t(s.sourceSize - r.start) : uint32_t(r.length);
    }
    return sum;
}

std::string format_duration(double x)
{
    // The figure comes from the file: keep it where the conversion to whole seconds is defined.
    if (!(x >= 0)) x = 0;
    x = std::min(x, 9.2e18);
    const uint64_t secs = uint64_t(x);
    // 3725.5 gives h 1, m 2 and r 5, printed as "01:02:05" and then ".50", so "01:02:05.50". Zero
    // minutes or seconds print a bare 0, so 60.25 gives "01:0.25".
    const uint64_t h = secs / 3600, m = (secs - 3600 * h) / 60, r = secs % 60;
    char part[32];
    std::string text;
    if (h) {
        std::snprintf(part, sizeof part, "%02llu:", (unsigned long long)h);
        text += part;
    }
    if (m) std::snprintf(part, sizeof part, "%02llu:", (unsigned long long)m);
    else std::snprintf(part, sizeof part, "0:");
    text += part;
    if (r) std::snprintf(part, sizeof part, "%02llu", (unsigned long long)r);
    else std::snprintf(part, sizeof part, "0");
    text += part;
    std::snprintf(part, sizeof part, "%.2lf", x - double(secs));
    text += part + 1; // without the leading "0"
    return text;
}

} // namespace vorn::mp4_tool
