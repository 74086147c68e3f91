/*
 * Maps ASF attribute names to the tag editor's fields and back, using one format name per field in
 * MetaField order and, for lookups, each field's container keys as well.
 */
#include "tagging/editor/AsfFields.h"

#include "core/AsfHeader.h"
#include "platform/foundation/AsciiCase.h"
#include "tagging/editor/TagEditMetaDic.h"

#include <array>
#include <algorithm>

namespace metaedit {

namespace {

// The format's own name of each field, in the order of MetaField.
constexpr std::array<const char*, kMetaFieldCount> kFieldNames{
    "Title",     "Author",        "WM/AlbumTitle", "WM/Composer",    "WM/Conductor",   "WM/Genre",     "WM/PartOfSet",
    "WM/TrackNumber", "WM/Year",  "Description",   "Copyright",      "WM/AlbumArtist", "WM/EncodedBy",
};

} // namespace

std::size_t asfFieldOf(const std::string& name)
{
    const std::string upper = platform::asciiUpper(name);
    for (std::size_t i = 0; i < kMetaFieldCount; ++i) {
        // Both names are upper-cased here, but a container key is compared as stored, so only an
        // upper-case key can match; null keys are skipped and the first field that matches wins.
        if (upper == platform::asciiUpper(kFieldNames[i]))
            return i;
        for (const char* key : kMetaFields[i].containerKeys)
            if (key && upper == key)
                return i;
    }
    return kMetaFieldCount;
}

const char* asfFieldName(std::size_t field)
{
    // field must be below kMetaFieldCount, since the array is indexed without a check.
    return kFieldNames[field];
}

bool asfInContentDescription(std::size_t field)
{
    const auto& names = asfheader::kDescriptionNames;
    return std::find(names.begin(), names.end(), kFieldNames[field]) != names.end();
}

} // namespace metaedit
