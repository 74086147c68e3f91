/*
 * Turns the user's edited fields into one vorn::mp4_tool::ItemEdit. Each edited field contributes
 * its item types, its kind and its new value. Number fields are parsed into number and total, or
 * marked for removal when empty. Types starting with byte 0xA9 are also listed as user-data texts,
 * and the cover choice is mapped across. The function fails with a reason when a field has no
 * items or a number does not parse.
 */
#include "tagging/editor/Mp4ItemEdits.h"

#include <charconv>

namespace metaedit {

namespace {

using Kind = vorn::mp4_tool::ItemEdit::Kind;

struct FieldItems {
    // An empty `items` makes editing that field fail.
    std::vector<std::string> items; // none: the editor reads the field from no item
    Kind kind = Kind::Text;
};

// The items each field is read from, in the order of MetaField; the first is the one written.
const std::array<FieldItems, kMetaFieldCount>& fieldItems()
{
    // Indexed by field number, so the order must match kMetaFields. The fifth and last entries are
    // empty.
    static const std::array<FieldItems, kMetaFieldCount> items{{
        {{"\xA9nam"}}, {{"\xA9" "ART"}}, {{"\xA9" "alb"}}, {{"\xA9wrt"}}, {}, {{"\xA9gen", "gnre"}},
        {{"disk"}, Kind::Number}, {{"trkn"}, Kind::Number}, {{"\xA9" "day"}}, {{"\xA9" "cmt"}}, {{"cprt"}},
        {{"aART"}}, {},
    }};
    return items;
}

// "n" or "n/total", each of 0 to 65535.
bool parseNumberPair(const std::string& text, uint16_t& number, uint16_t& total)
{
    // `from != to` rejects an empty part, and `end == to` rejects trailing characters. Parsing
    // into uint16_t makes from_chars reject values above 65535 and a leading '-'. So "3/", "3/4/5"
    // and "70000" all fail.
    const auto parse = [](const char* from, const char* to, uint16_t& value) {
        const auto [end, error] = std::from_chars(from, to, value);
        return from != to && error == std::errc() && end == to;
    };
    const std::size_t slash = text.find('/');
    const char* begin = text.data();
    const char* end = begin + text.size();
    // "3" gives number 3 and total 0. "3/12" gives 3 and 12.
    total = 0;
    if (slash == std::string::npos)
        return parse(begin, end, number);
    return parse(begin, begin + slash, number) && parse(begin + slash + 1, end, total);
}

} // namespace

std::optional<vorn::mp4_tool::ItemEdit> mp4ItemEdit(const MetaValues& values, const std::array<bool, kMetaFieldCount>& edited,
                                                    Mp4Cover cover, const std::string& image, std::string& problem)
{
    vorn::mp4_tool::ItemEdit edit;
    for (std::size_t f = 0; f < kMetaFieldCount; ++f) {
        if (!edited[f])
            continue;
        const FieldItems& items = fieldItems()[f];
        if (items.items.empty()) {
            problem = std::string("an MPEG-4 file has no item for ") + kMetaFields[f].caption;
            return std::nullopt;
        }
        vorn::mp4_tool::ItemEdit::Field field{items.items, items.kind, values[f]};
        if (items.kind == Kind::Number) {
            // An empty track or disc value removes the item instead of failing to parse.
            field.remove = values[f].empty();
            if (!field.remove && !parseNumberPair(values[f], field.number, field.total)) {
                problem = std::string("its ") + kMetaFields[f].caption + " '" + values[f] + "' is no number (n or n/total)";
                return std::nullopt;
            }
        }
        edit.fields.push_back(std::move(field));
        // QuickTime's plain user-data texts of the field.
        for (const std::string& type : items.items)
            if (uint8_t(type[0]) == 0xA9)
                edit.userDataTexts.push_back(type);
    }
    using Cover = vorn::mp4_tool::ItemEdit::Cover;
    edit.cover = cover == Mp4Cover::Keep ? Cover::Keep : cover == Mp4Cover::Remove ? Cover::Remove : Cover::Replace;
    // The image bytes are copied only for Replace; otherwise edit.image keeps its default.
    if (cover == Mp4Cover::Replace)
        edit.image.assign(image.begin(), image.end());
    return edit;
}

} // namespace metaedit
