/*
 * Sends one shorthand operation for the current file to the handler for its family and returns
 * that handler's success flag. PADDING is the one kind handled in this file. Every STREAMINFO show
 * and set kind goes to the streaminfo handler and every tag kind to the tag handler; cuesheet,
 * picture and seekpoint kinds go to their own handlers. Each handler edits the chain held in the
 * shared context and sets ctx.needsWrite when it changes it, so the caller learns from the context
 * whether the file must be rewritten.
 */
#include "tagging/flac_tool/FlacChain.h"
#include "tagging/flac_tool/ShorthandOperations.h"

namespace vorn::flac_tool {
namespace {

// Appends a PADDING block whose data length is length bytes. The 4-byte block header is not
// counted, so a length of 100 adds 104 bytes to the metadata. The chain takes ownership only when
// the append succeeds; on failure the block is deleted here.
bool addPadding(ShorthandContext& ctx, uint32_t length)
{
    FLAC__StreamMetadata* padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
    if (!padding) {
        std::fprintf(ctx.io.err, "ERROR: out of memory allocating PADDING block\n");
        return false;
    }
    padding->length = length;
    if (!append_block(ctx.chain.get(), padding)) {
        flac_tool_report_chain_error(ctx.io.err, ctx.chain, "%s: ERROR: adding new PADDING block to metadata",
                                     ctx.filename);
        FLAC__metadata_object_delete(padding);
        return false;
    }
    ctx.needsWrite = true;
    return true;
}

} // namespace

bool flac_tool_run_shorthand_operation(ShorthandContext& ctx, const FlacToolOperation& op)
{
    switch (op.kind) {
    case OperationKind::ShowMd5sum: case OperationKind::ShowMinBlocksize: case OperationKind::ShowMaxBlocksize:
    case OperationKind::ShowMinFramesize: case OperationKind::ShowMaxFramesize: case OperationKind::ShowSampleRate:
    case OperationKind::ShowChannels: case OperationKind::ShowBps: case OperationKind::ShowTotalSamples:
    case OperationKind::SetMd5sum: case OperationKind::SetMinBlocksize: case OperationKind::SetMaxBlocksize:
    case OperationKind::SetMinFramesize: case OperationKind::SetMaxFramesize: case OperationKind::SetSampleRate:
    case OperationKind::SetChannels: case OperationKind::SetBps: case OperationKind::SetTotalSamples:
        return flac_tool_streaminfo_operation(ctx, op);
    case OperationKind::ShowVendorTag: case OperationKind::ShowTag: case OperationKind::RemoveAllTags:
    case OperationKind::RemoveTag: case OperationKind::RemoveFirstTag: case OperationKind::SetTag:
    case OperationKind::ImportTagsFrom: case OperationKind::ExportTagsTo:
        return flac_tool_tag_operation(ctx, op);
    case OperationKind::ImportCuesheetFrom: case OperationKind::ExportCuesheetTo:
        return flac_tool_cuesheet_operation(ctx, op);
    case OperationKind::ImportPictureFrom: case OperationKind::ExportPictureTo:
        return flac_tool_picture_operation(ctx, op);
    case OperationKind::AddSeekpoint:
        return flac_tool_seekpoint_operation(ctx, op);
    case OperationKind::AddReplayGain:
        return true; // the pass runs after all files
    case OperationKind::AddPadding:
        return addPadding(ctx, op.value32);
    // Any kind not listed above counts as a failure instead of being ignored.
    default:
        return false;
    }
}

} // namespace vorn::flac_tool
