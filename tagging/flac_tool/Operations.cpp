/*
 * Carries out parsed options on FLAC files. A major operation reads each file into a FlacChain,
 * acts on its block list and writes it back. Shorthand operations all run on one chain per file,
 * with seek points last, and the chain is written only when one of them set needsWrite. Export
 * targets and the ReplayGain precheck are tested before any file is touched, and the ReplayGain
 * pass runs only after the other edits are written.
 */
#include "tagging/flac_tool/Operations.h"

#include "tagging/flac_tool/FlacChain.h"
#include "tagging/flac_tool/ShorthandOperations.h"
#include "tagging/flac_tool/Usage.h"

#include <sys/stat.h>

namespace vorn::flac_tool {
namespace {

bool endsWith(const std::string& s, const char* suffix)
{
    const std::string_view sv(suffix);
    return s.size() >= sv.size() && s.compare(s.size() - sv.size(), sv.size(), sv) == 0;
}

std::string prefixFor(const FlacToolOptions& options, const std::string& filename)
{
    // Only WithFilename::Yes gives a prefix; No and Undecided give none.
    return options.withFilename == WithFilename::Yes ? filename + ":" : std::string();
}

bool writeChain(const FlacToolOptions& options, const ToolIo& io, FlacChain& chain, const std::string& filename,
                bool usePadding)
{
    // Sorting first moves all PADDING blocks to the end and merges them into one block.
    if (usePadding)
        FLAC__metadata_chain_sort_padding(chain.get());
    if (chain.write(usePadding, options.preserveModtime))
        return true;
    flac_tool_report_chain_error(io.err, chain, "%s: ERROR: writing FLAC file", filename);
    return false;
}

// Deletes the blocks from number 1 on that pass the filter (all of them when filtered is false).
bool removeBlocks(const FlacToolOptions& options, const ToolIo& io, FlacChain& chain, const std::string& filename,
                  bool filtered)
{
    IteratorPtr it = new_iterator(chain.get());
    unsigned number = 0;
    // The loop starts with next, so block 0 is never deleted and number counts from 1.
    while (FLAC__metadata_iterator_next(it.get())) {
        ++number;
        const FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(it.get());
        if (filtered && !flac_tool_block_is_selected(options, block, number))
            continue;
        // With usePadding the deleted block is replaced by a PADDING block instead of being
        // removed outright.
        if (!FLAC__metadata_iterator_delete_block(it.get(), options.usePadding)) {
            flac_tool_report_chain_error(io.err, chain, "%s: ERROR: removing block", filename);
            return false;
        }
        if (options.usePadding)
            FLAC__metadata_iterator_next(it.get()); // over the PADDING block that took its place
    }
    return true;
}

bool runMajorOperation(const FlacToolOptions& options, const ToolIo& io, const FlacToolOperation& op,
                       const std::string& filename)
{
    FlacChain chain;
    // Ogg is chosen by a .oga or .ogg file name alone, not by the file's content.
    const bool ogg = filename.size() >= 4 && (endsWith(filename, ".oga") || endsWith(filename, ".ogg"));
    if (!chain.read(filename, ogg)) {
        flac_tool_report_chain_error(io.err, chain, "%s: ERROR: reading metadata", filename);
        return false;
    }
    switch (op.kind) {
    case OperationKind::List: {
        const std::string prefix = prefixFor(options, filename);
        IteratorPtr it = new_iterator(chain.get());
        unsigned number = 0;
        // A do-while, so listing starts at block 0 and block numbers run from 0.
        do {
            const FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(it.get());
            if (!block) {
                std::fprintf(io.err, "%s: ERROR: couldn't get block from chain\n", filename.c_str());
                return false;
            }
            if (flac_tool_block_is_selected(options, block, number))
                flac_tool_list_block(options, io, prefix, block, number);
            ++number;
        } while (FLAC__metadata_iterator_next(it.get()));
        return true;
    }
    case OperationKind::Append:
        std::fprintf(io.err, "ERROR: --append not implemented yet\n");
        return false;
    case OperationKind::Remove:
    case OperationKind::RemoveAll:
        // Remove deletes only the selected blocks; RemoveAll deletes every block after block 0.
        if (!removeBlocks(options, io, chain, filename, op.kind == OperationKind::Remove))
            return false;
        break;
    case OperationKind::MergePadding:
        FLAC__metadata_chain_merge_padding(chain.get());
        break;
    case OperationKind::SortPadding:
        FLAC__metadata_chain_sort_padding(chain.get());
        break;
    default:
        return false;
    }
    // Only the editing kinds reach this write; List, Append and unknown kinds have already
    // returned.
    return writeChain(options, io, chain, filename, options.usePadding);
}

// Runs the shorthand operations on one file; `wrote` tells whether the file was changed.
bool runShorthandOnFile(const FlacToolOptions& options, const ToolIo& io, const std::string& filename, bool& wrote)
{
    wrote = false;
    FlacChain chain;
    if (!chain.read(filename, false)) {
        flac_tool_report_chain_error(io.err, chain, "%s: ERROR: reading metadata", filename);
        return false;
    }
    bool needsWrite = false;
    // Any AddPadding operation turns padding off for this file's write, so writeChain neither
    // sorts the padding nor passes true to write.
    bool usePadding = options.usePadding;
    ShorthandContext ctx{options, io, filename, prefixFor(options, filename), chain, needsWrite, {}};
    const FlacToolOperation* seekpoint = nullptr;
    for (const FlacToolOperation& op : options.operations) {
        // Only the last AddSeekpoint operation in the list is kept and run.
        if (op.kind == OperationKind::AddSeekpoint) {
            seekpoint = &op;
            continue;
        }
        if (op.kind == OperationKind::AddPadding)
            usePadding = false;
        if (!flac_tool_run_shorthand_operation(ctx, op))
            return false;
    }
    // Seek points last: they depend on what the other operations changed.
    if (seekpoint && !flac_tool_run_shorthand_operation(ctx, *seekpoint))
        return false;
    // When nothing changed, the file is not written and wrote stays false.
    if (!needsWrite)
        return true;
    wrote = writeChain(options, io, chain, filename, usePadding);
    return wrote;
}

bool addsReplayGain(const FlacToolOptions& options)
{
    for (const FlacToolOperation& op : options.operations)
        if (op.kind == OperationKind::AddReplayGain)
            return true;
    return false;
}

bool isExport(OperationKind kind)
{
    return kind == OperationKind::ExportTagsTo || kind == OperationKind::ExportPictureTo
        || kind == OperationKind::ExportCuesheetTo;
}

// An export into one of the FLAC files named would overwrite it with the exported bytes (the
// same file under another name or through a link included): refused before any file is touched.
bool exportsMissTheFlacFiles(const FlacToolOptions& options, const ToolIo& io)
{
    for (const FlacToolOperation& op : options.operations) {
        struct stat target{};
        // Exports to "-", to an empty name, or to a path that does not exist yet cannot hit a FLAC
        // file, so they are skipped.
        if (!isExport(op.kind) || op.fileName.empty() || op.fileName == "-" || stat(op.fileName.c_str(), &target) != 0)
            continue;
        for (const std::string& file : options.fileNames) {
            struct stat flac{};
            // The same device and inode mean the same file, whatever name or link reaches it. A
            // FLAC file that cannot be stat'ed is not compared.
            if (stat(file.c_str(), &flac) == 0 && flac.st_dev == target.st_dev && flac.st_ino == target.st_ino) {
                std::fprintf(io.err, "%s: ERROR: the export file %s is this FLAC file; nothing was written\n",
                             file.c_str(), op.fileName.c_str());
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool append_block(FLAC__Metadata_Chain* chain, FLAC__StreamMetadata* block)
{
    IteratorPtr it = new_iterator(chain);
    // Walks to the last block so the new block goes at the end of the chain.
    while (FLAC__metadata_iterator_next(it.get())) {
    }
    return FLAC__metadata_iterator_insert_block_after(it.get(), block);
}

FLAC__StreamMetadata* find_block(FLAC__Metadata_Chain* chain, FLAC__MetadataType type)
{
    IteratorPtr it = new_iterator(chain);
    // Starts at block 0, so STREAMINFO can be found too. The result is nullptr when no block has
    // the type.
    do {
        FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(it.get());
        if (block->type == type)
            return block;
    } while (FLAC__metadata_iterator_next(it.get()));
    return nullptr;
}

bool flac_tool_run_operations(const FlacToolOptions& options, const ToolIo& io)
{
    // Help is printed and the run still goes on to the operations.
    if (options.helpRequested)
        flac_tool_long_usage(io, nullptr);
    if (options.versionRequested) {
        std::fprintf(io.out, "vornflac %s\n", kVersionString);
        return true;
    }
    if (options.majorCount > 0) {
        // The last major operation in the list is the one that runs.
        const FlacToolOperation* major = nullptr;
        for (const FlacToolOperation& op : options.operations)
            if (isMajor(op.kind))
                major = &op;
        bool ok = true;
        for (const std::string& file : options.fileNames)
            ok = runMajorOperation(options, io, *major, file) && ok;
        return ok;
    }
    if (options.shorthandCount == 0)
        return true;
    if (!exportsMissTheFlacFiles(options, io))
        return false;

    // The ReplayGain pass runs after the other edits are written: what it can refuse beforehand
    // it refuses before any file is touched.
    const bool replayGain = addsReplayGain(options);
    // More than one operation means that something besides ReplayGain would be written.
    const bool otherEdits = options.operations.size() > 1;
    if (replayGain && !flac_tool_replay_gain_precheck(options, io)) {
        if (otherEdits)
            std::fprintf(io.err, "NOTE: nothing was written\n");
        return false;
    }
    bool ok = true;
    std::string written;
    for (const std::string& file : options.fileNames) {
        bool wrote = false;
        ok = runShorthandOnFile(options, io, file, wrote) && ok;
        // Builds a list such as "a.flac, b.flac" for the note below.
        if (wrote)
            written += (written.empty() ? "" : ", ") + file;
    }
    // Returns here after a failed edit, when there is no ReplayGain, or when the ReplayGain pass
    // succeeds. Otherwise the notes say which files got the other edits, and the run fails.
    if (!ok || !replayGain || flac_tool_replay_gain_pass(options, io))
        return ok;
    if (!written.empty())
        std::fprintf(io.err, "NOTE: the other edits of this run were written to %s; the ReplayGain tags were not\n",
                     written.c_str());
    else if (otherEdits)
        std::fprintf(io.err, "NOTE: nothing was written\n");
    return false;
}

} // namespace vorn::flac_tool
