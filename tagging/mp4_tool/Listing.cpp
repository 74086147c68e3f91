#include "tagging/mp4_tool/Listing.h"

#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/SourceFile.h"
#include "tagging/mp4_tool/Tables.h"
#include "tagging/mp4_tool/Uuid.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vorn::mp4_tool {

namespace {

constexpr size_t kMaxExtractPath = 1024;

std::string latin1_name(const char* bytes, size_t n)
{
    size_t len = strnlen(bytes, n);
    std::vector<uint8_t> out(len * 2 + 1);
    int w = latin1_to_utf8(out.data(), out.size(), reinterpret_cast<const uint8_t*>(bytes), len);
    return w > 0 ? std::string(out.begin(), out.begin() + w) : std::string();
}

std::string display_name(const AtomRecord& r)
{
    if (r.uuidAppName[0]) return latin1_name(r.uuidAppName.data(), 4);
    return latin1_name(r.name.data(), 4);
}

// The bytes of an atom from `offset` to its end, read from the source (or the record's payload).
std::vector<uint8_t> atom_bytes(const ToolState& s, const AtomRecord& r, uint64_t offset)
{
    const uint64_t size = atom_size(s, r);
    if (size <= offset || size > (uint64_t(1) << 30)) return {};
    std::vector<uint8_t> bytes(size_t(size - offset));
    SourceFile f(s.sourcePath);
    if (!f.readAt(r.start + offset, bytes.data(), bytes.size())) return {};
    return bytes;
}

std::string item_name(const ToolState& s, int atom)
{
    int item = parent_atom(s, atom);
    return item >= 0 ? std::string(s.atoms[size_t(item)].type()) : std::string();
}

void print_hex(const std::vector<uint8_t>& v)
{
    std::printf("hex 0x");
    for (size_t k = 1; k <= v.size(); ++k) {
        std::printf("%02X", v[k - 1]);
        if (k % 4 == 0) std::printf(" ");
        if (k % 16 == 0 && k > 16) std::printf("\n\t\t\t");
    }
    std::printf("\n");
}

// A file attachment: description, suffix, mime type and data, each with its length.
void print_attachment(const std::vector<uint8_t>& v)
{
    size_t at = 0;
    auto take = [&](size_t n, std::string& out) {
        if (at + n > v.size()) return false;
        out.assign(v.begin() + long(at), v.begin() + long(at + n));
        at += n;
        return true;
    };
    std::string description, suffix, mime;
    if (v.size() < 4) return;
    const size_t n = read_be32(v.data());
    at = 4;
    if (!take(n, description) || at >= v.size() || !take(v[at++], suffix) || at >= v.size() || !take(v[at++], mime)) return;
    std::printf("FILE%s; mime-type=%s; description=%s\n", suffix.c_str(), mime.c_str(), description.c_str());
}

} // namespace

void write_listing_bom()
{
    static std::atomic<bool> written{false};
    if (!written.exchange(true)) std::fputs("\xEF\xBB\xBF", stdout);
}

void print_atom_tree(ToolState& s)
{
    write_listing_bom();
    bool unknownSeen = false;
    uint32_t freeTotal = 0;
    s.mediaDataTotal = 0;
    for (int a : list_order(s)) {
        const AtomRecord& r = s.atoms[size_t(a)];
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
            if (r.length > 100) s.mediaDataTotal += r.length;
            else if (r.length >= 1) s.mediaDataTotal += r.extendedLength;
            else s.mediaDataTotal = s.sourceSize - r.start;
        }
    }
    if (unknownSeen) std::printf("\n ~ denotes an unknown atom\n");
    std::printf("%s\n", std::string(54, '-').c_str());
    const double total = s.sourceSize ? double(s.sourceSize) : 1.0;
    std::printf("Total size: %llu bytes; ", (unsigned long long)s.sourceSize);
    std::printf("%i atoms total.\n", s.atomCount() - 1);
    const uint64_t other = s.sourceSize - std::min(s.sourceSize, s.mediaDataTotal);
    std::printf("Media data: %llu bytes; %llu bytes all other atoms (%2.3lf%% atom overhead).\n",
        (unsigned long long)s.mediaDataTotal, (unsigned long long)other, double(other) * 100 / total);
    std::printf("Total free atom space: %u bytes; %2.3lf%% waste.", freeTotal, double(freeTotal) * 100 / total);
}

