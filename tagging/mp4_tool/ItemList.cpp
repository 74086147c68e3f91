/*
 * Works out the dotted path of the meta atom that holds iTunes-style items by scanning moov's udta
 * and meta children in order, and builds the item list and item data paths from it.
 */
#include "tagging/mp4_tool/ItemList.h"

#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/ByteOrder.h"

namespace vorn::mp4_tool {

namespace {

bool holds_itunes_items(const ToolState& s, int meta)
{
    const int hdlr = nth_child_named(s, meta, "hdlr", 1);
    // A meta with a hdlr is judged by that handler's ancillary code alone; only a meta without one
    // counts for its ilst child.
    if (hdlr >= 0) return s.atoms[size_t(hdlr)].ancillary == four_cc("mdir");
    return nth_child_named(s, meta, "ilst", 1) >= 0;
}

} // namespace

std::string itunes_meta_path(ToolState& s)
{
    const int moov = find_atom(s, "moov", FindOptions{});
    if (moov < 0) return "moov.udta.meta";
    for (int n = 1, udta; (udta = nth_child_named(s, moov, "udta", n)) >= 0; ++n)
        for (int m = 1, meta; (meta = nth_child_named(s, udta, "meta", m)) >= 0; ++m)
            if (holds_itunes_items(s, meta))
                return "moov.udta[" + std::to_string(n) + "].meta" + (m == 1 ? std::string() : "[" + std::to_string(m) + "]");
    for (int n = 1, meta; (meta = nth_child_named(s, moov, "meta", n)) >= 0; ++n)
        if (holds_itunes_items(s, meta)) return "moov.meta[" + std::to_string(n) + "]";
    // A new meta beside those of other handlers in the first udta: none of them takes the items.
    const int udta = nth_child_named(s, moov, "udta", 1);
    int metas = 0;
    while (udta >= 0 && nth_child_named(s, udta, "meta", metas + 1) >= 0) ++metas;
    // With two metas of other handlers already in the first udta, the path names a third,
    // "moov.udta.meta[3]".
    return metas == 0 ? "moov.udta.meta" : "moov.udta.meta[" + std::to_string(metas + 1) + "]";
}

std::string item_list_path(ToolState& s) { return itunes_meta_path(s) + ".ilst"; }

std::string item_data_path(ToolState& s, std::string_view item) { return item_list_path(s) + "." + std::string(item) + ".data"; }

} // namespace vorn::mp4_tool
