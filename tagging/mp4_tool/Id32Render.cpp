#include "tagging/mp4_tool/FileWriter.h"

#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/Id32Tags.h"

#include <algorithm>

namespace vorn::mp4_tool {

namespace {

constexpr uint64_t kAtomHeader = 14; // size, "ID32", version and flags, language

// Removes an ID32 atom, with its meta when that holds only the atom and an "ID32" handler.
void remove_id32_atom(ToolState& s, int atom)
{
    const int meta = parent_atom(s, atom);
    if (meta > 0 && s.atoms[size_t(meta)].is("meta") && child_count_or_nth(s, meta, 0) == 2) {
        const int hdlr = nth_child_named(s, meta, "hdlr", 1);
        if (hdlr >= 0 && s.atoms[size_t(hdlr)].ancillary == four_cc("ID32")) {
            remove_atom(s, meta, after_descendants(s, meta));
            return;
        }
    }
    remove_atom(s, atom, after_descendants(s, atom));
}

} // namespace

bool render_id32_atoms(ToolState& s)
{
    for (int a : list_order(s)) {
        AtomRecord& r = s.atoms[size_t(a)];
        // An atom made by the tool is always rendered, so that one left without frames goes.
        if (r.removed() || !r.is("ID32") || !r.id3Tag) continue;
        if (!tag_needs_render(*r.id3Tag) && !(r.start == 0 && r.id3Tag->majorVersion == 4)) continue;
        Id3Tag& tag = *r.id3Tag;
        const uint64_t capacity = render_capacity(tag);
        std::vector<uint8_t> payload;
        const std::optional<uint32_t> bytes =
            render_id3_tag(tag, r.packedLanguage, uint32_t(std::min<uint64_t>(capacity, UINT32_MAX)), payload);
        if (!bytes) return false;
        if (*bytes + kAtomHeader <= 21) {
            remove_id32_atom(s, a);
            continue;
        }
        r.length = *bytes + kAtomHeader;
        r.data = std::move(payload);
        tag.tagChanged = false;
    }
    return true;
}

} // namespace vorn::mp4_tool
