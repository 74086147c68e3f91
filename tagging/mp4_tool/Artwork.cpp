/*
 * Edits metadata atoms in the ToolState atom table: iTunes items and genre, 3GPP assets, uuid
 * atoms, the iTunes handler and cover images. Each setter first checks s.metadataStyle, through
 * warn_unless or a plain test, then finds or creates its atom with find_atom (create set), or
 * removes it by path when the value is empty. A value atom's payload is reset by
 * prepare_value_atom and then filled by append_value and append_text, which grow data and length
 * together. Callers of set_itunes_item must append the value after it returns. Changes set
 * s.modified and call mark_modified_time, which marks mvhd and any enclosing track's tkhd.
 */
#include "tagging/mp4_tool/Artwork.h"

#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/ItemList.h"
#include "tagging/mp4_tool/KnownAtoms.h"
#include "tagging/mp4_tool/SourceFile.h"
#include "tagging/mp4_tool/Tables.h"
#include "tagging/mp4_tool/Uuid.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vorn::mp4_tool {

namespace {

// Reads the whole image; false (with the open message) when it cannot be read completely.
bool read_image(const std::string& path, uint64_t size, std::vector<uint8_t>& bytes)
{
    // The size comes from the caller (file_size in file_attachment); the buffer is sized first and
    // then filled by a single readAt from offset 0.
    SourceFile f(path);
    if (!f.isOpen()) return false;
    bytes.resize(size_t(size));
    if (!f.readAt(0, bytes.data(), bytes.size())) {
        std::printf("VornMP4 error: %s\n\t image file could not be read.\n", path.c_str());
        return false;
    }
    return true;
}

// The payload of a file attachment: description (32-bit length), suffix with its dot and MIME
// type (8-bit lengths), then the file (32-bit length).
bool file_attachment(const std::string& path, std::string_view description, std::string_view mimeType,
    std::vector<uint8_t>& payload)
{
    // The suffix is taken from the last dot only when that dot lies after the last slash:
    // "a/cover.png" gives ".png", while "x.d/cover" (dot at 1, slash at 3) gives none.
    const size_t slash = path.rfind('/'), dot = path.rfind('.');
    const std::string_view suffix = dot == std::string::npos || (slash != std::string::npos && dot < slash)
        ? std::string_view()
        : std::string_view(path).substr(dot);
    const uint64_t size = file_size(path);
    std::vector<uint8_t> file;
    // The limits match the length fields: suffix and MIME type have one byte each, description and
    // file four. Nothing is read when a limit is broken.
    if (suffix.size() > 255 || mimeType.size() > 255 || description.size() > 0xFFFFFFFFu || size > 0xFFFFFFF0u) {
        std::printf("VM warning: the file %s or its description is too long for a uuid atom; skipping\n", path.c_str());
        return false;
    }
    if (!read_image(path, size, file)) return false;
    payload.clear();
    // put32 writes the low 32 bits big-endian: 300 becomes 00 00 01 2C.
    auto put32 = [&](uint64_t v) { for (int shift = 24; shift >= 0; shift -= 8) payload.push_back(uint8_t(v >> shift)); };
    auto text = [&](std::string_view t) { payload.insert(payload.end(), t.begin(), t.end()); };
    put32(description.size());
    text(description);
    // The casts to one byte keep the whole length because both lengths were capped at 255 above.
    payload.push_back(uint8_t(suffix.size()));
    text(suffix);
    payload.push_back(uint8_t(mimeType.size()));
    text(mimeType);
    put32(file.size());
    payload.insert(payload.end(), file.begin(), file.end());
    return true;
}

// Reads a cover image file whole: its type (13 JPEG, 14 PNG), or 0 with the reason reported
// when it cannot be opened or read, is empty, too large for an item or neither JPEG nor PNG.
int read_cover_image(ToolState& s, const std::string& path, std::vector<uint8_t>& bytes)
{
    // The unique_ptr closes the file on each return below.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) {
        report_error(s, "can't open " + path + " for reading: " + std::strerror(errno));
        return 0;
    }
    uint8_t buffer[65536];
    // Reads 64 KiB chunks until fread returns 0, which covers both end of file and a read error;
    // ferror tells them apart after the loop.
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f.get())) > 0;) {
        // The total is held to 0xFFFFFFFF - 16, so the image plus the 16 bytes that
        // prepare_value_atom counts fits a 32-bit length; add_cover_image applies the same cap.
        if (bytes.size() + got > 0xFFFFFFFFull - 16) {
            report_error(s, path + "\n\t image file is too large to be embedded.");
            return 0;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    if (std::ferror(f.get())) {
        report_error(s, path + "\n\t image file could not be read.");
        return 0;
    }
    if (bytes.empty()) {
        report_error(s, path + "\n\t image file is empty and cannot be embedded.");
        return 0;
    }
    // The type is decided from the bytes, not from the file name; 0 is passed back as failure.
    const int type = image_signature_type(bytes.data(), bytes.size());
    if (type == 0) report_error(s, path + "\n\t image file is not jpg/png and cannot be embedded.");
    return type;
}

} // namespace

