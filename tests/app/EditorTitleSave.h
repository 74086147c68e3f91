#pragma once

#include "core/HVGlobalData.h"
#include "platform/foundation/NotificationCenter.h"
#include "tagging/editor/HVMetaFileSaver.h"

#include <cstddef>
#include <string>

namespace vorn::test {

// One tag editor save of the file at `path` (its format as the editor names it) whose title
// becomes "Edited".
inline MetaSaveOutcome editorTitleSave(const std::string& path, const std::string& format)
{
    struct Globals : HVGlobalData {} globals;
    platform::NotificationCenter center;
    MetaSaveInput input;
    input.path = path;
    input.codecFormat = format;
    input.changed = true;
    input.values[static_cast<std::size_t>(MetaField::Title)] = "Edited";
    input.edited[static_cast<std::size_t>(MetaField::Title)] = true;
    return saveMetaInfoFile(input, globals, center);
}

} // namespace vorn::test
