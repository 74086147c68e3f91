/*
 * Sorts operation kinds into major and shorthand. It resets an options record by assigning a
 * default-constructed one, which also frees the record's vectors and strings.
 */
#include "tagging/flac_tool/FlacToolOptions.h"

namespace vorn::flac_tool {

bool isMajor(OperationKind kind)
{
    switch (kind) {
    case OperationKind::List:
    case OperationKind::Append:
    case OperationKind::Remove:
    case OperationKind::RemoveAll:
    case OperationKind::MergePadding:
    case OperationKind::SortPadding:
        return true;
    default:
        return false;
    }
}

void flac_tool_release_options(FlacToolOptions& options)
{
    options = FlacToolOptions{};
}

} // namespace vorn::flac_tool
