/*
 * Prints the ID3 tags held in ID32 atoms and writes embedded pictures and objects out to files.
 * list_id32_tags walks the file-level, movie-level and per-track meta atoms, keeps those with an
 * ID32 handler, parses each ID32 child and prints it with print_id32_tag. print_frame formats one
 * frame by its type, reading fields through bytes_of so that a missing field reads as empty.
 * extract_id3_objects expects an atom whose tag is already parsed. It builds a file name per APIC
 * or GEOB frame from values checked by safe_name_piece, then writes each as a new file.
 */
#include "tagging/mp4_tool/Id32Listing.h"

#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/ExtractName.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/Id32Frames.h"
#include "tagging/mp4_tool/Id32Tags.h"
#include "tagging/mp4_tool/Id3Text.h"
#include "tagging/mp4_tool/Listing.h"
#include "tagging/mp4_tool/Tables.h"

#include <algorithm>
#include <cstdio>

namespace vorn::mp4_tool {

namespace {

// Passed to extraction_path as the limit on the path it builds.
constexpr size_t kMaxObjectPath = 8192;

// A missing field yields a shared empty vector, so callers can test `empty()` or take `data()`
// without a null check.
const std::vector<uint8_t>& bytes_of(const Id3Frame& f, int32_t kind)
{
    static const std::vector<uint8_t> none;
    const Id3Field* field = f.field(kind);
    return field ? field->bytes : none;
}

// Reads the field as Latin-1 whatever the frame's encoding byte says.
std::string latin1_text(const Id3Frame& f, int32_t kind) { return id3_text_to_utf8(bytes_of(f, kind), kLatin1); }
// Uses the frame's own encoding; a field that cannot be converted gives an empty text.
std::string encoded_text(const Id3Frame& f, int32_t kind) { return field_as_utf8(f, kind).value_or(std::string()); }

// Raw field bytes go to standard output unchanged, with no conversion.
void print_raw(const std::vector<uint8_t>& bytes) { write_bytes(stdout, bytes); }

// A text in the frame's encoding; an unknown encoding is named instead.
void print_text_field(const Id3Frame& f, const std::vector<uint8_t>& text, bool newline)
{
    const uint8_t encoding = f.encoding();
    // Encodings above kUtf8 are not converted; the encoding value is printed in hex instead of the
    // text.
    if (encoding > kUtf8) {
        std::printf("(unknown type: 0x%X", encoding);
    } else {
        const std::string utf8 = id3_text_to_utf8(text, encoding);
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    }
    if (newline) std::printf("\n");
}

// One string of a text frame, with the marks of TPRO and TCOP and the genre names of TCON.
void print_text_string(const Id3Frame& f, const std::vector<uint8_t>& text)
{
    const std::string_view id = f.id();
    // These two identifiers get a leading mark printed before the text.
    if (id == "TPRO") std::printf("\xE2\x84\x97 ");
    if (id == "TCOP") std::printf("\xC2\xA9 ");
    if (id == "TCON" && f.encoding() <= kUtf8) {
        const std::string utf8 = id3_text_to_utf8(text, f.encoding());
        size_t digits = 0;
        while (digits < utf8.size() && digits < 3 && utf8[digits] >= '0' && utf8[digits] <= '9') ++digits;
        if (digits > 0) {
            // When id3_genre_name has no name for the number, the text is printed as it stands.
            if (const char* genre = id3_genre_name(std::stoi(utf8.substr(0, digits)))) {
                std::printf("%s", genre);
                return;
            }
        }
    }
    print_text_field(f, text, false);
}

void print_text_frame(const Id3Frame& f)
{
    const Id3Field* t = f.field(kFieldText);
    if (!t) return;
    const char* name = encoding_name(f.encoding(), t->bytes);
    // A single string prints bare. Further strings in `nextStrings` turn the output into a quoted
    // list in braces, with the first string leading.
    if (t->nextStrings.empty()) {
        std::printf("(%s) : ", name);
        print_text_string(f, t->bytes);
        std::printf("\n");
        return;
    }
    std::printf("(%s) : { ", name);
    std::printf("\"");
    print_text_string(f, t->bytes);
    for (const std::vector<uint8_t>& more : t->nextStrings) {
        std::printf("\", \"");
        print_text_string(f, more);
    }
    std::printf("\" }\n");
}

uint64_t counter_of(const Id3Frame& f, size_t& width)
{
    const std::vector<uint8_t>& c = bytes_of(f, kFieldCounter);
    width = c.size();
    // Counters of up to 4 bytes use syncsafe_decode and longer ones use syncsafe_decode_long;
    // `width` tells the caller which printf format fits.
    return c.size() <= 4 ? syncsafe_decode(c.data(), c.size()) : syncsafe_decode_long(c.data(), c.size());
}

void print_counter(const Id3Frame& f, const char* four, const char* longer)
{
    size_t width = 0;
    const uint64_t count = counter_of(f, width);
    // Counters wider than 4 bytes print with the 64-bit format; others are narrowed to unsigned.
    if (width > 4) std::printf(longer, (unsigned long long)count);
    else std::printf(four, unsigned(count));
}

void print_data_length(const Id3Frame& f)
{
    const unsigned length = unsigned(bytes_of(f, kFieldData).size());
    // For a compressed frame, the stored frame length is shown next to the data length.
    if (f.frameFlags & kFrameCompressed) std::printf("]) : %u bytes (%u compressed)\n", length, f.frameLength);
    else std::printf("]) : %u bytes\n", length);
}

void print_frame(const Id3Frame& f)
{
    const std::string id(f.id());
    const std::string_view description = frame_row(f.frameEnum).description;
    // The group symbol is shown for any grouped frame except a GRID frame, which carries its
    // symbol as a field.
    if ((f.frameFlags & kFrameGrouped) && f.frameType != kTypeGroupId)
        std::printf(" Tag: %s GID=0x%02X \"%.*s\" ", id.c_str(), f.groupSymbol, int(description.size()), description.data());
    else
        std::printf(" Tag: %s \"%.*s\" ", id.c_str(), int(description.size()), description.data());
    switch (f.frameType) {
    case kTypeText: print_text_frame(f); break;
    case kTypeUserText: std::printf("(user-defined text frame) %u fields\n", f.fieldCount()); break;
    case kTypeUrl: std::printf("(url frame) : %s\n%u fields\n", latin1_text(f, kFieldUrl).c_str(), f.fieldCount()); break;
    case kTypeUserUrl: std::printf("(user-defined url frame) %u fields\n", f.fieldCount()); break;
    case kTypeFileId: {
        const std::vector<uint8_t>& data = bytes_of(f, kFieldData);
        const std::string owner = latin1_text(f, kFieldOwner);
        if (std::all_of(data.begin(), data.end(), [](uint8_t c) { return c >= 32 && c <= 126; })) {
            std::printf("(owner='%s') : %s\n", owner.c_str(), std::string(data.begin(), data.end()).c_str());
        } else {
            std::printf("(owner='%s') : 0x", owner.c_str());
            for (uint8_t b : data) std::printf("%02X", b);
            std::printf("\n");
        }
        break;
    }
    case kTypeCdId: {
        const std::vector<uint8_t>& data = bytes_of(f, kFieldData);
        if (data.size() < 16)
            std::printf("(Music CD Identifier) : Unknown format (less then 16 bytes).\n   Hex: 0x");
        else
            std::printf("(Music CD Identifier) : Entries for %u tracks + leadout track.\n   Hex: 0x", unsigned(data.size() / 8 - 1));
        // The hex dump puts a space after every fourth byte.
        for (size_t i = 0; i < data.size(); ++i) std::printf(i % 4 == 3 ? "%02X " : "%02X", data[i]);
        std::printf("\n");
        break;
    }
    case kTypeDescribedText:
        std::printf("(%s, lang=%s, desc[", encoding_name(f.encoding(), bytes_of(f, kFieldDescription)),
            latin1_text(f, kFieldLanguage).c_str());
        print_text_field(f, bytes_of(f, kFieldDescription), false);
        std::printf("]) : ");
        print_text_field(f, bytes_of(f, kFieldText), true);
        break;
    case kTypePicture: {
        const std::vector<uint8_t>& type = bytes_of(f, kFieldPictureType);
        // A missing picture type byte prints as 0; a value beyond the table prints with an empty
        // name.
        const uint8_t picture = type.empty() ? 0 : type[0];
        const std::string_view name = picture < picture_type_count() ? picture_type(picture).name : std::string_view();
        std::printf("(type=0x%02X-'%.*s', mimetype=%s, %s, desc[", picture, int(name.size()), name.data(),
            latin1_text(f, kFieldMimeType).c_str(), encoding_name(f.encoding(), bytes_of(f, kFieldDescription)));
        print_text_field(f, bytes_of(f, kFieldDescription), false);
        print_data_length(f);
        break;
    }
    case kTypeObject:
        std::printf("(filename=");
        print_text_field(f, bytes_of(f, kFieldFileName), false);
        std::printf(", mimetype=%s, desc[", latin1_text(f, kFieldMimeType).c_str());
        print_text_field(f, bytes_of(f, kFieldDescription), false);
        print_data_length(f);
        break;
    case kTypeGroupId: {
        const std::vector<uint8_t>& symbol = bytes_of(f, kFieldGroupSymbol);
        std::printf("(owner='%s') : 0x%02X", latin1_text(f, kFieldOwner).c_str(), symbol.empty() ? 0 : symbol[0]);
        const std::vector<uint8_t>& data = bytes_of(f, kFieldData);
        if (data.empty()) {
            std::printf("\n");
        } else {
            std::printf("; groupdata='");
            print_raw(data);
            std::printf("'\n");
        }
        break;
    }
    case kTypeSignature: {
        const std::vector<uint8_t>& symbol = bytes_of(f, kFieldGroupSymbol);
        std::printf("{GID=0x%02X) : ", symbol.empty() ? 0 : symbol[0]);
        print_raw(bytes_of(f, kFieldData));
        std::printf("\n");
        break;
    }
    case kTypePrivate:
        std::printf("(owner='%s') : ", latin1_text(f, kFieldOwner).c_str());
        print_raw(bytes_of(f, kFieldData));
        std::printf("\n");
        break;
    case kTypePlayCounter: print_counter(f, ": %u\n", ": %llu\n"); break;
    case kTypePopularimeter: {
        const std::vector<uint8_t>& rating = bytes_of(f, kFieldData);
        // The first data byte is the rating, 0 when the field is empty. The counter is printed
        // only when the frame has one.
        std::printf("(owner='%s') : %u", latin1_text(f, kFieldOwner).c_str(), rating.empty() ? 0u : rating[0]);
        if (bytes_of(f, kFieldCounter).empty()) std::printf("\n");
        else print_counter(f, "; playcount=%u\n", "; playcount=%llu\n");
        break;
    }
    case kTypeOldPicture: std::printf(" [idx=%u;%d]\n", unsigned(frame_type_index(f.frameType)), f.frameType); break;
    default: std::printf("(unknown frame) %u bytes\n", f.frameLength); break;
    }
}

// Level 2 or less is the file, 3 the movie. Deeper atoms count the level-2 trak atoms met in list
// order up to the atom. Example: an ID32 inside the second trak follows two trak atoms, giving
// "track #2".
std::string level_text(const ToolState& s, int atom)
{
    const AtomRecord& r = s.atoms[size_t(atom)];
    if (r.level <= 2) return "file level";
    if (r.level == 3) return "movie level";
    unsigned track = 0;
    for (int a : list_order(s)) {
        if (s.atoms[size_t(a)].level == 2 && s.atoms[size_t(a)].is("trak")) ++track;
        if (a == atom) break;
    }
    return "track #" + std::to_string(track);
}

} // namespace

void print_id32_tag(const ToolState& s, int atom)
{
    const AtomRecord& r = s.atoms[size_t(atom)];
    // Atoms whose tag has not been parsed print nothing.
    if (!r.id3Tag) return;
    const Id3Tag& tag = *r.id3Tag;
    const std::string language = unpack_language(r.packedLanguage), level = level_text(s, atom);
    // A tag with no frames prints only its header line, with the sizes shown only when the 0x80
    // tag flag is set.
    if (tag.frames.empty()) {
        std::printf("ID32 atom [lang=%s] at %s contains an ID3v2.%u.%u tag. ", language.c_str(), level.c_str(),
            tag.majorVersion, tag.revision);
        if (tag.tagFlags & 0x80) std::printf("Unsyncrhonized flag set. Unsupported. No tags read. %u bytes.\n", tag.tagSize);
        else std::printf("\n");
        return;
    }
    std::printf("ID32 atom [lang=%s] at %s contains an ID3v2.%u.%u tag (%u tags, %u bytes):\n", language.c_str(),
        level.c_str(), tag.majorVersion, tag.revision, tag.frameCount, tag.tagSize);
    // Frames marked removed stay in the tag but are not listed.
    for (const Id3Frame& f : tag.frames)
        if (!f.removed) print_frame(f);
}

void list_id32_tags(ToolState& s)
{
    write_listing_bom();
    // The candidates are the file-level meta, the movie-level meta, then one meta per track
    // numbered from 1.
    std::vector<std::string> metas = {"meta", "moov.meta"};
    const int tracks = track_count_or_find(s, 0, {});
    for (int n = 1; n <= tracks; ++n) metas.push_back("moov.trak[" + std::to_string(n) + "].meta");
    for (const std::string& path : metas) {
        const int meta = find_atom(s, path, FindOptions{});
        const int hdlr = meta < 0 ? -1 : find_atom(s, path + ".hdlr", FindOptions{});
        // A meta without an hdlr, or whose handler type is not ID32, is skipped.
        if (hdlr < 0 || s.atoms[size_t(hdlr)].ancillary != four_cc("ID32")) continue;
        // Children are visited by index from 1 until child_count_or_nth returns a negative value,
        // and only those named ID32 are parsed and printed.
        for (int n = 1, c; (c = child_count_or_nth(s, meta, n)) >= 0; ++n) {
            if (!s.atoms[size_t(c)].is("ID32")) continue;
            if (parse_id32_tag(s, c)) print_id32_tag(s, c);
        }
    }
}

void extract_id3_objects(const ToolState& s, int atom, std::string_view frameId, const std::string& inputPath, bool noPrefix)
{
    // Only APIC (picture) and GEOB (object) identifiers are extracted; any other identifier, or an
    // unparsed atom, returns at once.
    const int32_t type = frame_type_of_name(frameId);
    const AtomRecord& r = s.atoms[size_t(atom)];
    if ((type != kTypePicture && type != kTypeObject) || !r.id3Tag) return;
    std::string prefix;
    if (!noPrefix) {
        const size_t slash = inputPath.rfind('/'), dot = inputPath.rfind('.');
        // The input path loses its extension only when the last dot falls after the last slash.
        // Example: "/music/song.m4a" gives "/music/song", while "/a.b/song" is kept whole.
        prefix = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? inputPath : inputPath.substr(0, dot);
    }
    unsigned count = 0;
    for (const Id3Frame& f : r.id3Tag->frames) {
        if (f.removed || f.frameType != type) continue;
        // Every matching frame is counted, even one skipped later, so the numbers in file names
        // follow the order of frames in the tag.
        ++count;
        const std::vector<uint8_t>& data = bytes_of(f, kFieldData);
        // Descriptions and file names come from the file: they must not reach outside the folder.
        const std::optional<std::string> desc = safe_name_piece(encoded_text(f, kFieldDescription));
        std::optional<std::string> name;
        if (desc && type == kTypePicture) {
            const std::vector<uint8_t>& picture = bytes_of(f, kFieldPictureType);
            char tail[16];
            std::snprintf(tail, sizeof tail, "-0x%02X", picture.empty() ? 0 : picture[0]);
            const std::string_view suffix = image_kind_of(data.data(), data.size()).suffix;
            // Example: the first picture, with description "cover", type 3 and JPEG data, gets the
            // name "-img#1-(desc=cover)-0x03.jpg" after the prefix.
            name = "-img#" + std::to_string(count) + "-(desc=" + *desc + ")" + tail + std::string(suffix);
        } else if (desc) {
            // An object needs both a usable description and a usable file name; otherwise it has
            // no name and is skipped with the warning below.
            if (const std::optional<std::string> file = safe_name_piece(encoded_text(f, kFieldFileName)))
                name = "-obj#" + std::to_string(count) + "-(desc=" + *desc + ")-" + *file;
        }
        const std::optional<std::string> path = name ? extraction_path(prefix, *name, kMaxObjectPath) : std::nullopt;
        if (!path) {
            std::fprintf(stderr, "VornMP4 warning: the name of %s #%u is not a safe file name; skipping.\n",
                type == kTypePicture ? "artwork" : "object", count);
            continue;
        }
        // write_new_file refuses a name already in use and removes a partly written file, so an
        // existing file is never overwritten; on failure only the message is skipped.
        if (!write_new_file(*path, data)) continue;
        std::printf("Extracted %s to file: %s\n", type == kTypePicture ? "artwork" : "object", path->c_str());
    }
}

} // namespace vorn::mp4_tool
