#pragma once

#include "tagging/flac_tool/Operations.h"

namespace vorn::flac_tool {

// The shorthand operations by family; each returns true on success and sets ctx.needsWrite
// when it changed the chain.
bool flac_tool_streaminfo_operation(ShorthandContext& ctx, const FlacToolOperation& op);
bool flac_tool_tag_operation(ShorthandContext& ctx, const FlacToolOperation& op);
bool flac_tool_cuesheet_operation(ShorthandContext& ctx, const FlacToolOperation& op);
bool flac_tool_seekpoint_operation(ShorthandContext& ctx, const FlacToolOperation& op);
bool flac_tool_picture_operation(ShorthandContext& ctx, const FlacToolOperation& op);

// The ReplayGain pass over all files, after every file has been written.
bool flac_tool_replay_gain_pass(const FlacToolOptions& options, const ToolIo& io);
// What the pass checks before it measures (formats the analysis takes, files it may write), so
// that a run can refuse before any of its edits is written.
bool flac_tool_replay_gain_precheck(const FlacToolOptions& options, const ToolIo& io);

} // namespace vorn::flac_tool
