#pragma once

#include "tagging/flac_tool/FlacToolOptions.h"
#include "tagging/flac_tool/ToolIo.h"

#include <FLAC/metadata.h>

#include <string>

namespace vorn::flac_tool {

class FlacChain;

// Runs what the command line asked for; true on success.
bool flac_tool_run_operations(const FlacToolOptions& options, const ToolIo& io);

// The --block-number / --block-type / --except-block-type filter.
bool flac_tool_block_is_selected(const FlacToolOptions& options, const FLAC__StreamMetadata* block, unsigned number);

// Prints one block as --list shows it; prefix is "" or the file name and ":".
void flac_tool_list_block(const FlacToolOptions& options, const ToolIo& io, const std::string& prefix,
                          const FLAC__StreamMetadata* block, unsigned number);

// 16 bytes a line: offset, hex values, printable characters ("." for the others).
void flac_tool_hexdump(std::FILE* out, const std::string& prefix, const FLAC__byte* bytes, size_t count,
                       const char* indent);

// Prints the message (formatted with the file name), the status and the explanation for it.
void flac_tool_report_chain_error(std::FILE* err, FLAC__Metadata_ChainStatus status, const char* format,
                                  const std::string& filename);
void flac_tool_report_chain_error(std::FILE* err, FlacChain& chain, const char* format, const std::string& filename);

// Everything one shorthand operation needs of the file it works on.
struct ShorthandContext {
    const FlacToolOptions& options;
    const ToolIo& io;
    const std::string& filename;
    std::string prefix; // "" or the file name and ":"
    FlacChain& chain;
    bool& needsWrite;
    std::string cuedSeekpoints; // seek points a cue sheet import adds, in the joined form
};

bool flac_tool_run_shorthand_operation(ShorthandContext& ctx, const FlacToolOperation& operation);

// Inserts the block after the last one of the chain; the chain then owns it. False when refused.
bool append_block(FLAC__Metadata_Chain* chain, FLAC__StreamMetadata* block);
// A new VORBIS_COMMENT block whose vendor string is this tool's; throws std::bad_alloc.
FLAC__StreamMetadata* new_vorbis_comment();
// The first block of the type, or null.
FLAC__StreamMetadata* find_block(FLAC__Metadata_Chain* chain, FLAC__MetadataType type);

} // namespace vorn::flac_tool
