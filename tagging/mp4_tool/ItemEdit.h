#pragma once

#include "tagging/mp4_tool/ToolState.h"

#include <optional>
#include <string>
#include <vector>

namespace vorn::mp4_tool {

// One edit of a file's iTunes-style items (found through ItemList.h). Each field names the item
// types it may be stored under (the genre under "\xA9gen" or "gnre"), the first being the one
// it is written as; the value goes into the first item of those types, which keeps its place in
// the list, and every other item of them goes. A field the file has no item of gets a new one at
// the end of the list. Every item the edit names no field of stays as it is, byte for byte.
struct ItemEdit {
    enum class Kind { Text, Number };
    struct Field {
        std::vector<std::string> items; // the types the field is stored under
        Kind kind = Kind::Text;
        std::string text;               // Text: UTF-8; empty removes the field's items
        uint16_t number = 0, total = 0; // Number ("trkn", "disk")
        bool remove = false;            // Number: remove the field's items
    };
    std::vector<Field> fields;
    // Plain user-data atoms of these types (a title in udta outside meta) go: they would read as
    // the edited field beside its new item.
    std::vector<std::string> userDataTexts;
    enum class Cover { Keep, Replace, Remove };
    Cover cover = Cover::Keep;
    std::vector<uint8_t> image; // with Replace: JPEG or PNG bytes in place of the front (first) image
};

// Applies `edit` to the scanned table. The movie's and tracks' modification times stay as they
// are. False, with the reason reported (report_error), when the file takes no iTunes-style items
// or an item cannot be made.
bool apply_item_edit(ToolState& s, const ItemEdit& edit);

} // namespace vorn::mp4_tool
