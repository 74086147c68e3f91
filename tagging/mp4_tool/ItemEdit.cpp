#include "tagging/mp4_tool/ItemEdit.h"

#include "tagging/mp4_tool/Artwork.h"
#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/ItemList.h"

#include <algorithm>
#include <cstring>

namespace vorn::mp4_tool {

namespace {

bool is_one_of(const AtomRecord& r, const std::vector<std::string>& types)
{
    return std::any_of(types.begin(), types.end(), [&](const std::string& type) { return r.is(type); });
}

void remove_with_descendants(ToolState& s, int atom)
{
    remove_atom(s, atom, after_descendants(s, atom));
    s.modified = true;
}

// The n-th child of `parent` (from 1) whose type is one of `types`; -1 when there is none.
int nth_child_of_types(const ToolState& s, int parent, const std::vector<std::string>& types, int n)
{
    if (parent < 0) return -1;
    for (int k = 1, child; (child = child_count_or_nth(s, parent, k)) >= 0; ++k)
        if (is_one_of(s.atoms[size_t(child)], types) && --n == 0) return child;
    return -1;
}

// Every child of `parent` of the types but the first, and the first too when `all`; the first
// one left, or -1.
int keep_first_child(ToolState& s, int parent, const std::vector<std::string>& types, bool all)
{
    if (parent < 0) return -1;
    for (int extra; (extra = nth_child_of_types(s, parent, types, all ? 1 : 2)) >= 0;) remove_with_descendants(s, extra);
    return all ? -1 : nth_child_of_types(s, parent, types, 1);
}

// The data atom of the item of `type` that holds the field's value: the first item of the
// field's types (renamed to `type`) with its first data atom alone, else a new item.
int value_atom(ToolState& s, const ItemEdit::Field& field, const std::string& type)
{
    const int list = find_atom(s, item_list_path(s), FindOptions{});
    const int item = keep_first_child(s, list, field.items, false);
    if (item >= 0) {
        std::memcpy(s.atoms[size_t(item)].name.data(), type.data(), 4);
        keep_first_child(s, item, {"data"}, false);
    }
    ensure_itunes_handler(s);
    FindOptions find;
    find.create = true;
    find.atomClass = kFullBox;
    return find_atom(s, item_data_path(s, type), find);
}

bool set_field(ToolState& s, const ItemEdit::Field& field)
{
    const bool remove = field.kind == ItemEdit::Kind::Number ? field.remove : field.text.empty();
    if (remove) {
        keep_first_child(s, find_atom(s, item_list_path(s), FindOptions{}), field.items, true);
        return true;
    }
    const std::string& type = field.items.front();
    uint32_t dataType = 1;
    std::vector<uint8_t> value(field.text.begin(), field.text.end());
    if (field.kind == ItemEdit::Kind::Number) {
        dataType = 0;
        value = {0, 0, uint8_t(field.number >> 8), uint8_t(field.number), uint8_t(field.total >> 8), uint8_t(field.total)};
        if (type == "trkn") value.insert(value.end(), {0, 0});
    }
    const int data = value_atom(s, field, type);
    if (data < 0) {
        report_error(s, "the item " + printable_name(type.data()) + " could not be made.");
        return false;
    }
    prepare_value_atom(s, data, dataType, 0, value.size());
    AtomRecord& r = s.atoms[size_t(data)];
    r.data->insert(r.data->end(), value.begin(), value.end());
    r.length += value.size();
    s.modified = true;
    return true;
}

// A meta made for the items of a udta that holds metas of other handlers goes before them:
// readers take the items of the first meta alone.
void make_item_meta_first(ToolState& s)
{
    if (find_atom(s, itunes_meta_path(s), FindOptions{}) >= 0) return;
    ensure_itunes_handler(s);
    const int meta = find_atom(s, itunes_meta_path(s), FindOptions{});
    const int udta = meta >= 0 ? parent_atom(s, meta) : -1;
    if (udta < 0 || !s.atoms[size_t(udta)].is("udta")) return;
    std::vector<int> others;
    for (int n = 1, other; (other = nth_child_named(s, udta, "meta", n)) >= 0; ++n)
        if (other != meta) others.push_back(other);
    int after = meta;
    for (int other : others) {
        move_atom(s, other, after);
        after = other;
    }
}

} // namespace

bool apply_item_edit(ToolState& s, const ItemEdit& edit)
{
    if (s.metadataStyle != kStyleITunes) {
        report_error(s, s.sourcePath + " is of a kind that takes no iTunes-style items.");
        return false;
    }
    if (find_atom(s, "moov", FindOptions{}) < 0) {
        report_error(s, s.sourcePath + " has no movie atom.");
        return false;
    }
    if (!edit.fields.empty() || edit.cover == ItemEdit::Cover::Replace) make_item_meta_first(s);
    for (const ItemEdit::Field& field : edit.fields)
        if (field.items.empty() || !set_field(s, field)) return false;
    if (const int moov = find_atom(s, "moov", FindOptions{}); moov >= 0 && !edit.userDataTexts.empty())
        for (int n = 1, udta; (udta = nth_child_named(s, moov, "udta", n)) >= 0; ++n)
            keep_first_child(s, udta, edit.userDataTexts, true);
    if (edit.cover != ItemEdit::Cover::Keep) {
        const int list = find_atom(s, item_list_path(s), FindOptions{});
        if (edit.cover == ItemEdit::Cover::Remove) {
            keep_first_child(s, list, {"covr"}, true);
        } else {
            const int type = image_signature_type(edit.image.data(), edit.image.size());
            if (type == 0) {
                report_error(s, "the cover is neither a JPEG nor a PNG image.");
                return false;
            }
            // The new image takes the place of the front cover (the first image of the first
            // cover item); the file's other images stay.
            const int front = nth_child_of_types(s, nth_child_of_types(s, list, {"covr"}, 1), {"data"}, 1);
            if (front >= 0) {
                replace_cover_image(s, front, edit.image, type);
            } else {
                const uint64_t before = s.fileSize;
                add_cover_image(s, edit.image, type);
                if (s.fileSize == before) {
                    report_error(s, "the cover could not be added to the items of " + s.sourcePath + ".");
                    return false;
                }
            }
        }
    }
    // A tag edit is no change of the movie: its times stay.
    s.keepModificationTimes = true;
    return true;
}

} // namespace vorn::mp4_tool