void prepare_value_atom(ToolState& s, int atom, uint32_t dataType, uint32_t valueOffset, size_t capacity)
{
    AtomRecord& r = s.atoms[size_t(atom)];
    r.data.emplace();
    r.data->reserve(capacity + 50);
    // Any previous payload is discarded. With valueOffset 0, data is 4 zero bytes and length 16,
    // so length runs 12 bytes ahead of data's size; append_value and append_text keep that gap by
    // adding to both.
    r.data->assign(4 + valueOffset, 0); // reserved word, then the value offset
    r.length = 16 + valueOffset;
    // The data type (1 text, 13 JPEG, 14 PNG, 0 for gnre, as callers here pass it) is stored in
    // versionFlags.
    r.versionFlags = dataType;
    r.containerKind = kLeaf;
    r.atomClass = kFullBox;
}

void append_value(ToolState& s, int atom, uint32_t value, int width)
{
    AtomRecord& r = s.atoms[size_t(atom)];
    // A missing payload is created, so an atom not set up by prepare_value_atom can still take
    // values.
    if (!r.data) r.data.emplace();
    // Writes width/8 bytes, high byte first: width 16 with 0x1234 appends 12 34 and adds 2 to
    // length; width 0 appends nothing. Bits above width are dropped.
    for (int shift = width - 8; shift >= 0; shift -= 8) r.data->push_back(uint8_t(value >> shift));
    r.length += uint64_t(width / 8);
}

void append_text(ToolState& s, int atom, std::string_view text, int textType)
{
    AtomRecord& r = s.atoms[size_t(atom)];
    if (!r.data) r.data.emplace();
    std::string_view kept = text;
    // Only kind 0 is cut; kinds 1, 3, 8 and 16 keep the whole text.
    if (textType == 0) {
        const size_t chars = utf8_char_count(text);
        if (chars > 255) {
            // The second count is used as the byte length for substr, cutting after the 255th
            // character; for 300 characters the warning reports 45 over.
            kept = text.substr(0, utf8_char_count(text, 255));
            int parent = parent_atom(s, atom);
            // The warning names the parent atom (the item holding this data atom) and falls back
            // on the atom's own name when there is no parent.
            std::printf("VornMP4 warning: %.4s was trimmed to 255 characters (%u characters over)\n",
                parent >= 0 ? s.atoms[size_t(parent)].name.data() : r.name.data(), unsigned(chars - 255));
        }
    }
    if (textType == 16) {
        // Each UTF-8 byte yields at most two UTF-16 bytes, so twice the input plus two for the FE
        // FF mark is enough room.
        std::vector<uint8_t> units(kept.size() * 2 + 2);
        units[0] = 0xFE;
        units[1] = 0xFF;
        int n = utf8_to_utf16be(units.data() + 2, units.size() - 2, reinterpret_cast<const uint8_t*>(kept.data()), kept.size());
        // On a conversion failure nothing is appended, not even the FE FF mark, and length is
        // unchanged.
        if (n < 0) return;
        r.data->insert(r.data->end(), units.begin(), units.begin() + 2 + n);
        r.length += uint64_t(2 + n);
        return;
    }
    r.data->insert(r.data->end(), kept.begin(), kept.end());
    r.length += kept.size();
    // Kind 8 adds the terminating zero, counted in length too.
    if (textType == 8) {
        r.data->push_back(0);
        r.length += 1;
    }
}

