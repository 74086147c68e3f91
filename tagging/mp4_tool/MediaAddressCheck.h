#pragma once

#include "tagging/mp4_tool/OffsetShift.h"
#include "tagging/mp4_tool/ToolState.h"

#include <vector>

namespace vorn::mp4_tool {

class SourceFile;

// Before every write: whether every place the file's tables address (each track's chunks, each
// fragment's runs from their base) lies in an mdat of the output and moves with it. False, with
// the error reported (report_error), when a track's chunk offsets were not found, an offset lies
// outside every written mdat, or a run's base would move apart from its data.
bool media_stays_addressed(ToolState& s, const SourceFile& source, const std::vector<AtomMove>& moves);

} // namespace vorn::mp4_tool
