// The cue sheet operations are not built yet; they fail
// with a clear message and leave the file untouched.
#include "tagging/flac_tool/ShorthandOperations.h"

namespace vorn::flac_tool {
namespace {

bool notAvailable(const ShorthandContext& ctx)
{
    std::fprintf(ctx.io.err, "%s: ERROR: this operation is not available yet\n", ctx.filename.c_str());
    return false;
}

} // namespace

bool flac_tool_cuesheet_operation(ShorthandContext& ctx, const FlacToolOperation&) { return notAvailable(ctx); }

} // namespace vorn::flac_tool