int set_itunes_item(ToolState& s, std::string_view item, std::string_view text, uint32_t dataType)
{
    // warn_unless gives false when the file is not iTunes-style; the item name goes into its
    // message.
    if (!warn_unless(s.metadataStyle == kStyleITunes, 1, std::string(item).c_str())) return -1;
    const std::string path = item_data_path(s, item);
    // An empty text removes the item's data atom and returns -1, so callers skip their append.
    if (text.empty()) {
        remove_atom_by_path(s, path, kFullBox, 0);
        return -1;
    }
    // Finds or creates the hdlr atom before the item atom is added.
    ensure_itunes_handler(s);
    FindOptions find;
    find.create = true;
    find.atomClass = kFullBox;
    int data = find_atom(s, path, find);
    if (data < 0) return -1;
    // The payload is reset to an empty value of dataType; the caller appends the value to the
    // returned atom.
    prepare_value_atom(s, data, dataType, 0, 1257);
    s.modified = true;
    mark_modified_time(s, data);
    return data;
}

void set_genre(ToolState& s, std::string_view genre)
{
    static constexpr std::string_view kNumbered = "gnre", kText = "\xA9gen";
    if (!warn_unless(s.metadataStyle == kStyleITunes, 1, "genre")) return;
    // genre_number_of_name gives a number above 0 for a standard genre name and 0 otherwise; the
    // form not used is removed so only one genre item remains.
    const int number = genre.empty() ? 0 : genre_number_of_name(genre);
    if (genre.empty() || number > 0) remove_atom_by_path(s, item_data_path(s, kText), kFullBox, 0);
    if (genre.empty() || number == 0) remove_atom_by_path(s, item_data_path(s, kNumbered), kFullBox, 0);
    // With no data atom left to mark, the movie header is found (cached in s.mvhdAtom) and marked
    // directly.
    if (genre.empty()) {
        s.modified = true;
        if (s.mvhdAtom < 0) s.mvhdAtom = find_atom(s, "moov.mvhd", FindOptions{});
        mark_modified_time(s, s.mvhdAtom);
        return;
    }
    if (number > 0) {
        int data = set_itunes_item(s, kNumbered, genre, 0);
        // A standard genre is stored as a 16-bit number with data type 0.
        if (data >= 0) append_value(s, data, uint32_t(number), 16);
    } else {
        int data = set_itunes_item(s, kText, genre, 1);
        // Any other text is stored as UTF-8 text (type 1), cut to 255 characters by text kind 0.
        if (data >= 0) append_text(s, data, genre, 0);
    }
}

void set_3gp_asset(ToolState& s, std::string_view name, std::string_view value, unsigned track, uint16_t language,
    bool utf16)
{
    // Only the first four characters name the atom.
    const std::string asset(name.substr(0, 4));
    // Assets are written only for styles 300 to 399.
    if (!warn_unless(s.metadataStyle >= 300 && s.metadataStyle < 400, 2, asset.c_str())) return;
    std::string path = "moov.udta." + asset;
    if (track > 0) {
        // track_count_or_find with n 0 and no name counts the tracks, so track n must not exceed
        // that count.
        if (!warn_unless(track <= unsigned(track_count_or_find(s, 0, {})), 5, asset.c_str())) return;
        path = "moov.trak[" + std::to_string(track) + "].udta." + asset;
    }
    // A nonzero language selects the packed-language class, for which find_atom and
    // remove_atom_by_path also match the language.
    const uint8_t cls = language ? kPackedLanguageBox : kFullBox;
    s.modified = true;
    if (value.empty()) {
        remove_atom_by_path(s, path, cls, language);
        return;
    }
    FindOptions find;
    find.create = true;
    find.atomClass = cls;
    find.language = language;
    int atom = find_atom(s, path, find);
    if (atom < 0) return;
    AtomRecord& r = s.atoms[size_t(atom)];
    r.containerKind = kLeaf;
    r.atomClass = cls;
    r.versionFlags = 0;
    r.packedLanguage = language;
    r.data.emplace();
    // The payload is built by hand: length starts at 12 with an empty payload, then come the
    // 16-bit language, the whole text and a terminator of one zero byte for UTF-8 or two for
    // UTF-16. "Hi" gives 12 + 2 + 2 + 1 = 17, or 12 + 2 + 6 + 2 = 22 as UTF-16 with its FE FF
    // mark.
    r.length = 12;
    append_value(s, atom, language, 16);
    append_text(s, atom, value, utf16 ? 16 : 1);
    append_value(s, atom, 0, utf16 ? 16 : 8); // terminator
    mark_modified_time(s, atom);
}

