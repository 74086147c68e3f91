/*
 * Sets or removes one value of a '----' item in an iTunes-style item list, keyed by its domain
 * (the 'mean' text) and its name. An existing item is found by a path ending in the name, matched
 * against its recorded domain. A missing item is built at the end of the ilst as '----', then
 * 'mean', 'name' and 'data', each inserted after the one before. Every stored value also stamps
 * the movie header's modified time.
 */
#include "tagging/mp4_tool/Artwork.h"

#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/ItemList.h"

#include <cstdio>

namespace vorn::mp4_tool {

namespace {

constexpr size_t kMaxReverseDnsPath = 2000;

// A 'mean' or 'name' child of a '----' item: a full box holding the text.
int add_text_atom(ToolState& s, std::string_view name, std::string_view text, uint8_t level, int after)
{
    // The length counts 12 bytes ahead of the text (the box header plus version and flags), so a
    // 3-byte text gives an atom of 15.
    const int a = create_child_atom(s, name, kLeaf, kFullBox, 12 + text.size(), 0, 0, level, after);
    if (a < 0) return -1;
    AtomRecord& r = s.atoms[size_t(a)];
    // The text is also kept on the record's domain or name field, which read_reverse_dns_items
    // reads back when it walks a '----' item.
    r.data = std::vector<uint8_t>(text.begin(), text.end());
    (name == "mean" ? r.reverseDnsDomain : r.reverseDnsName) = std::string(text);
    return a;
}

// Fills a data atom with a value of the given type: text for type 1, the bytes otherwise.
void fill_value(ToolState& s, int data, std::string_view value, uint32_t dataType)
{
    prepare_value_atom(s, data, dataType, 0, 1256);
    append_text(s, data, value, 1);
}

} // namespace

int set_reverse_dns_item(ToolState& s, std::string_view name, std::optional<std::string_view> value, uint32_t dataType,
    std::string_view domain)
{
    if (!warn_unless(s.metadataStyle == kStyleITunes, 1, "reverse DNS")) return -1;
    const std::string list = item_list_path(s);
    const std::string path = list + ".----.name:[" + std::string(name) + "]";
    // The whole path is held to the limit, not just the name, so a long ilst path leaves less room
    // for the name.
    if (path.size() > kMaxReverseDnsPath) {
        std::printf("VM warning: the reverse DNS name %.*s is too long; skipping\n", int(name.size()), name.data());
        return -1;
    }
    // Set before the removal branch, so a removal leaves the state marked for writing even though
    // that branch returns -1.
    s.modified = true;
    const std::optional<std::string> wantedDomain{std::string(domain)};
    // An absent or empty value deletes the item with this name in this domain instead of storing
    // anything.
    if (!value || value->empty()) {
        remove_atom_by_path(s, path, kFullBox, 0, wantedDomain);
        return -1;
    }
    ensure_itunes_handler(s);
    FindOptions find;
    find.atomClass = kFullBox;
    find.domain = wantedDomain;
    const int nameAtom = find_atom(s, path, find);
    int data = -1;
    if (nameAtom >= 0) {
        // The atom that follows the name in the table, where a value belongs.
        const int after = s.atoms[size_t(nameAtom)].next;
        // Only the iTunes domain overwrites, by reusing a data atom right after the name at the
        // same level. Any other domain gets a new data atom inserted straight after the name, so
        // repeated calls put the newest value first.
        const bool itunes = domain == kITunesReverseDnsDomain;
        if (itunes && after > 0 && s.atoms[size_t(after)].is("data") && s.atoms[size_t(after)].level == s.atoms[size_t(nameAtom)].level)
            data = after; // the iTunes domain keeps one value per name
        else
            data = create_child_atom(s, "data", kLeaf, kFullBox, 16, dataType, 0, s.atoms[size_t(nameAtom)].level, nameAtom);
    } else {
        FindOptions make;
        make.create = true;
        make.atomClass = kBox;
        const int ilst = find_atom(s, list, make);
        if (ilst < 0) return -1;
        const uint8_t level = uint8_t(s.atoms[size_t(ilst)].level + 1);
        // Placed after the last descendant of the ilst, so the new item comes behind every
        // existing item.
        const int item = create_child_atom(s, "----", kContainer, kBox, 8, 0, 0, level, last_descendant(s, ilst));
        // Each step runs only when the one before succeeded; a failure anywhere returns -1 before
        // any data atom exists.
        const int mean = item < 0 ? -1 : add_text_atom(s, "mean", domain, uint8_t(level + 1), item);
        const int named = mean < 0 ? -1 : add_text_atom(s, "name", name, uint8_t(level + 1), mean);
        if (named < 0) return -1;
        data = create_child_atom(s, "data", kLeaf, kFullBox, 16, dataType, 0, uint8_t(level + 1), named);
    }
    if (data < 0) return -1;
    fill_value(s, data, *value, dataType);
    // The movie header is looked up once and cached in the state for later calls.
    if (s.mvhdAtom < 0) s.mvhdAtom = find_atom(s, "moov.mvhd", FindOptions{});
    if (s.mvhdAtom >= 0) mark_modified_time(s, s.mvhdAtom);
    return data;
}

} // namespace vorn::mp4_tool
