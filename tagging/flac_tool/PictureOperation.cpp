/*
 * Runs the picture shorthand operations on an open metadata chain. Import builds a PICTURE block
 * from the specification, checks it against the format rules and the 24-bit block length field,
 * appends it, and then scans the whole chain so that no more than one icon of each icon type is
 * present. Export picks a PICTURE block, by block number when one was given and otherwise the
 * first, and writes its raw image bytes through export_to_file.
 */
#include "tagging/flac_tool/ExportFile.h"
#include "tagging/flac_tool/FlacChain.h"
#include "tagging/flac_tool/FlacNames.h"
#include "tagging/flac_tool/PictureSpecification.h"
#include "tagging/flac_tool/ShorthandOperations.h"

#include <string>

namespace vorn::flac_tool {
namespace {

bool importPicture(ShorthandContext& ctx, const FlacToolOperation& op)
{
    const char* file = ctx.filename.c_str();
    if (op.specification.empty()) {
        std::fprintf(ctx.io.err, "%s: ERROR: empty picture specification\n", file);
        return false;
    }
    const char* reason = nullptr;
    BlockPtr block = flac_tool_parse_picture_specification(op.specification, &reason);
    if (!block) {
        std::fprintf(ctx.io.err, "%s: ERROR: while parsing picture specification \"%s\": %s\n", file,
                     op.specification.c_str(), reason);
        return false;
    }
    const char* violation = nullptr;
    if (!FLAC__format_picture_is_legal(&block->data.picture, &violation)) {
        std::fprintf(ctx.io.err, "%s: ERROR: new PICTURE block for \"%s\" is illegal: %s\n", file,
                     op.specification.c_str(), violation);
        return false;
    }
    // The length field is 24 bits wide, so a block holds at most 16777215 bytes.
    const uint32_t maxBlockLength = (1u << FLAC__STREAM_METADATA_LENGTH_LEN) - 1;
    if (block->length > maxBlockLength) {
        std::fprintf(ctx.io.err,
                     "%s: ERROR: new PICTURE block for \"%s\" is too large: %u bytes, a metadata block holds at most %u\n",
                     file, op.specification.c_str(), unsigned(block->length), unsigned(maxBlockLength));
        return false;
    }
    // Marked before the append; the error returns below do not reset it.
    ctx.needsWrite = true;
    if (!append_block(ctx.chain.get(), block.get())) {
        flac_tool_report_chain_error(ctx.io.err, ctx.chain, "%s: ERROR: adding new PICTURE block to metadata", ctx.filename);
        return false;
    }
    // After a refused append the BlockPtr still owns the block and frees it on return; only on
    // success is ownership given up.
    block.release(); // the chain owns it now

    // The counts cover pictures already in the file as well as the new one, so adding a type 2
    // icon to a file that has one already fails.
    unsigned icons = 0, standardIcons = 0;
    IteratorPtr it = new_iterator(ctx.chain.get());
    do {
        const FLAC__StreamMetadata* b = FLAC__metadata_iterator_get_block(it.get());
        // A continue in a do-while jumps to the condition, so the iterator still advances.
        if (b->type != FLAC__METADATA_TYPE_PICTURE)
            continue;
        const uint32_t type = picture_type_of(b->data.picture);
        if (type == FLAC__STREAM_METADATA_PICTURE_TYPE_FILE_ICON && ++icons > 1) {
            flac_tool_report_chain_error(ctx.io.err, ctx.chain,
                                         "%s: ERROR: FLAC stream can only have one icon (type=2) PICTURE block",
                                         ctx.filename);
            return false;
        }
        if (type == FLAC__STREAM_METADATA_PICTURE_TYPE_FILE_ICON_STANDARD && ++standardIcons > 1) {
            flac_tool_report_chain_error(ctx.io.err, ctx.chain,
                                         "%s: ERROR: FLAC stream can only have one 32x32 standard icon (type=1) PICTURE block",
                                         ctx.filename);
            return false;
        }
    } while (FLAC__metadata_iterator_next(it.get()));
    return true;
}

const FLAC__StreamMetadata* findPicture(ShorthandContext& ctx, const FlacToolOperation& op, int& wantedNumber)
{
    wantedNumber = -1;
    // Only the first number of the block number argument is used.
    if (op.blockNumberArgument >= 0) {
        const auto& numbers = ctx.options.arguments[size_t(op.blockNumberArgument)].numbers;
        if (!numbers.empty())
            wantedNumber = int(numbers.front());
    }
    IteratorPtr it = new_iterator(ctx.chain.get());
    // Positions count every block of any type, starting at 0.
    int number = 0;
    do {
        const FLAC__StreamMetadata* b = FLAC__metadata_iterator_get_block(it.get());
        if (wantedNumber >= 0) {
            // With a number given, the block at that position is the answer or nothing; the search
            // does not move on to a later picture.
            if (number == wantedNumber)
                return b->type == FLAC__METADATA_TYPE_PICTURE ? b : nullptr;
        } else if (b->type == FLAC__METADATA_TYPE_PICTURE) {
            return b;
        }
        ++number;
    } while (FLAC__metadata_iterator_next(it.get()));
    return nullptr;
}

bool exportPicture(ShorthandContext& ctx, const FlacToolOperation& op)
{
    const char* file = ctx.filename.c_str();
    int wantedNumber = -1;
    const FLAC__StreamMetadata* block = findPicture(ctx, op, wantedNumber);
    if (!block) {
        if (wantedNumber >= 0)
            std::fprintf(ctx.io.err, "%s: ERROR: FLAC file has no PICTURE block at block #%d\n", file, wantedNumber);
        else
            std::fprintf(ctx.io.err, "%s: ERROR: FLAC file has no PICTURE block\n", file);
        return false;
    }
    const FLAC__StreamMetadata_Picture& pic = block->data.picture;
    // Success means all data_length bytes were written.
    return export_to_file(
        ctx.io, ctx.filename, op.fileName,
        [&](std::FILE* out) { return std::fwrite(pic.data, 1, pic.data_length, out) == pic.data_length; },
        "writing PICTURE data to file");
}

} // namespace

bool flac_tool_picture_operation(ShorthandContext& ctx, const FlacToolOperation& op)
{
    // Any kind other than ImportPictureFrom exports.
    return op.kind == OperationKind::ImportPictureFrom ? importPicture(ctx, op) : exportPicture(ctx, op);
}

} // namespace vorn::flac_tool