void set_uuid_atom(ToolState& s, const std::string& path, std::string_view name, uint32_t dataType,
    std::string_view value, std::string_view description, std::string_view mimeType)
{
    // Only data type 1 (text) and 88 (file) are accepted.
    if (dataType != 1 && dataType != 88) {
        std::printf("VM warning: only text or file types are allowed on uuid atom %.*s (%u-%u); skipping\n",
            int(name.size()), name.data(), dataType, 0u);
        return;
    }
    // A name given in UTF-8 ("\xC2\xA9xyz") is hashed as its Latin-1 bytes.
    uint8_t name4[8] = {};
    // "\xC2\xA9xyz" (five bytes) yields the four bytes A9 x y z. When fewer than four bytes come
    // out, or conversion fails, the first raw bytes of the name are used instead.
    int n = utf8_to_latin1(name4, sizeof name4, reinterpret_cast<const uint8_t*>(name.data()), name.size());
    if (n < 4) std::memcpy(name4, name.data(), std::min<size_t>(4, name.size()));
    uint8_t uuid[17];
    uuid_for_atom_name(name4, uuid);
    // The path ends in ".uuid=" and the 16 raw uuid bytes, which parse_path reads as one
    // fixed-length component because the class is kUuidBox.
    const std::string full = path + ".uuid=" + std::string(reinterpret_cast<const char*>(uuid), 16);
    s.modified = true;
    if (value.empty()) {
        remove_atom_by_path(s, full, kUuidBox, 0);
        return;
    }
    // For type 1 the payload is the value text; for type 88 the value is a file path and the
    // payload is rebuilt by file_attachment.
    std::vector<uint8_t> bytes(value.begin(), value.end());
    if (dataType == 88 && !file_attachment(std::string(value), description, mimeType, bytes)) return;
    FindOptions find;
    find.create = true;
    find.atomClass = kUuidBox;
    find.fullUuids = true;
    int atom = find_atom(s, full, find);
    if (atom < 0) return;
    AtomRecord& r = s.atoms[size_t(atom)];
    // uuidStyle 2 matches what find_atom sets on the uuid atoms it creates; the 4-byte name is
    // kept in uuidAppName.
    r.uuidStyle = 2;
    std::memcpy(r.uuidAppName.data(), name4, 4);
    r.versionFlags = dataType;
    r.containerKind = kLeaf;
    r.atomClass = kUuidBox;
    r.data = std::vector<uint8_t>(4, 0); // reserved, then the value
    r.data->insert(r.data->end(), bytes.begin(), bytes.end());
    // Length counts 32 bytes beyond the payload held in data.
    r.length = 32 + r.data->size();
    mark_modified_time(s, atom);
}