void print_atom_table(const ToolState& s)
{
    write_listing_bom();
    for (int i = 0; i < s.atomCount(); ++i) {
        const AtomRecord& r = s.atoms[size_t(i)];
        std::printf("%i  -  Atom \"%.4s\" (level %u) has next atom at #%i\n", i, r.name.data(), unsigned(r.level), int(r.next));
    }
    std::printf("Total of %i atoms.\n", s.atomCount() - 1);
}

void print_item_data(const ToolState& s, int atom)
{
    const AtomRecord& r = s.atoms[size_t(atom)];
    uint64_t h = 12, v = 16;
    if (r.atomClass == kUuidBox) {
        h = r.uuidStyle == 0 ? 16 : 36;
        v = r.uuidStyle == 0 ? 20 : 36;
    }
    if (atom_size(s, r) <= h) return;
    const std::vector<uint8_t> value = atom_bytes(s, r, v);
    const std::string text(value.begin(), value.end());
    const std::string item = item_name(s, atom);
    const uint32_t type = r.versionFlags & 0xFFFFFF;
    if (type == 1) {
        std::printf("%s\n", text.c_str());
    } else if ((item == "trkn" || item == "disk") && value.size() >= 6) {
        const uint16_t number = read_be16(value.data() + 2), total = read_be16(value.data() + 4);
        if (total) std::printf("%hu of %hu\n", number, total); else std::printf("%hu\n", number);
    } else if (item == "gnre" && value.size() >= 2) {
        const char* name = value.size() <= 2 ? genre_name_of_number(read_be16(value.data())) : nullptr;
        if (name) std::printf("%s\n", name); else std::printf(" out of bound value - %hu\n", read_be16(value.data()));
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
        print_attachment(value);
    } else {
        print_hex(value);
    }
}

