/*
 * Finds or creates the ID32 atom for a tag at file, movie or track level. The meta atom it lives
 * under is found first; if that meta has a handler whose type is not ID32, or has a pitm child,
 * the request is refused with a numbered warning. An existing ID32 atom is reused, and its tag is
 * parsed, or started afresh if parsing fails. Otherwise the meta and its ID32 handler are created
 * as needed, and a new ID32 atom gets an empty tag.
 */
#include "tagging/mp4_tool/Id32Tags.h"

#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/Helpers.h"

#include <cstdio>
#include <cstring>

namespace vorn::mp4_tool {

namespace {

constexpr std::string_view kHandlerName = "VornMP4 ID3v2 Handler";

// Shared failure path when an atom cannot be found or created: it prints the message, sets the
// run's stop status to 1 and returns -1, the value set_id32_atom returns.
int problem(ToolState& s)
{
    std::printf("Uh, problem\n");
    s.stopStatus = 1;
    return -1;
}

// The "ID32" handler of a new meta atom.
bool make_handler(ToolState& s, const std::string& meta)
{
    FindOptions find;
    find.create = true;
    find.atomClass = kFullBox;
    // `create` makes find_atom build the hdlr under the meta at `meta` when it is absent.
    const int hdlr = find_atom(s, meta + ".hdlr", find);
    if (hdlr < 0) return false;
    AtomRecord& h = s.atoms[size_t(hdlr)];
    h.containerKind = kLeaf;
    h.atomClass = kFullBox;
    h.versionFlags = 0;
    // Offset 4 of these 20 bytes holds the handler type. The name follows with a closing zero.
    // Example: 20 + 21 name bytes + 1 = 42 data bytes, so the length is 12 + 42 = 54.
    h.data = std::vector<uint8_t>(20, 0); // pre-defined, handler type, three reserved words
    std::memcpy(h.data->data() + 4, "ID32", 4);
    h.data->insert(h.data->end(), kHandlerName.begin(), kHandlerName.end());
    h.data->push_back(0);
    // The 12 covers the size, the type and the version/flags word that precede the data.
    h.length = 12 + h.data->size();
    // The handler's type is kept in `ancillary`; set_id32_atom and list_id32_tags compare it with
    // ID32 when they look for handlers.
    h.ancillary = four_cc("ID32");
    return true;
}

} // namespace

// A negative track selects "moov.meta", 0 selects the file-level "meta", and track n selects
// "moov.trak[n].meta". Returns the ID32 atom's index, or -1 after a warning or a problem.
int set_id32_atom(ToolState& s, int track, std::string_view frameId, uint16_t language)
{
    const std::string id(frameId);
    std::string meta = "meta";
    if (track < 0) {
        meta = "moov.meta";
    } else if (track > 0) {
        // A track number beyond the movie's track count is refused with warning 6 before any atom
        // is created.
        if (track > track_count_or_find(s, 0, {})) {
            warn_unless(false, 6, id.c_str());
            return -1;
        }
        meta = "moov.trak[" + std::to_string(track) + "].meta";
    }
    FindOptions find;
    find.atomClass = kPackedLanguageBox;
    find.language = language;
    // This lookup looks only for the meta atom itself; the language-specific options in `find` are
    // used only for the ID32 child.
    const int existing = find_atom(s, meta, FindOptions{});
    if (existing >= 0) {
        const int hdlr = nth_child_named(s, existing, "hdlr", 1);
        if (hdlr >= 0 && s.atoms[size_t(hdlr)].ancillary != four_cc("ID32")) {
            uint8_t type[4];
            write_be32(type, s.atoms[size_t(hdlr)].ancillary);
            const std::string text(reinterpret_cast<const char*>(type), 4);
            // The warning shows the foreign handler type as its four big-endian bytes.
            warn_unless(false, 7, text.c_str());
            return -1;
        }
        if (nth_child_named(s, existing, "pitm", 1) >= 0) {
            warn_unless(false, 8, id.c_str());
            return -1;
        }
        const int atom = find_atom(s, meta + ".ID32", find);
        if (atom >= 0) {
            // A tag that cannot be parsed is replaced by a fresh one on the same atom.
            if (!parse_id32_tag(s, atom)) new_id32_tag(s, atom);
            return atom;
        }
        // An existing meta without any hdlr gets the ID32 handler; one whose handler is already
        // ID32 is left alone.
        if (hdlr < 0 && !make_handler(s, meta)) return problem(s);
    } else {
        FindOptions create;
        create.create = true;
        create.atomClass = kFullBox;
        // With no meta at all, both the meta and its ID32 handler must be created before the ID32
        // child is added.
        if (find_atom(s, meta, create) < 0 || !make_handler(s, meta)) return problem(s);
    }
    find.create = true;
    const int atom = find_atom(s, meta + ".ID32", find);
    if (atom < 0) return problem(s);
    AtomRecord& r = s.atoms[size_t(atom)];
    r.containerKind = kLeaf;
    r.atomClass = kPackedLanguageBox;
    r.versionFlags = 0;
    r.packedLanguage = language;
    // A new ID32 atom starts with only its header and empty data; the header counts 12 bytes and
    // the language is taken from `language`.
    r.length = 12;
    r.data.emplace();
    new_id32_tag(s, atom);
    // Only the path that adds a new atom marks the run as modified; reusing an existing atom does
    // not.
    s.modified = true;
    return atom;
}

} // namespace vorn::mp4_tool
