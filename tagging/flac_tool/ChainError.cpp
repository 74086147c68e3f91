/*
 * Prints a libFLAC metadata chain failure to the given stream: the caller's message, the status
 * name, and a plain-language hint for the common statuses. The overload taking a FlacChain also
 * prints the chain's own detail text. Both write only to `err` and change no state.
 */
#include "tagging/flac_tool/FlacChain.h"
#include "tagging/flac_tool/FlacNames.h"
#include "tagging/flac_tool/Operations.h"

namespace vorn::flac_tool {

void flac_tool_report_chain_error(std::FILE* err, FLAC__Metadata_ChainStatus status, const char* format,
                                  const std::string& filename)
{
    // `format` is a printf format whose only argument is the file name, so it should contain one
    // %s and no other conversions.
    std::fprintf(err, format, filename.c_str());
    // Continues the caller's line, so `format` should not end in a newline.
    std::fprintf(err, ", status = \"%s\"\n", chain_status_name(status));
    // Statuses without a case here, such as OK or memory errors, get only the status line and no
    // hint.
    switch (status) {
    case FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE:
        std::fputs("\nThe FLAC file could not be opened.  Most likely the file does not exist\nor is not readable.\n", err);
        break;
    case FLAC__METADATA_CHAIN_STATUS_NOT_A_FLAC_FILE:
        std::fputs("\nThe file does not appear to be a FLAC file.\n", err);
        break;
    case FLAC__METADATA_CHAIN_STATUS_NOT_WRITABLE:
        std::fputs("\nThe FLAC file does not have write permissions.\n", err);
        break;
    case FLAC__METADATA_CHAIN_STATUS_BAD_METADATA:
        std::fputs("\nThe metadata to be written does not conform to the FLAC metadata\nspecifications.\n", err);
        break;
    case FLAC__METADATA_CHAIN_STATUS_READ_ERROR:
        std::fputs("\nThere was an error while reading the FLAC file.\n", err);
        break;
    case FLAC__METADATA_CHAIN_STATUS_WRITE_ERROR:
        std::fputs("\nThere was an error while writing FLAC file; most probably the disk is\nfull.\n", err);
        break;
    case FLAC__METADATA_CHAIN_STATUS_UNLINK_ERROR:
        std::fputs("\nThere was an error removing the temporary FLAC file.\n", err);
        break;
    default:
        break;
    }
}

void flac_tool_report_chain_error(std::FILE* err, FlacChain& chain, const char* format, const std::string& filename)
{
    // The detail text goes after the status and hint, and only when the chain has one.
    const std::string detail = chain.detail();
    flac_tool_report_chain_error(err, chain.status(), format, filename);
    if (!detail.empty())
        std::fprintf(err, "\n%s\n", detail.c_str());
}

} // namespace vorn::flac_tool
