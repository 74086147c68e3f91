/*
 * Decides whether a FLAC metadata block is selected by the tool's block-type, except-block-type
 * and block-number arguments. Type arguments of both kinds feed one match flag, and the option
 * flags decide whether a match includes or excludes the block. Number arguments from all options
 * are pooled, and both tests must pass.
 */
#include "tagging/flac_tool/Operations.h"

#include <algorithm>
#include <cstring>

namespace vorn::flac_tool {

bool flac_tool_block_is_selected(const FlacToolOptions& options, const FLAC__StreamMetadata* block, unsigned number)
{
    bool matchesType = false;
    bool anyNumbers = false, matchesNumber = false;
    for (const FlacToolArgument& arg : options.arguments) {
        if (arg.kind == ArgumentKind::BlockType || arg.kind == ArgumentKind::ExceptBlockType) {
            for (const BlockTypeEntry& entry : arg.types) {
                if (entry.type != block->type)
                    continue;
                // An entry that carries an application id also needs the block's four id bytes to
                // match; an entry without one matches every block of its type.
                if (entry.hasApplicationId &&
                    std::memcmp(entry.applicationId.data(), block->data.application.id, 4) != 0)
                    continue;
                matchesType = true;
            }
        } else if (arg.kind == ArgumentKind::BlockNumber) {
            anyNumbers = true;
            // A block number listed in any of the number arguments counts as a match.
            matchesNumber = matchesNumber || std::ranges::find(arg.numbers, number) != arg.numbers.end();
        }
    }
    // blockTypeGiven is tested first, so when both flags are set the match selects the block. For
    // example, an except list naming PADDING rejects padding blocks, and with no type options
    // every block passes this test.
    const bool typeOk = options.blockTypeGiven ? matchesType : options.exceptBlockTypeGiven ? !matchesType : true;
    const bool numberOk = anyNumbers ? matchesNumber : true;
    return typeOk && numberOk;
}

} // namespace vorn::flac_tool