void extract_cover_artwork(const ToolState& s, int atom, const std::string& base, int piece)
{
    std::string path = base + "_artwork_" + std::to_string(piece);
    if (path.size() > kMaxExtractPath) return;
    const std::vector<uint8_t> value = atom_bytes(s, s.atoms[size_t(atom)], 16);
    static const uint8_t png[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (value.size() >= 8 && std::memcmp(value.data(), png, 8) == 0) path += ".png";
    else if (value.size() >= 4 && value[0] == 0xFF && value[1] == 0xD8 && value[2] == 0xFF && (value[3] == 0xE0 || value[3] == 0xE1))
        path += ".jpg";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    const bool ok = std::fwrite(value.data(), 1, value.size(), f) == value.size();
    if (std::fclose(f) != 0 || !ok) {
        std::remove(path.c_str());
        return;
    }
    std::printf("Extracted artwork to file: %s\n", path.c_str());
}

void list_itunes_items(ToolState& s, const std::string& base, int mode, int ilst)
{
    write_listing_bom();
    if (ilst < 0) ilst = find_atom(s, "moov.udta.meta.ilst", FindOptions{});
    if (ilst < 0) return;
    int pieces = 0;
    const int ilstLevel = s.atoms[size_t(ilst)].level;
    for (int a = s.atoms[size_t(ilst)].next; a > 0 && s.atoms[size_t(a)].level > ilstLevel; a = s.atoms[size_t(a)].next) {
        const AtomRecord& r = s.atoms[size_t(a)];
        if (!r.is("data")) continue;
        const int item = parent_atom(s, a);
        if (item < 0) continue;
        const AtomRecord& it = s.atoms[size_t(item)];
        const uint32_t type = r.versionFlags & 0xFFFFFF;
        if (mode == 1 && (type == 0 || type == 1 || type == 21)) {
            if (it.is("----")) {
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
        if (r.length <= 12) std::printf("\n");
    }
    if (mode == 1 && pieces == 1) std::printf("Atom \"covr\" contains: %i piece of artwork\n", pieces);
    if (mode == 1 && pieces > 1) std::printf("Atom \"covr\" contains: %i pieces of artwork\n", pieces);
}

void list_uuid_atoms(ToolState& s, int mode)
{
    write_listing_bom();
    const int meta = find_atom(s, "moov.udta.meta", FindOptions{});
    if (meta < 0 || mode != 1) return;
    const int level = s.atoms[size_t(meta)].level;
    for (int a = s.atoms[size_t(meta)].next; a > 0 && s.atoms[size_t(a)].level > level; a = s.atoms[size_t(a)].next) {
        const AtomRecord& r = s.atoms[size_t(a)];
        if (r.atomClass != kUuidBox) continue;
        if (r.uuidStyle == 2) {
            uuid_host u;
            std::memcpy(&u, r.name.data(), 16);
            std::printf("Atom uuid=");
            uuid_print(u, false);
            std::printf(" (VM uuid for \"%s\") contains: ", latin1_name(r.uuidAppName.data(), 4).c_str());
            print_item_data(s, a);
        } else if (r.uuidStyle == 0) {
            std::printf("Atom uuid=\"%s\" contains: ", latin1_name(r.name.data(), 4).c_str());
            print_item_data(s, a);
        }
    }
}

namespace {

// A text that may be UTF-16 big-endian after FE FF; prints the bracketed label and the text.
void print_asset_text(const std::vector<uint8_t>& bytes, size_t from, size_t to)
{
    if (to > bytes.size() || from > to) from = to = 0;
    const uint8_t* t = bytes.data() + from;
    size_t n = to - from;
    if (n >= 2 && t[0] == 0xFE && t[1] == 0xFF) {
        std::vector<uint8_t> utf8(n * 3 + 1);
        int w = utf16be_to_utf8(utf8.data(), utf8.size(), t + 2, n - 2);
        std::string text = w > 0 ? std::string(utf8.begin(), utf8.begin() + w) : std::string();
        std::printf(" (utf16)] : %s", text.c_str());
    } else {
        std::string text(t, t + n);
        std::printf(" (utf8)] : %s", text.c_str());
    }
}

} // namespace

void print_user_data_atom(ToolState& s, unsigned track, int atom, bool header)
{
    const AtomRecord& r = s.atoms[size_t(atom)];
    const std::string name = display_name(r);
    const std::vector<uint8_t> b = atom_bytes(s, r, 0);
    auto print_header = [&] {
        if (header && track) std::printf("User data; level: track=%u; atom \"%s\" ", track, name.c_str());
        else if (header) std::printf("User data; level: movie; atom \"%s\" ", name.c_str());
        else std::printf("User data \"%s\" ", name.c_str());
    };
    for (const char* kind : {"titl", "dscp", "cprt", "perf", "auth", "gnre", "albm"}) {
        if (!r.is(kind) || b.size() < 14) continue;
        print_header();
        std::printf("[lang=%s", unpack_language(read_be16(b.data() + 12)).c_str());
        size_t end = b.size();
        unsigned albumTrack = 0;
        if (r.is("albm") && b.back() != 0) {
            albumTrack = b.back();
            --end;
        }
        while (end > 14 && b[end - 1] == 0) --end; // the terminator
        print_asset_text(b, 14, end);
        if (albumTrack) std::printf("  |  Track: %u", albumTrack);
        std::printf("\n");
        return;
    }
    if (r.is("yrrc") && b.size() >= 14) {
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
    list_uuid_atoms(s, 1);
}

void list_all_user_data(ToolState& s)
{
    write_listing_bom();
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
        sum += r.length == 1 ? uint32_t(r.extendedLength) : r.length == 0 ? uint32_t(s.sourceSize - r.start) : uint32_t(r.length);
    }
    return sum;
}

std::string format_duration(double x)
{
    const uint64_t secs = uint64_t(x);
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