void ensure_itunes_handler(ToolState& s)
{
    // Works only for iTunes-style files and only once: a found or created hdlr is cached in
    // s.hdlrAtom.
    if (s.metadataStyle != kStyleITunes || s.hdlrAtom >= 0) return;
    const std::string path = itunes_meta_path(s) + ".hdlr";
    FindOptions find;
    find.atomClass = kFullBox;
    // An existing hdlr is looked up first, without create, so it is reused rather than duplicated.
    s.hdlrAtom = find_atom(s, path, find);
    if (s.hdlrAtom >= 0) return;
    find.create = true;
    s.hdlrAtom = find_atom(s, path, find);
    if (s.hdlrAtom < 0) return;
    AtomRecord& h = s.atoms[size_t(s.hdlrAtom)];
    h.data.emplace();
    h.length = 12;
    h.versionFlags = 0;
    h.containerKind = kLeaf;
    h.atomClass = kFullBox;
    h.ancillary = four_cc("mdir"); // the handler type, as the scan records it
    // The payload is a zero word, "mdir", "appl" and two zero words, then a 16-bit zero: 12 + 20 +
    // 2 bytes.
    for (uint32_t v : {0u, four_cc("mdir"), four_cc("appl"), 0u, 0u}) append_value(s, s.hdlrAtom, v, 32);
    append_value(s, s.hdlrAtom, 0, 16); // empty name: 34 bytes in all
}

bool set_artwork(ToolState& s, const std::string& imagePath)
{
    // Files of other styles are left alone and count as success.
    if (s.metadataStyle != kStyleITunes) return true;
    // REMOVE_ALL removes the whole covr item with all its images, then marks the movie header
    // through the cached s.mvhdAtom.
    if (imagePath == "REMOVE_ALL") {
        remove_atom_by_path(s, item_list_path(s) + ".covr", kBox, 0);
        if (s.mvhdAtom < 0) s.mvhdAtom = find_atom(s, "moov.mvhd", FindOptions{});
        if (s.mvhdAtom >= 0) mark_modified_time(s, s.mvhdAtom);
        return true;
    }
    // The image is read and checked before the table is touched, so a bad image changes nothing.
    std::vector<uint8_t> image;
    const int type = read_cover_image(s, imagePath, image);
    if (type == 0) return false;
    add_cover_image(s, image, type);
    return true;
}

void add_cover_image(ToolState& s, const std::vector<uint8_t>& image, int type)
{
    // Skips non-iTunes files, empty images and images over 0xFFFFFFFF - 16 bytes, the cap
    // read_cover_image also applies.
    if (s.metadataStyle != kStyleITunes || image.empty() || image.size() > 0xFFFFFFFFull - 16) return;
    // The cover goes where the items are.
    const std::string covrPath = item_list_path(s) + ".covr";
    ensure_itunes_handler(s);
    FindOptions find;
    find.create = true;
    find.atomClass = kBox;
    // covr is found or created as a plain box under the item list path.
    int covr = find_atom(s, covrPath, find);
    if (covr < 0) return;
    // The new data atom takes its kind and class from the known-atom row for iTunes data.
    const KnownAtom& row = known_atom(itunes_data_row());
    // The new image follows the images already there, before any other child (a 'name').
    int after = covr;
    // Walks covr's children in order while they are 'data': with children data, data, name, the
    // new atom follows the second data's last descendant and lands before name. With no data
    // children it becomes covr's first child.
    for (int n = 1, c; (c = child_count_or_nth(s, covr, n)) >= 0 && s.atoms[size_t(c)].is("data"); ++n)
        after = last_descendant(s, c);
    // Created with length 16 one level below covr; replace_cover_image fills the payload.
    int data = create_child_atom(s, "data", row.containerKind, row.atomClass, 16, 0, 0, uint8_t(s.atoms[size_t(covr)].level + 1), after);
    if (data >= 0) replace_cover_image(s, data, image, type);
}

void replace_cover_image(ToolState& s, int data, const std::vector<uint8_t>& image, int type)
{
    // The old payload of `data` is discarded and its type word set to `type`.
    prepare_value_atom(s, data, uint32_t(type), 0, image.size());
    AtomRecord& d = s.atoms[size_t(data)];
    d.data->insert(d.data->end(), image.begin(), image.end());
    d.length += image.size();
    // s.fileSize grows by the image size.
    s.fileSize += image.size();
    s.modified = true;
    mark_modified_time(s, data);
}

} // namespace vorn::mp4_tool
