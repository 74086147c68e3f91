#pragma once

#include "tagging/editor/TagEditMetaDic.h"

#include <array>
#include <string>

namespace platform {
class FileReplacement;
}

// The tag save of an ASF file (WMA): its header objects with the edited fields' attributes
// changed, the data object and everything after it copied as they are.
namespace metaedit {

struct AsfTagEdit {
    MetaValues values;
    std::array<bool, kMetaFieldCount> edited{};
};

// Writes `source` again into `output` (a fresh replacement). Each edited field's attributes
// (asfFieldOf: in the content description, the extended content description, the Metadata and
// the Metadata Library objects) give way to one text of the new value in the place of the first,
// of its name, stream and language; a field the file has none of gets one in the content
// description (title, author, copyright, description) or at the end of the extended content
// description (made when there is none). Every other object, attribute and picture stays byte for
// byte and in order; the header's sizes and the file properties' file size follow. The result is
// read back: its header must be the one planned, attribute by attribute, and the bytes from its
// data object on the source's. False, with the reason in `problem`, when the source's header
// cannot be taken apart, a value does not fit its attribute, or the output cannot be written or
// read back so.
bool writeAsfTags(const std::string& source, const AsfTagEdit& edit, platform::FileReplacement& output,
                  std::string& problem);

} // namespace metaedit
