#include "tagging/mp4_tool/ReverseDnsCopy.h"

#include "tagging/mp4_tool/Artwork.h"
#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/FileScan.h"
#include "tagging/mp4_tool/FileWriter.h"
#include "tagging/mp4_tool/SourceFile.h"
#include "tagging/mp4_tool/ToolState.h"

namespace vorn::mp4_tool {

namespace {

constexpr uint64_t kDataHeader = 16; // size, type, version and flags (the data type), locale
constexpr uint64_t kMaxValue = 1 << 24;

} // namespace

std::vector<ReverseDnsValue> read_reverse_dns_items(const std::string& path)
{
    ToolState s;
    scan_file(s, path, false);
    std::vector<ReverseDnsValue> values;
    if (s.stopped() || s.metadataStyle != kStyleITunes) return values;
    const SourceFile file(path);
    if (!file.isOpen()) return values;
    // A '----' item holds mean, name, then one data atom per value, each one level below it.
    for (size_t i = 0; i < s.atoms.size(); ++i) {
        const AtomRecord& item = s.atoms[i];
        if (item.removed() || !item.is("----")) continue;
        ReverseDnsValue current;
        for (size_t j = i + 1; j < s.atoms.size() && s.atoms[j].level > item.level; ++j) {
            const AtomRecord& child = s.atoms[j];
            if (child.level != item.level + 1) continue;
            if (child.is("mean")) current.domain = child.reverseDnsDomain;
            if (child.is("name")) current.name = child.reverseDnsName;
            if (!child.is("data") || current.domain.empty() || current.name.empty()) continue;
            const uint64_t size = atom_size(s, child);
            if (size < kDataHeader || size - kDataHeader > kMaxValue) continue;
            uint8_t type[4];
            std::string value(size_t(size - kDataHeader), '\0');
            if (!file.readAt(child.start + 8, type, 4) || !file.readAt(child.start + kDataHeader, value.data(), value.size()))
                continue;
            current.dataType = read_be24(type + 1);
            current.value = std::move(value);
            values.push_back(current);
        }
    }
    return values;
}

bool write_reverse_dns_items(const std::string& media, const std::vector<ReverseDnsValue>& values,
    const std::string& outPath)
{
    ToolState s;
    scan_file(s, media, false);
    if (s.stopped() || s.metadataStyle != kStyleITunes) return false;
    // Each value after an item's first goes right behind its name atom, so the values of one
    // item are set last first to keep their order; the items keep the order they come in.
    std::vector<bool> done(values.size(), false);
    for (size_t i = 0; i < values.size(); ++i) {
        if (done[i]) continue;
        std::vector<size_t> group;
        for (size_t j = i; j < values.size(); ++j)
            if (values[j].domain == values[i].domain && values[j].name == values[i].name) group.push_back(j);
        for (auto k = group.rbegin(); k != group.rend(); ++k) {
            const ReverseDnsValue& v = values[*k];
            done[*k] = true;
            if (!v.value.empty() && set_reverse_dns_item(s, v.name, v.value, v.dataType, v.domain) < 0) return false;
        }
    }
    if (s.tableFull || !s.modified || !compute_atom_lengths(s)) return false;
    return write_file(s, media, outPath);
}

} // namespace vorn::mp4_tool
