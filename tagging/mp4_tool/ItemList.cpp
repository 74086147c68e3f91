#include "tagging/mp4_tool/ItemList.h"

#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/FileScan.h"

namespace vorn::mp4_tool {

namespace {

bool holds_itunes_items(const ToolState& s, int meta)
{
    const int hdlr = nth_child_named(s, meta, "hdlr", 1);
    if (hdlr >= 0) return s.atoms[size_t(hdlr)].ancillary == four_cc("mdir");
    return nth_child_named(s, meta, "ilst", 1) >= 0;
}

} // namespace

std::string itunes_meta_path(ToolState& s)
{
    const int moov = find_atom(s, "moov", FindOptions{});
    if (moov < 0) return "moov.udta.meta";
    for (int n = 1, udta; (udta = nth_child_named(s, moov, "udta", n)) >= 0; ++n) {
        const int meta = nth_child_named(s, udta, "meta", 1);
        if (meta >= 0 && holds_itunes_items(s, meta)) return "moov.udta[" + std::to_string(n) + "].meta";
    }
    for (int n = 1, meta; (meta = nth_child_named(s, moov, "meta", n)) >= 0; ++n)
        if (holds_itunes_items(s, meta)) return "moov.meta[" + std::to_string(n) + "]";
    return "moov.udta.meta";
}

std::string item_list_path(ToolState& s) { return itunes_meta_path(s) + ".ilst"; }

std::string item_data_path(ToolState& s, std::string_view item) { return item_list_path(s) + "." + std::string(item) + ".data"; }

std::optional<ItemListPlace> locate_item_list(const std::string& path, std::string& problem)
{
    ToolState s;
    scan_file(s, path, false);
    if (s.stopped()) {
        problem = s.stopStatus == 2 ? std::string() : s.problem.empty() ? "its atoms could not be read" : s.problem;
        return std::nullopt;
    }
    const std::string meta = itunes_meta_path(s);
    return ItemListPlace{find_atom(s, meta + ".ilst", FindOptions{}) >= 0 ? meta : std::string()};
}

} // namespace vorn::mp4_tool
