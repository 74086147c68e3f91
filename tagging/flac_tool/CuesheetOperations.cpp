/*
 * Imports a cue sheet file into the chain as a new CUESHEET block, or exports the chain's CUESHEET
 * block as a cue sheet file. Both need STREAMINFO with a nonzero total sample count, because the
 * import takes its sample rate, its CD-DA decision and its lead-out from it. The import parses the
 * sheet, checks that it is legal, can record index positions for seek points, then appends the
 * block and marks the file for writing. The export only reads the chain.
 */
#include "tagging/flac_tool/Cuesheet.h"
#include "tagging/flac_tool/FileHandle.h"
#include "tagging/flac_tool/ExportFile.h"
#include "tagging/flac_tool/FlacChain.h"
#include "tagging/flac_tool/ShorthandOperations.h"

#include <FLAC/metadata.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace vorn::flac_tool {
namespace {

bool importCuesheet(ShorthandContext& ctx, const FlacToolOperation& op, const FLAC__StreamMetadata_StreamInfo& si)
{
    const char* file = ctx.filename.c_str();
    const char* name = op.fileName.c_str();
    if (find_block(ctx.chain.get(), FLAC__METADATA_TYPE_CUESHEET)) {
        std::fprintf(ctx.io.err, "%s: ERROR: FLAC file already has CUESHEET block\n", file);
        return false;
    }
    if (op.fileName.empty()) {
        std::fprintf(ctx.io.err, "%s: ERROR: empty import file name\n", file);
        return false;
    }
    // A file name of "-" reads from standard input, which is not placed in owned.
    const bool fromStdin = op.fileName == "-";
    FilePtr owned(fromStdin ? nullptr : std::fopen(name, "r"));
    std::FILE* in = fromStdin ? stdin : owned.get();
    if (!in) {
        std::fprintf(ctx.io.err, "%s: ERROR: can't open import file %s: %s\n", file, name, std::strerror(errno));
        return false;
    }
    // Only mono or stereo 16-bit 44.1 kHz streams are parsed under the audio CD rules.
    const bool cdda = (si.channels == 1 || si.channels == 2) && si.bits_per_sample == 16 && si.sample_rate == 44100;
    const char* error = nullptr;
    unsigned line = 0;
    std::unique_ptr<FLAC__StreamMetadata, void (*)(FLAC__StreamMetadata*)> block(
        parse_cuesheet(in, si.sample_rate, cdda, si.total_samples, &error, &line), FLAC__metadata_object_delete);
    if (!block) {
        std::fprintf(ctx.io.err, "%s: ERROR: while parsing cuesheet \"%s\" on line %u: %s\n", file, name, line, error);
        return false;
    }
    const char* violation = nullptr;
    if (!FLAC__format_cuesheet_is_legal(&block->data.cue_sheet, false, &violation)) {
        std::fprintf(ctx.io.err, "%s: ERROR parsing cuesheet \"%s\": %s\n", file, name, violation);
        return false;
    }
    // A sheet that is legal in general but breaks the CD rules is still kept, only with its CD
    // flag cleared.
    if (cdda && !FLAC__format_cuesheet_is_legal(&block->data.cue_sheet, true, &violation)) {
        std::fprintf(ctx.io.err, "%s: WARNING cuesheet \"%s\" is not audio CD compliant: %s\n", file, name, violation);
        block->data.cue_sheet.is_cd = false;
    }
    // Each index's absolute sample position (track offset plus index offset) is added to the seek
    // point list as "N;". For example, track offset 88200 with index offset 588 adds "88788;".
    if (op.seekpointOperation >= 0) {
        const FLAC__StreamMetadata_CueSheet& cs = block->data.cue_sheet;
        for (unsigned i = 0; i < cs.num_tracks; ++i)
            for (unsigned j = 0; j < cs.tracks[i].num_indices; ++j)
                ctx.cuedSeekpoints += std::to_string(cs.tracks[i].offset + cs.tracks[i].indices[j].offset) + ";";
    }
    if (!append_block(ctx.chain.get(), block.get())) {
        flac_tool_report_chain_error(ctx.io.err, ctx.chain, "%s: ERROR: adding new CUESHEET block to metadata",
                                     ctx.filename);
        return false;
    }
    // The pointer lets go of the block only after a successful append; on failure the block is
    // still deleted here.
    block.release();
    ctx.needsWrite = true;
    return true;
}

bool exportCuesheet(ShorthandContext& ctx, const FlacToolOperation& op)
{
    const char* file = ctx.filename.c_str();
    const FLAC__StreamMetadata* block = find_block(ctx.chain.get(), FLAC__METADATA_TYPE_CUESHEET);
    if (!block) {
        std::fprintf(ctx.io.err, "%s: ERROR: FLAC file has no CUESHEET block\n", file);
        return false;
    }
    // The exported FILE line names the FLAC file in double quotes, followed by the word FLAC.
    const std::string reference = "\"" + ctx.filename + "\" FLAC";
    return export_to_file(ctx.io, ctx.filename, op.fileName, [&](std::FILE* out) {
        write_cuesheet(out, block->data.cue_sheet, reference);
        return true;
    });
}

} // namespace

bool flac_tool_cuesheet_operation(ShorthandContext& ctx, const FlacToolOperation& op)
{
    const char* file = ctx.filename.c_str();
    IteratorPtr it = new_iterator(ctx.chain.get());
    // Only the block the fresh iterator points at is checked for STREAMINFO.
    const FLAC__StreamMetadata* streaminfo = FLAC__metadata_iterator_get_block(it.get());
    if (!streaminfo || streaminfo->type != FLAC__METADATA_TYPE_STREAMINFO) {
        std::fprintf(ctx.io.err, "%s: ERROR: FLAC stream has no STREAMINFO block\n", file);
        return false;
    }
    if (streaminfo->data.stream_info.total_samples == 0) {
        std::fprintf(ctx.io.err,
                     "%s: ERROR: FLAC file must have total_samples set in STREAMINFO in order to import/export cuesheet\n",
                     file);
        return false;
    }
    return op.kind == OperationKind::ImportCuesheetFrom ? importCuesheet(ctx, op, streaminfo->data.stream_info)
                                                        : exportCuesheet(ctx, op);
}

} // namespace vorn::flac_tool
