/*
 * Prints or overwrites one STREAMINFO field of the file's metadata chain, chosen by the operation
 * kind. It reads the chain's first block, which must be STREAMINFO, and edits that block in place.
 * A set operation therefore changes the chain the caller writes later, and it flags
 * ctx.needsWrite.
 */
#include "tagging/flac_tool/FlacChain.h"
#include "tagging/flac_tool/ShorthandOperations.h"

#include <cinttypes>
#include <cstring>

namespace vorn::flac_tool {

bool flac_tool_streaminfo_operation(ShorthandContext& ctx, const FlacToolOperation& op)
{
    IteratorPtr it = new_iterator(ctx.chain.get());
    FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(it.get());
    // A chain whose first block is missing or is not STREAMINFO is refused before any field is
    // read or touched.
    if (!block || block->type != FLAC__METADATA_TYPE_STREAMINFO) {
        std::fprintf(ctx.io.err, "%s: ERROR: FLAC stream has no STREAMINFO block\n", ctx.filename.c_str());
        return false;
    }
    FLAC__StreamMetadata_StreamInfo& si = block->data.stream_info;
    std::FILE* out = ctx.io.out;
    const char* p = ctx.prefix.c_str();
    uint32_t* field = nullptr;
    switch (op.kind) {
    case OperationKind::ShowMd5sum:
        std::fputs(p, out);
        // Each of the 16 digest bytes prints as two lowercase hex digits, so a byte 0x0a becomes
        // "0a" and the line holds 32 digits after the prefix.
        for (FLAC__byte b : si.md5sum)
            std::fprintf(out, "%02x", b);
        std::fputc('\n', out);
        return true;
    case OperationKind::ShowMinBlocksize: std::fprintf(out, "%s%u\n", p, si.min_blocksize); return true;
    case OperationKind::ShowMaxBlocksize: std::fprintf(out, "%s%u\n", p, si.max_blocksize); return true;
    case OperationKind::ShowMinFramesize: std::fprintf(out, "%s%u\n", p, si.min_framesize); return true;
    case OperationKind::ShowMaxFramesize: std::fprintf(out, "%s%u\n", p, si.max_framesize); return true;
    case OperationKind::ShowSampleRate: std::fprintf(out, "%s%u\n", p, si.sample_rate); return true;
    case OperationKind::ShowChannels: std::fprintf(out, "%s%u\n", p, si.channels); return true;
    case OperationKind::ShowBps: std::fprintf(out, "%s%u\n", p, si.bits_per_sample); return true;
    // total_samples is 64-bit, hence PRIu64 rather than %u.
    case OperationKind::ShowTotalSamples: std::fprintf(out, "%s%" PRIu64 "\n", p, si.total_samples); return true;
    case OperationKind::SetMd5sum:
        // op.md5 must hold at least 16 bytes; exactly 16 are copied.
        std::memcpy(si.md5sum, op.md5.data(), 16);
        ctx.needsWrite = true;
        return true;
    case OperationKind::SetTotalSamples:
        si.total_samples = op.totalSamples;
        ctx.needsWrite = true;
        return true;
    // The 32-bit fields share one store after the switch. Each case only picks the target, and
    // default returns, so field is never null when it is written below.
    case OperationKind::SetMinBlocksize: field = &si.min_blocksize; break;
    case OperationKind::SetMaxBlocksize: field = &si.max_blocksize; break;
    case OperationKind::SetMinFramesize: field = &si.min_framesize; break;
    case OperationKind::SetMaxFramesize: field = &si.max_framesize; break;
    case OperationKind::SetSampleRate: field = &si.sample_rate; break;
    case OperationKind::SetChannels: field = &si.channels; break;
    case OperationKind::SetBps: field = &si.bits_per_sample; break;
    default:
        return false;
    }
    *field = op.value32;
    ctx.needsWrite = true;
    return true;
}

} // namespace vorn::flac_tool
